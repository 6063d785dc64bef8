/*
 * Turns device test results and connection errors into quorv reports and uploads them. app_info
 * and user_info fill the header fields that both kinds of report carry. test_report builds a test
 * report's contents from the results and device info, and result_summary gives its one-line
 * verdict. send_test_report and send_error_report each build a report, upload it and log the
 * outcome; failures are logged as warnings and never passed back to the caller.
 */
#include "tava_test_gui/tava_manager/reporting.hpp"

#include <utility>

#include "common/debug.hpp"
#include "quorv_logger/log.hpp"
#include "quorv_reporting/upload.hpp"
#include "tava_test_gui/app_info.hpp"

namespace tava_test_gui::tava_manager::reporting {
namespace {

constexpr std::string_view kLogTarget = "tava_test_gui::tava_manager::reporting";

namespace qr = quorv_reporting::quorv_report;
using tava::device::test::TestInfo;
using tava::device::test::TestStatus;

// Only a Failure status counts as failed; every other kind counts as passing in the summary.
bool failed(const TestInfo& info) {
    return info.status.kind() == TestStatus::Kind::Failure;
}

}  // namespace

qr::AppInfo app_info() {
    return qr::AppInfo{std::nullopt, std::string(kAppDisplayName), std::string(kAppVersion)};
}

qr::UserInfo user_info(const state::UserDetails& details) {
    return qr::UserInfo{details.uuid, details.name, details.email};
}

std::string error_reason(const tava::device::TavaDeviceError& error) {
    return "Failed to initiate communication with tava device: " + error.message();
}

// Joins the names of failed tests, each followed by ", ". Results a (failed) and b (passed) give
// "FAIL: a, ", while no failures, or no results at all, give "OK".
std::string result_summary(const std::vector<TestInfo>& results) {
    std::string failures;
    for (const auto& r : results) {
        if (failed(r)) {
            failures += r.name + ", ";
        }
    }
    return failures.empty() ? "OK" : "FAIL: " + failures;
}

qr::TavaReport test_report(const std::vector<TestInfo>& results,
                           const tava::device::DeviceInfo& info, qr::Duration duration) {
    qr::TavaReport report;
    report.duration = duration;
    report.tava.kind = std::string(tava::device::to_string(info.unit_type));
    // Takes the first firmware version, so info.fw_versions must not be empty.
    report.tava.fw_version = info.fw_versions[0].to_string();
    report.result_summary = result_summary(results);
    report.tests.reserve(results.size());
    for (const auto& r : results) {
        // A test with no recorded duration is reported with a duration of zero.
        report.tests.push_back(qr::TestDetails{r.number, std::string(r.status.name()), r.name,
                                               r.details, r.duration.value_or(qr::Duration{0})});
    }
    return report;
}

// Unlike a test report, this one sets no report type; a failure to build or upload is logged and
// the function returns.
void send_error_report(const state::UserDetails& details,
                       const tava::device::TavaDeviceError& error) {
    auto report = qr::ReportBuilder()
                      .app(app_info())
                      .user(user_info(details))
                      .contents(qr::TavaErrorReport{error_reason(error)})
                      .build();
    if (!report) {
        LOG_WARN("Failed to send error report: {}", common::debug_string(report.error()));
        return;
    }
    auto sent = qr::upload_report(*report);
    if (!sent) {
        LOG_WARN("Failed to send error report: {}", common::debug_string(sent.error()));
        return;
    }
    LOG_INFO("Error report sent");
}

void send_test_report(const state::UserDetails& details, const std::vector<TestInfo>& results,
                      const tava::device::DeviceInfo& info, qr::Duration duration) {
    qr::TavaReport contents = test_report(results, info, duration);
    LOG_TRACE("Sending report...");
    auto report = qr::ReportBuilder()
                      .report_type("tava")
                      .app(app_info())
                      .user(user_info(details))
                      .contents(std::move(contents))
                      .build();
    if (!report) {
        LOG_WARN("Failed to send report: {}", common::debug_string(report.error()));
        return;
    }
    LOG_DEBUG("Report: {}", common::debug_pretty(*report));
    auto sent = qr::upload_report(*report);
    if (!sent) {
        LOG_WARN("Failed to send report: {}", common::debug_string(sent.error()));
        return;
    }
    LOG_INFO("Report uploaded");
}

}  // namespace tava_test_gui::tava_manager::reporting
