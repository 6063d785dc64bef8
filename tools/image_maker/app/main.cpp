// tava-imagemaker: draws the program's placeholder images and icons and writes
// the C++ source that embeds them (and, for people to look at, the PNG files).

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tava_imagemaker/maker.hpp"

namespace fs = std::filesystem;

namespace {

// Shown in full by --help and after every argument error, so it has to stay accurate when flags
// are added or changed.
constexpr std::string_view kUsage =
    R"(Usage: tava-imagemaker --source FILE [--png-dir DIR]

Draws every image and icon size the program embeds and writes FILE, a C++
source that defines tava_test_gui::win32::embedded_resources() over their PNG
bytes. The same bytes come out on every run.

  --source FILE   the C++ source to write (its folder is created when missing)
  --png-dir DIR   also write each PNG into DIR: NAME.png for an image,
                  NAME-SIZE.png for an icon size
  --help          this text
)";

// Exit code 2 marks a bad command line, apart from code 1, which main returns when a file cannot
// be written.
int usage_error(std::string_view message) {
    fmt::print(stderr, "tava-imagemaker: {}\n\n{}", message, kUsage);
    return 2;
}

bool write_file(const fs::path& path, std::string_view bytes) {
    std::error_code ec;
    if (path.has_parent_path()) {
        // A failure here is left in ec and not reported; if the folder is still missing, the
        // stream below fails to open and the check after close reports that instead.
        fs::create_directories(path.parent_path(), ec);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // close() flushes the buffer, so checking the stream afterwards catches a failed write as well
    // as a failed open.
    out.close();
    if (!out) {
        fmt::print(stderr, "tava-imagemaker: cannot write {}\n", path.string());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // The views point into argv, which lives for the whole run.
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    std::optional<fs::path> source;
    std::optional<fs::path> png_dir;
    for (size_t i = 0; i < args.size(); ++i) {
        const auto arg = args[i];
        if (arg == "--help" || arg == "-h") {
            fmt::print("{}", kUsage);
            return 0;
        }
        if (arg != "--source" && arg != "--png-dir") {
            return usage_error(fmt::format("unknown argument {}", arg));
        }
        // A flag always takes the next argument as its path, even one that starts with "--";
        // giving a flag twice keeps the last path.
        if (i + 1 >= args.size()) {
            return usage_error(fmt::format("{} takes a path", arg));
        }
        (arg == "--source" ? source : png_dir) = fs::path(args[++i]);
    }
    if (!source) {
        return usage_error("--source is required");
    }

    const auto resources = tava_imagemaker::make_resources();
    if (png_dir) {
        for (const auto& r : resources) {
            // All icon sizes share one name, so the size keeps their files apart, e.g.
            // UPDATER-32.png.
            const auto name =
                r.type == "ICON" ? fmt::format("{}-{}.png", r.name, r.size) : r.name + ".png";
            const std::string_view bytes(reinterpret_cast<const char*>(r.png.data()), r.png.size());
            if (!write_file(*png_dir / name, bytes)) {
                return 1;
            }
        }
    }
    // The PNG files are written first, so if one of them fails, the source file is left as it was.
    return write_file(*source, tava_imagemaker::generated_source(resources)) ? 0 : 1;
}
