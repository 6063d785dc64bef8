// tava-fwmaker: writes a firmware file for tests, the emulator and the
// program's sample firmware.

#include <fmt/format.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tava_fwmaker/maker.hpp"

namespace {

// The same text goes to stdout for --help and, after a one-line message, to stderr for every
// argument error.
constexpr std::string_view kUsage =
    R"(Usage: tava-fwmaker --kind KIND --version VERSION [--plain] [--out DIR]

Writes one firmware file named tava-KIND-MAJOR_MINOR_REVISION_BUILD.fw into
DIR (default: the current folder), as the program ships and looks for them.

  --kind KIND        hdmi, mdp or usbc
  --version VERSION  MAJOR.MINOR.REVISION.BUILD (or with underscores)
  --plain            hdmi, mdp: write the plain image set instead of the
                     encrypted container
  --out DIR          the folder to write into (created when missing)
  --help             this text

hdmi, mdp: a boot image of 2048 bytes, image 1 of 30720 bytes and image 2
of 30720 bytes, each with its info block (the version, the name "tava-hdmi"
or "tava-mdp", its length) and a correct integrity word. By default they are
written as the encrypted container (32-byte header, each 64-byte page of
image 1 and image 2 encrypted with AES-128-CBC under the emulator's test
key, "kvr-emulator-key"). The real key of the units' maker is a secret; this
tool never needs it, and the updater holds no key at all.

usbc: the raw flash image of 131072 bytes (1024 rows of 128 bytes). The
version and a CRC-32 of each image area are written into the meta rows
(row 1023 for rows 48-509, row 1022 for rows 512-1016) by a convention of the
emulator's: "kvrm", major, minor, revision, 0, build (u32), CRC-32 (u32),
area length (u32), little-endian. The updater never reads them.
)";

// Argument errors exit with 2, which keeps them apart from a failed write (1) and success (0).
int usage_error(std::string_view message) {
    fmt::print(stderr, "tava-fwmaker: {}\n\n{}", message, kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    std::optional<tava_fwmaker::Kind> kind;
    std::optional<tava_fwmaker::Version> version;
    bool plain = false;
    std::string out = ".";
    for (size_t i = 0; i < args.size(); ++i) {
        const auto arg = args[i];
        // Consumes the next argument by advancing `i`, so the loop's own increment then skips it.
        // Example: args "--out", "dir" gives `i` 0, then 1 here, then 2 in the loop. With nothing
        // left it gives none, so a trailing "--out" is reported rather than read past the end.
        auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= args.size()) {
                return std::nullopt;
            }
            return args[++i];
        };
        // Help wins at once and exits 0, even after other options; any arguments after it are not
        // examined.
        if (arg == "--help" || arg == "-h") {
            fmt::print("{}", kUsage);
            return 0;
        } else if (arg == "--plain") {
            plain = true;
        } else if (arg == "--kind") {
            auto v = value();
            // A repeated option overwrites the earlier value; an unparsable value ends the run
            // even if an earlier one was valid.
            kind = v ? tava_fwmaker::kind_from_text(*v) : std::nullopt;
            if (!kind) {
                return usage_error("--kind takes hdmi, mdp or usbc");
            }
        } else if (arg == "--version") {
            auto v = value();
            version = v ? tava_fwmaker::version_from_text(*v) : std::nullopt;
            if (!version) {
                return usage_error("--version takes MAJOR.MINOR.REVISION.BUILD");
            }
        } else if (arg == "--out") {
            auto v = value();
            if (!v) {
                return usage_error("--out takes a folder");
            }
            out = std::string(*v);
        } else {
            return usage_error(fmt::format("unknown argument {}", arg));
        }
    }
    // Checked only after the loop, so the options may come in any order.
    if (!kind || !version) {
        return usage_error("--kind and --version are required");
    }
    // write_firmware_file ignores `plain` for usbc, so the flag is rejected here instead of being
    // silently dropped.
    if (plain && *kind == tava_fwmaker::Kind::Usbc) {
        return usage_error("--plain applies to hdmi and mdp only");
    }
    auto path = tava_fwmaker::write_firmware_file(out, *kind, *version, plain);
    if (!path) {
        fmt::print(stderr, "tava-fwmaker: {}\n", path.error().message());
        return 1;
    }
    // On success only the written path goes to stdout, one line.
    fmt::print("{}\n", path->string());
    return 0;
}
