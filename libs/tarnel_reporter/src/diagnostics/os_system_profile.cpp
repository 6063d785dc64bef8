#include "tarnel_reporter/diagnostics/os_system_profile.hpp"

#include <system_error>

#include "common/file.hpp"
#include "common/utf.hpp"
#include "quorv_identity/project_dirs.hpp"
#include "quorv_logger/log.hpp"
#include "tarnel_reporter/process.hpp"

namespace tarnel_reporter::diagnostics::os_system_profile {

namespace {

constexpr std::string_view kLogTarget = "tarnel_reporter::diagnostics::os_system_profile";
constexpr std::string_view kName = "OsSystemProfile (dxdiag)";
// No DirectX diagnostics report comes near this size.
constexpr uint64_t kMaxReportSize = 64 * 1024 * 1024;

}  // namespace

std::string OsSystemProfile::name() const {
    return std::string(kName);
}

std::expected<DiagnosticOutput, ReporterError> OsSystemProfile::run(
    const Reporter& reporter) const {
    auto home = quorv_identity::known_folder(quorv_identity::KnownFolder::Profile);
    if (!home) {
        LOG_ERROR("could not call dxdiag, home_dir not found");
        return std::unexpected<ReporterError>(ReporterError::DiagnosisError{std::string(kName)});
    }
    // A name of the program's own: a "dxdiag.xml" of the user's is never
    // overwritten or deleted. The archive's entry is "dxdiag.xml".
    auto report = *home / common::utf8_to_path(reporter.bundle_id().application() + "-dxdiag.xml");
    std::vector<std::string> args{"/dontskip", "/whql:off", "/x", common::path_to_utf8(report)};
    auto output = process::run("dxdiag", args);
    if (!output) {
        return std::unexpected<ReporterError>(ReporterError::IO{output.error()});
    }
    if (!output->status.success()) {
        LOG_ERROR("dxdiag failed: {}", common::debug_string(*output));
        return std::unexpected<ReporterError>(ReporterError::DiagnosisError{std::string(kName)});
    }
    LOG_INFO("dxdiag succeeded with status: {}", output->status.text());

    // Only a regular file of a report's size is read: a pipe in its place is
    // refused, never waited on.
    auto bytes = common::read_regular_file(report, kMaxReportSize);
    if (!bytes) {
        return std::unexpected<ReporterError>(ReporterError::IO{std::move(bytes.error().error)});
    }
    std::error_code ec;
    if (!std::filesystem::remove(report, ec) || ec) {
        return std::unexpected<ReporterError>(
            ReporterError::IO{ec ? common::io_error_from(ec)
                                 : common::IoError::from_kind(common::IoErrorKind::NotFound)});
    }
    return DiagnosticOutput::file("dxdiag.xml", std::move(*bytes));
}

}  // namespace tarnel_reporter::diagnostics::os_system_profile
