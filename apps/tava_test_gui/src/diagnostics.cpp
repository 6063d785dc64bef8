/*
 * Builds a diagnostic report for this app's identity using the OS-profile and log collectors. It
 * returns the reporter's result, or the error from creating the reporter.
 */
#include "tava_test_gui/diagnostics.hpp"

#include <utility>

#include "quorv_identity/app_identity.hpp"
#include "quorv_identity/bundle_id.hpp"
#include "tarnel_reporter/diagnostics/logs.hpp"
#include "tarnel_reporter/diagnostics/os_system_profile.hpp"
#include "tava_test_gui/app_info.hpp"

namespace tava_test_gui {

[[nodiscard]] ReportResult write_diagnostic_report(const std::function<void()>& done) {
    // Function statics, so the collectors are built on the first call and shared by every later
    // report.
    static const tarnel_reporter::diagnostics::os_system_profile::OsSystemProfile profile;
    static const tarnel_reporter::diagnostics::logs::Logs logs;

    quorv_identity::BundleID bundle{std::string(kAppBundleName)};
    auto identity = quorv_identity::AppIdentity::from_bundle_id(bundle.to_string());
    quorv_identity::VersionedIdentity versioned(std::string(kAppVersion), std::string(kAppBuild),
                                                kAppBuildKind, identity);
    ReportResult result = [&]() -> ReportResult {
        auto reporter = tarnel_reporter::Reporter::for_identity(std::move(versioned));
        if (!reporter) {
            return std::unexpected(reporter.error());
        }
        return std::move(*reporter).add_diagnostics({profile, logs}).create_report();
    }();
    // done runs after the report attempt and before the result is returned, whether that attempt
    // succeeded or failed.
    done();
    return result;
}

}  // namespace tava_test_gui
