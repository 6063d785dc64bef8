#include "tarnel_reporter/diagnostics.hpp"

#include <optional>
#include <system_error>

#include "common/file.hpp"
#include "common/utf.hpp"
#include "quorv_logger/log.hpp"

namespace tarnel_reporter::diagnostics {

namespace {

constexpr std::string_view kLogTarget = "tarnel_reporter::diagnostics";

// The path as text, invalid sequences replaced.
std::string path_text(const std::filesystem::path& path) {
    return common::utf8_lossy(common::path_to_utf8(path));
}

// The file name as text, invalid sequences replaced.
std::string entry_name(const std::filesystem::path& path) {
    return path_text(path.filename());
}

// No log file comes near this size (the live file is rotated past 10 MiB);
// a larger file in the folder is not read.
constexpr uint64_t kMaxFileSize = 64 * 1024 * 1024;

// The whole of a regular file; anything else (a link or a pipe put in its
// place since it was listed) is refused, so nothing outside the folder is
// ever read and a read never blocks. A file over the limit is refused by its
// size, unread.
[[nodiscard]] std::expected<std::vector<uint8_t>, common::IoError> read_regular_file(
    const std::filesystem::path& path) {
    auto bytes = common::read_regular_file(path, kMaxFileSize, common::Links::Refuse);
    if (!bytes) {
        return std::unexpected(std::move(bytes.error().error));
    }
    return std::move(*bytes);
}

}  // namespace

[[nodiscard]] std::expected<std::vector<DiagnosticOutput>, ReporterError> collect_glob_files(
    std::string_view pattern) {
    return collect_files(glob::glob_files(pattern));
}

[[nodiscard]] std::expected<std::vector<DiagnosticOutput>, ReporterError> collect_files(
    const std::vector<glob::GlobEntry>& entries) {
    std::vector<DiagnosticOutput> outputs;
    for (const auto& entry : entries) {
        if (!entry) {
            LOG_WARN("could not access file: {}, skipping...", entry.error().message());
            continue;
        }
        std::string name = entry_name(*entry);
        std::error_code ec;
        (void)std::filesystem::status(*entry, ec);
        if (ec) {
            LOG_WARN("{} not present in the expected place: {}", name,
                     common::debug_string(std::optional<std::string>(path_text(*entry))));
            outputs.push_back(DiagnosticOutput::file(std::move(name), {}));
            continue;
        }
        LOG_INFO("Found {}...", name);
        auto bytes = read_regular_file(*entry);
        if (!bytes) {
            return std::unexpected<ReporterError>(ReporterError::IO{bytes.error()});
        }
        outputs.push_back(DiagnosticOutput::file(std::move(name), std::move(*bytes)));
    }
    return outputs;
}

}  // namespace tarnel_reporter::diagnostics
