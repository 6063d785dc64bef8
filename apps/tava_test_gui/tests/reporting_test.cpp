// The run's test report and the error report of a unit that cannot be
// opened: their contents, the summary, and what the stand-in of the report
// service receives (read back with python's json module), with the log
// lines of each outcome.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "quorv_logger/capture.hpp"
#include "quorv_reporting/profile.hpp"
#include "tava_standin/loopback.hpp"
#include "tava_test_gui/tava_manager/reporting.hpp"
#include "test_support/peer.hpp"
#include "test_support/scratch_dir.hpp"

namespace tava_test_gui::tava_manager::reporting {
namespace {

using namespace std::chrono_literals;
namespace qr = quorv_reporting::quorv_report;
using quorv_logger::Level;
using tava::device::DeviceInfo;
using tava::device::TavaDeviceError;
using tava::device::UnitType;
using tava::device::test::TestInfo;
using tava::device::test::TestStatus;

// The log target the reporting code writes under; every log check below filters on it.
constexpr std::string_view kTarget = "tava_test_gui::tava_manager::reporting";

// Builds a result whose details are "details N" and whose duration is 5 ms, so the expected report
// entries follow from the number alone.
TestInfo entry(uint8_t number, std::string name, TestStatus status) {
    return TestInfo{number, std::move(name), "details " + std::to_string(number), 5ms,
                    std::move(status)};
}

TEST(ResultSummary, NamesEveryFailureInOrderEachFollowedByTheSeparator) {
    const TestStatus ok = TestStatus::Success{};
    // The failure's text never reaches the summary; only the test's name does.
    const TestStatus failed = TestStatus::failure("TestError { .. }");
    const TestStatus skipped = TestStatus::Skipped{};
    struct Case {
        const char* name;
        std::vector<TestInfo> results;
        std::string summary;
    };
    // Each failed name is followed by ", ", including the last one, so a single failure still ends
    // with the separator. Results with no failures give "OK", even when entries are pending,
    // running or skipped.
    const Case cases[] = {
        {"no results", {}, "OK"},
        {"all three succeed",
         {entry(0, "Identity", ok), entry(1, "Firmware Update", ok), entry(2, "Identity", ok)},
         "OK"},
        {"a failed update and a skipped check",
         {entry(0, "Identity", ok), entry(1, "Firmware Update", failed),
          entry(2, "Identity", skipped)},
         "FAIL: Firmware Update, "},
        {"two failures in plan order",
         {entry(0, "Identity", failed), entry(1, "Firmware Update", ok),
          entry(2, "Birth Certificate", failed)},
         "FAIL: Identity, Birth Certificate, "},
        {"pending and running entries are not failures",
         {entry(0, "Identity", TestStatus::Pending{}), entry(1, "X", TestStatus::Running{})},
         "OK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(result_summary(c.results), c.summary);
    }
}

// The report uses the first firmware entry. The second entry differs, so taking the wrong one
// would show in the version string.
DeviceInfo mdp_unit() {
    DeviceInfo info;
    info.unit_type = UnitType::MiniDisplayPort;
    info.fw_versions[0] = {1, 4, 1, 100, 0x1a2b3c4d};
    info.fw_versions[1] = {1, 5, 0, 7, 0};
    return info;
}

TEST(TestReport, TakesTheUnitFromTheRunsStartAndOneEntryPerResult) {
    // The third entry has no duration, and its report entry gets 0ns.
    std::vector<TestInfo> results = {
        entry(0, "Identity", TestStatus::Success{}),
        entry(1, "Firmware Update", TestStatus::failure("TestError { kind: .. }")),
        TestInfo{2, "Identity", "Skipped due to previous failure", std::nullopt,
                 TestStatus::Skipped{}},
    };
    // The report's duration is the run length passed in, not a sum of the entries: 12 s against
    // three entries of at most 5 ms.
    const qr::TavaReport report = test_report(results, mdp_unit(), 12s);
    EXPECT_EQ(report.duration, 12s);
    // MiniDisplayPort is named "mDP". The version is built as major.minor.patch, then the build in
    // brackets, then the last field in lowercase hex: {1,4,1,100,0x1a2b3c4d} gives "1.4.1 (100)
    // 1a2b3c4d".
    EXPECT_EQ(report.tava, (qr::TavaInfo{"mDP", "1.4.1 (100) 1a2b3c4d"}));
    EXPECT_EQ(report.result_summary, "FAIL: Firmware Update, ");
    // Each status becomes its name as text, and number, name, details and duration are copied from
    // the entry.
    EXPECT_EQ(report.tests, (std::vector<qr::TestDetails>{
                                {0, "Success", "Identity", "details 0", 5ms},
                                {1, "Failure", "Firmware Update", "details 1", 5ms},
                                {2, "Skipped", "Identity", "Skipped due to previous failure", 0ns},
                            }));
}

/// The stand-in service with a folder for its reports and a fixed machine
/// profile, every log record captured.
class Upload : public ::testing::Test {
protected:
    Upload()
        : services(3000ms, tava_test_ca::loopback_names(), dir.path()), profile([] {
              qr::MachineProfile p;
              p.machine.manufacturer = "Simulated";
              p.os = qr::OsInfo{"Windows", "Windows 10 Pro", "10.0", "19045"};
              return p;
          }) {}

    /// The stored report's fields that python reads back, one a line.
    std::string read_back(const std::string& expression) {
        // Exactly one stored report is expected. With none, the mismatch is reported and an empty
        // string is returned, so the caller's comparison fails instead of indexing an empty list.
        const auto stored = services->stored_reports();
        EXPECT_EQ(stored.size(), 1u);
        if (stored.empty()) {
            return {};
        }
        // Each value in the expression comes back as one JSON line, in the order written, as the
        // expected strings below show.
        return test_support::read_json_back(stored[0], expression);
    }

    test_support::ScratchDir dir{"reports"};
    tava_standin::LoopbackServices services;
    qr::ScopedProfileSource profile;
    quorv_logger::LogCapture logs;
    const state::UserDetails details{"Ada Lovelace", "ada@example.com",
                                     "0b8f6c1e-2d3a-4f5b-9c7d-1e2f3a4b5c6d", "TAVA_HDMI"};
};

TEST_F(Upload, TheTestReportAsTheServiceReceivesIt) {
    // read_back depends on python3, so without it the test is skipped rather than failed.
    if (!test_support::peer_available("python3")) {
        GTEST_SKIP() << "python3 is not installed";
    }
    std::vector<TestInfo> results = {
        entry(0, "Identity", TestStatus::Success{}),
        entry(1, "Firmware Update", TestStatus::Success{}),
        entry(2, "Identity", TestStatus::Success{}),
    };
    // 1500 ms is stored as secs 1, nanos 500000000, and each 5 ms entry as secs 0, nanos 5000000.
    send_test_report(details, results, mdp_unit(), 1500ms);

    // A test report has type "tava", an app prefix of null, and the OS name taken from the
    // fixture's profile.
    EXPECT_EQ(read_back("r['report_type'], r['app'], r['user'], r['os']['name'], "
                        "r['contents']['Tava']"),
              "\"tava\"\n"
              R"({"prefix": null, "name": "Tava Updater", "version": "0.21.8"})"
              "\n"
              R"({"uuid": "0b8f6c1e-2d3a-4f5b-9c7d-1e2f3a4b5c6d", "name": "Ada Lovelace", )"
              R"("email": "ada@example.com"})"
              "\n\"Windows 10 Pro\"\n"
              R"({"duration": {"secs": 1, "nanos": 500000000}, )"
              R"("tava": {"kind": "mDP", "fw_version": "1.4.1 (100) 1a2b3c4d"}, )"
              R"("result_summary": "OK", "tests": [)"
              R"({"num": 0, "result": "Success", "name": "Identity", "details": "details 0", )"
              R"("duration": {"secs": 0, "nanos": 5000000}}, )"
              R"({"num": 1, "result": "Success", "name": "Firmware Update", )"
              R"("details": "details 1", "duration": {"secs": 0, "nanos": 5000000}}, )"
              R"({"num": 2, "result": "Success", "name": "Identity", "details": "details 2", )"
              R"("duration": {"secs": 0, "nanos": 5000000}}]})"
              "\n");
    // A successful test report leaves three records under the target: the trace before sending,
    // the report's own dump, and the info after the upload.
    const auto texts = logs.texts(kTarget);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_TRUE(logs.contains(Level::Trace, kTarget, "Sending report..."));
    EXPECT_TRUE(texts[1].starts_with("Report: Report {\n    report_type: \"tava\",\n")) << texts[1];
    EXPECT_TRUE(logs.contains(Level::Info, kTarget, "Report uploaded"));
}

TEST_F(Upload, TheErrorReportKeepsTheDefaultTypeAndNamesTheReason) {
    if (!test_support::peer_available("python3")) {
        GTEST_SKIP() << "python3 is not installed";
    }
    send_error_report(details, TavaDeviceError::CommunicationError{});
    const std::string reason = error_reason(TavaDeviceError::CommunicationError{});
    EXPECT_TRUE(reason.starts_with("Failed to initiate communication with tava device: "));
    // 51 is the length of the prefix checked just above, so the rest must be exactly the error's
    // own message.
    EXPECT_EQ(reason.substr(51), TavaDeviceError(TavaDeviceError::CommunicationError{}).message());
    // An error report keeps the default type "sysinfo" and puts the reason under
    // TavaError.error_reason.
    EXPECT_EQ(read_back("r['report_type'], r['user']['uuid'], r['contents']"),
              "\"sysinfo\"\n\"0b8f6c1e-2d3a-4f5b-9c7d-1e2f3a4b5c6d\"\n"
              R"({"TavaError": {"error_reason": ")" +
                  reason + "\"}}\n");
    // A successful error report logs a single record, unlike the three of a test report.
    EXPECT_EQ(logs.texts(kTarget), (std::vector<std::string>{"Error report sent"}));
}

TEST_F(Upload, AReportThatCannotBeSentOrBuiltIsOneWarning) {
    // The service answers 500 with the body "down", so every send below fails.
    services->set_behaviour(tava_standin::Behaviour::answer(500, "down"));
    send_test_report(details, {entry(0, "Identity", TestStatus::Success{})}, mdp_unit(), 1s);
    EXPECT_TRUE(
        logs.contains(Level::Warn, kTarget,
                      R"x(Failed to send report: ServerError("Invalid Response: Ok(\"down\")"))x"));
    EXPECT_FALSE(logs.contains(Level::Info, kTarget, "Report uploaded"));

    logs.clear();
    send_error_report(details, TavaDeviceError::CommunicationError{});
    // Warnings are collected by hand so the test can check there is exactly one, not merely that
    // one matches.
    std::vector<std::string> warnings;
    for (const auto& r : logs.records()) {
        if (r.level == Level::Warn && r.target == kTarget) {
            warnings.push_back(r.text);
        }
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("Failed to send error report: ServerError("))
        << warnings[0];

    // A machine profile that cannot be gathered fails the build: one warning.
    logs.clear();
    // This replaces the fixture's profile source for the rest of the test.
    qr::ScopedProfileSource broken([]() -> std::expected<qr::MachineProfile, qr::SystemInfoError> {
        namespace sys = quorv_sysinfo::os::windows;
        return std::unexpected(qr::SystemInfoError(qr::SystemInfoError::WmiError{
            sys::wmi::WmiError(sys::wmi::WmiError::HResult{"ExecQuery", 1})}));
    });
    // The service still answers 500, yet the one warning names SysinfoError, so the profile
    // failure stops the report before any send error occurs.
    send_test_report(details, {}, mdp_unit(), 1s);
    warnings.clear();
    for (const auto& r : logs.records()) {
        if (r.level == Level::Warn && r.target == kTarget) {
            warnings.push_back(r.text);
        }
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("Failed to send report: SysinfoError(")) << warnings[0];
}

}  // namespace
}  // namespace tava_test_gui::tava_manager::reporting
