/*
 * Collects the application's log files for the report: it finds the per-user local application
 * data folder, looks in its organization and application subfolder for files named after the
 * application and ending in .log, and returns them as one "Logs" folder of file outputs.
 */
#include "tarnel_reporter/diagnostics/logs.hpp"

#include "common/utf.hpp"
#include "quorv_identity/project_dirs.hpp"
#include "quorv_logger/log.hpp"
#include "tarnel_reporter/diagnostics.hpp"

namespace tarnel_reporter::diagnostics::logs {

namespace {
constexpr std::string_view kLogTarget = "tarnel_reporter::diagnostics::logs";
}  // namespace

std::string Logs::name() const {
    return "Logs";
}

std::expected<DiagnosticOutput, ReporterError> Logs::run(const Reporter& reporter) const {
    auto bundle = reporter.bundle_id();
    auto local = quorv_identity::known_folder(quorv_identity::KnownFolder::LocalAppData);
    // Without that folder an empty "Logs" file is returned, which write_output skips, so the
    // report then has no Logs entry.
    if (!local) {
        LOG_WARN("failed to get logs directory for {}", bundle.application());
        return DiagnosticOutput::file("Logs", {});
    }
    auto folder = *local / common::utf8_to_path(bundle.organization()) /
                  common::utf8_to_path(bundle.application());
    // Only the file-name part is a pattern: the folder is taken as it is.
    std::string pattern = common::path_to_utf8(folder) + "/" + bundle.application() + "*.log";
    auto files = collect_glob_files(pattern);
    if (!files) {
        return std::unexpected(files.error());
    }
    return DiagnosticOutput::directory("Logs", std::move(*files));
}

}  // namespace tarnel_reporter::diagnostics::logs
