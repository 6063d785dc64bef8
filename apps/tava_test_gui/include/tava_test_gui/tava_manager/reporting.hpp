#pragma once
// The two reports the device-manager thread sends to the report service: an
// error report for every failed open of a found unit, and a test report
// after every run of the plan. Both block the calling thread until the
// upload has finished; neither failure stops the caller (it is logged).

#include <string>
#include <string_view>
#include <vector>

#include "quorv_reporting/quorv_report.hpp"
#include "tava/device/error.hpp"
#include "tava/device/info.hpp"
#include "tava/device/test/mod.hpp"
#include "tava_test_gui/state.hpp"

namespace tava_test_gui::tava_manager::reporting {

/// The program as the reports name it.
quorv_reporting::quorv_report::AppInfo app_info();
/// The user's id, name and e-mail (the unit type is not sent).
quorv_reporting::quorv_report::UserInfo user_info(const state::UserDetails& details);

/// "Failed to initiate communication with tava device: " + the error's text.
std::string error_reason(const tava::device::TavaDeviceError& error);

/// "OK" when no entry failed; otherwise "FAIL: " and, for each failed entry
/// in order, its name followed by ", " (also after the last one).
std::string result_summary(const std::vector<tava::device::test::TestInfo>& results);

/// The test report's contents: the unit's kind and image-1 version from
/// `info` (the identity read when the run started), the run's duration, the
/// summary and one entry per result, in order.
quorv_reporting::quorv_report::TavaReport test_report(
    const std::vector<tava::device::test::TestInfo>& results, const tava::device::DeviceInfo& info,
    quorv_reporting::quorv_report::Duration duration);

/// Builds and uploads the error report of a unit that could not be opened.
/// INFO "Error report sent" once the service took it; a report that could not
/// be built or sent is logged at WARN.
void send_error_report(const state::UserDetails& details,
                       const tava::device::TavaDeviceError& error);

/// Builds and uploads the test report of a run. INFO "Report uploaded" once
/// the service took it; a report that could not be built or sent is logged
/// at WARN "Failed to send report: " with the error's debug form.
void send_test_report(const state::UserDetails& details,
                      const std::vector<tava::device::test::TestInfo>& results,
                      const tava::device::DeviceInfo& info,
                      quorv_reporting::quorv_report::Duration duration);

}  // namespace tava_test_gui::tava_manager::reporting
