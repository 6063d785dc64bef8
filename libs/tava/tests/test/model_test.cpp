// The test model's labels, text forms and conversions into the reporting
// form.

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <type_traits>
#include <vector>

#include "common/debug.hpp"
#include "common/io_error.hpp"
#include "tava/device/test/mod.hpp"

namespace tava::device::test {
namespace {

using namespace std::chrono_literals;
using common::debug_pretty;
using common::debug_string;

// Builds the screen most cases here share. Its debug form, checked below, shows serial 10000,
// product id 500 and a 1024 by 768 pixel mode at 60 Hz on a 400 by 300 mm screen.
ScreenConfig screen_a() {
    return ScreenConfig("Screen A", 10000, 500, 1024, 768);
}

// Builds a missing-support-file error whose duration defaults to 2 ms. Callers pass another
// duration where the printed form must show it, as with 250ms and 3ms below.
TestError missing_file(Duration d = 2ms) {
    return TestError{TestErrorKind::MissingSupportFile{}, "FW file not found: No firmware found",
                     d};
}

// ---- TestKind ----------------------------------------------------------------------

TEST(TestKind, LabelsNameEveryKindAndShowItsParameter) {
    struct Case {
        TestKind kind;
        const char* name;
        const char* details;
    } cases[] = {
        {TestKind::Identity{IdentityCheck::Any}, "Identity", "Any"},
        {TestKind::Identity{IdentityCheck::Latest}, "Identity", "Latest"},
        {TestKind::BirthCertificate{}, "Birth Certificate", ""},
        {TestKind::DataTest{FactorySlot::Unused2}, "Factory Data", ""},
        {TestKind::VerifyGenuine{}, "Verify Genuine", ""},
        {TestKind::FirmwareUpdate{FirmwareChoice::Best}, "Firmware Update", "Best"},
        {TestKind::FirmwareUpdate{FirmwareChoice::Current}, "Firmware Update", "Current"},
        {TestKind::NoDisplay{}, "No Display", ""},
        {TestKind::SoftReset{}, "Software Reset", ""},
        {TestKind::SetLed{LedMode::On}, "Set LED Mode", "Mode: On"},
        {TestKind::SetLed{LedMode::Flash}, "Set LED Mode", "Mode: Flash"},
        {TestKind::SetLed{LedMode::Off}, "Set LED Mode", "Mode: Off"},
        {TestKind::WriteEdid{screen_a()}, "Write EDID", "Screen A"},
        {TestKind::SetSimpleScreen{ScreenConfig("Screen B", 20000, 1300, 1280, 960)}, "Set Screen",
         "Screen B"},
        {TestKind::VerifyScreen{screen_a(), 10000}, "Verify Screen", ""},
        {TestKind::VerifyStableScreen{screen_a(), 10000}, "Verify Stable Screen", ""},
        {TestKind::SetDisplay{DisplayMode::Disable}, "Set Display", "Disable"},
        {TestKind::SetDisplay{DisplayMode::Enable}, "Set Display", "Enable"},
        {TestKind::SetDisplay{DisplayMode::Reattach}, "Set Display", "Reattach"},
        {TestKind::FlushDisplay{screen_a()}, "Flush Display", ""},
    };
    // The kind's debug form is streamed on failure, so a failing case is named by its kind rather
    // than by its place in the table.
    for (const auto& c : cases) {
        TestLabel label = c.kind.label();
        EXPECT_EQ(label, (TestLabel{c.name, c.details, 1})) << debug_string(c.kind);
    }
}

// Tags follow the order of the variant's alternatives: FirmwareUpdate is at position 4 and
// FlushDisplay at 13. Inserting or reordering alternatives changes these values.
TEST(TestKind, TagIsThePositionOfTheVariant) {
    EXPECT_EQ(TestKind(TestKind::Identity{}).tag(), TestKind::Tag::Identity);
    EXPECT_EQ(static_cast<int>(TestKind(TestKind::FirmwareUpdate{}).tag()), 4);
    EXPECT_EQ(static_cast<int>(TestKind(TestKind::FlushDisplay{screen_a()}).tag()), 13);
}

// Kinds without a screen configuration compare as whole text. A parameter is shown in parentheses,
// and a kind with no payload prints as its bare name.
TEST(TestKind, DebugFormsNameTheVariantWithItsParameters) {
    struct Case {
        TestKind kind;
        const char* text;
    } cases[] = {
        {TestKind::Identity{IdentityCheck::Any}, "Identity(Any)"},
        {TestKind::BirthCertificate{}, "BirthCertificate"},
        {TestKind::DataTest{FactorySlot::Unused2}, "DataTest(Unused2)"},
        {TestKind::VerifyGenuine{}, "VerifyGenuine"},
        {TestKind::FirmwareUpdate{FirmwareChoice::Best}, "FirmwareUpdate(Best)"},
        {TestKind::NoDisplay{}, "NoDisplay"},
        {TestKind::SoftReset{}, "SoftReset"},
        {TestKind::SetLed{LedMode::On}, "SetLed(On)"},
        {TestKind::SetDisplay{DisplayMode::Reattach}, "SetDisplay(Reattach)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(debug_string(c.kind), c.text);
    }

    // A screen configuration prints whole, EDID included. The EDID's debug
    // form shows the address of the block it makes for printing, which
    // differs from one print to the next: compare everything else.
    auto without_address = [](std::string text) {
        // The hex pointer after "raw: " becomes a fixed marker, so two prints of the same
        // configuration compare equal.
        return std::regex_replace(text, std::regex("raw: 0x[0-9a-f]+"), "raw: <address>");
    };
    // Only the start and end of the screen's form are checked, because the EDID part between them
    // is not spelled out here. The normalized text is then reused as the expected payload of every
    // kind that carries this screen.
    const std::string config = without_address(debug_string(screen_a()));
    EXPECT_TRUE(config.starts_with("ScreenConfig { edid: ")) << config;
    EXPECT_TRUE(config.ends_with(
        ", screen: SimpleScreen { width_mm: 400, height_mm: 300, width_px: 1024, height_px: 768, "
        "refresh_hz: 60 }, serial: 10000, product_id: 500, name: \"Screen A\" }"))
        << config;
    // A kind that holds a configuration prints it exactly as the configuration prints alone.
    // VerifyScreen adds its serial after a comma.
    EXPECT_EQ(without_address(debug_string(TestKind(TestKind::WriteEdid{screen_a()}))),
              "WriteEdid(" + config + ")");
    EXPECT_EQ(without_address(debug_string(TestKind(TestKind::VerifyScreen{screen_a(), 10000}))),
              "VerifyScreen(" + config + ", 10000)");
    EXPECT_EQ(without_address(debug_string(TestKind(TestKind::FlushDisplay{screen_a()}))),
              "FlushDisplay(" + config + ")");
}

// ---- records and their debug forms ------------------------------------------------------

TEST(TestModelDebug, RecordsPrintTheirFieldsInOrder) {
    // A label's debug form is a TestInfo record with number first, although the braces take name,
    // details and number in that order.
    TestLabel label{"Firmware Update", "Best", 1};
    EXPECT_EQ(debug_string(label),
              "TestInfo { number: 1, name: \"Firmware Update\", details: \"Best\" }");
    // A duration prints in a unit that fits its size. For example, 1500ms in the next case shows
    // as 1.5s, while 2ms and 0ns keep their own units.
    EXPECT_EQ(debug_string(missing_file()),
              "TestError { kind: MissingSupportFile, details: \"FW file not found: No firmware "
              "found\", duration: 2ms }");
    EXPECT_EQ(
        debug_string(TestResult{label, TestOutcome::Success{}, 1500ms, "Firmware update success"}),
        "TestResult { info: TestInfo { number: 1, name: \"Firmware Update\", details: "
        "\"Best\" }, result: Success, duration: 1.5s, result_details: \"Firmware update "
        "success\" }");
    // The full TestInfo adds duration and status, and an empty optional duration prints as None.
    EXPECT_EQ(debug_string(TestInfo{2, "Identity", "", std::nullopt, TestStatus::Pending{}}),
              "TestInfo { number: 2, name: \"Identity\", details: \"\", duration: None, status: "
              "Pending }");
    // The label inside a progress record also prints as a TestInfo with only number, name and
    // details.
    EXPECT_EQ(debug_string(TestProgress{false, label, TestProgressState::Running{}}),
              "TestProgress { is_final: false, label: TestInfo { number: 1, name: \"Firmware "
              "Update\", details: \"Best\" }, state: Running }");
}

TEST(TestModelDebug, VariantsPrintTheirPayloads) {
    // Each case is rendered to text when the table is built, so values of different variant types
    // can share one table of string pairs.
    struct Case {
        std::string text;
        const char* expected;
    } cases[] = {
        {debug_string(TestOutcome(TestOutcome::Pending{})), "Pending"},
        {debug_string(TestOutcome::running(std::nullopt)), "Running(None)"},
        {debug_string(TestOutcome::running(5)), "Running(Some(5))"},
        {debug_string(TestOutcome(TestOutcome::Skipped{})), "Skipped"},
        {debug_string(TestOutcome(TestOutcome::Success{})), "Success"},
        {debug_string(TestOutcome::failure(missing_file(250ms))),
         "Failure(TestError { kind: MissingSupportFile, details: \"FW file not found: No "
         "firmware found\", duration: 250ms })"},
        {debug_string(TestErrorKind(TestErrorKind::InvalidFirmware{})), "InvalidFirmware"},
        {debug_string(TestErrorKind::device_error(TavaDeviceError::CommunicationError{})),
         "DeviceError(CommunicationError)"},
        {debug_string(TestErrorKind::device_error(TavaDeviceError::packet_error(
             common::IoError::from_kind(common::IoErrorKind::UnexpectedEof)))),
         "DeviceError(PacketError(Kind(UnexpectedEof)))"},
        {debug_string(TestErrorKind(TestErrorKind::InvalidTestResult{})), "InvalidTestResult"},
        {debug_string(TestErrorKind(TestErrorKind::Skipped{})), "Skipped"},
        {debug_string(TestStatus(TestStatus::Running{})), "Running"},
        {debug_string(TestStatus(TestStatus::Success{})), "Success"},
        {debug_string(TestStatus::failure("a \"quoted\" text")),
         "Failure(\"a \\\"quoted\\\" text\")"},
        {debug_string(TestProgressState::done(
             TestResult{{"Identity", "Any", 1}, TestOutcome::Skipped{}, 0ns, "unimplemented"})),
         "Done(TestResult { info: TestInfo { number: 1, name: \"Identity\", details: \"Any\" }, "
         "result: Skipped, duration: 0ns, result_details: \"unimplemented\" })"},
        {debug_string(IdentityCheck::Latest), "Latest"},
        {debug_string(FirmwareChoice::Current), "Current"},
    };
    // The optional value given to running prints as None or Some(n). Quotes inside a failure text
    // come out escaped, so a printed string keeps its delimiters clear.
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, c.expected);
    }
}

// The pretty form indents by four spaces per level and puts a trailing comma after every field. A
// variant's payload opens on its own line inside the parentheses.
TEST(TestModelDebug, PrettyFormOfAFailedResult) {
    TestResult result{{"Firmware Update", "Best", 1},
                      TestOutcome::failure(TestError{
                          TestErrorKind::device_error(TavaDeviceError::FirmwareUpdateError{}),
                          "Update failed", 3ms}),
                      3ms,
                      "Update failed"};
    EXPECT_EQ(debug_pretty(result),
              "TestResult {\n"
              "    info: TestInfo {\n"
              "        number: 1,\n"
              "        name: \"Firmware Update\",\n"
              "        details: \"Best\",\n"
              "    },\n"
              "    result: Failure(\n"
              "        TestError {\n"
              "            kind: DeviceError(\n"
              "                FirmwareUpdateError,\n"
              "            ),\n"
              "            details: \"Update failed\",\n"
              "            duration: 3ms,\n"
              "        },\n"
              "    ),\n"
              "    duration: 3ms,\n"
              "    result_details: \"Update failed\",\n"
              "}");
}

// ---- the display form of TestError ---------------------------------------------------------

TEST(TestErrorDisplay, KindTextDetailsAndWholeMilliseconds) {
    // A message is the kind's text, then "Details: " with the details, then "Duration: " with
    // whole milliseconds. Parts are separated by single spaces, so empty details leave two spaces.
    struct Case {
        TestError error;
        const char* text;
    } cases[] = {
        {missing_file(3ms),
         "Support file missing Details: FW file not found: No firmware found Duration: 3ms"},
        {TestError{TestErrorKind::InvalidFirmware{}, "Failed firmware version validation", 0ns},
         "Invalid firmware on device Details: Failed firmware version validation Duration: 0ms"},
        {TestError{TestErrorKind::device_error(TavaDeviceError::CommunicationError{}), "",
                   999'999ns},
         "Device error: Communication error Details:  Duration: 0ms"},
        {TestError{TestErrorKind::InvalidTestResult{}, "Data mismatch", 1s + 999'999'999ns},
         "Test result invalid Details: Data mismatch Duration: 1999ms"},
        {TestError{TestErrorKind::Skipped{}, "unimplemented", 0ns},
         "Test was skipped Details: unimplemented Duration: 0ms"},
    };
    // Milliseconds are truncated, not rounded. For example, 999,999 ns gives 0ms, and 1 s plus
    // 999,999,999 ns gives 1999ms.
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.message(), c.text);
    }
    // The longest duration a test can have still converts without overflow.
    TestError longest{TestErrorKind::Skipped{}, "", Duration::max()};
    // 9223372036854 is 9223372036854775807, the largest signed 64-bit value, divided by one
    // million and truncated. This matches a nanosecond count reduced to milliseconds without an
    // intermediate overflow.
    EXPECT_EQ(longest.message(), "Test was skipped Details:  Duration: 9223372036854ms");
}

// ---- conversions ---------------------------------------------------------------------------

TEST(TestLabel, WithNumberRenumbersACopy) {
    // A FirmwareUpdate built with no argument labels its details "Best", as the expected copy
    // below shows.
    TestLabel label = TestKind(TestKind::FirmwareUpdate{}).label();
    EXPECT_EQ(label.number, 1);
    // with_number returns a renumbered copy and leaves the label it was called on at number 1.
    EXPECT_EQ(label.with_number(7), (TestLabel{"Firmware Update", "Best", 7}));
    EXPECT_EQ(label.number, 1);
}

// A result whose outcome is Pending gives a Pending state, and the result is dropped: result()
// then returns null. Any other outcome gives Done holding an equal copy.
TEST(TestProgressState, APendingResultIsDroppedAnyOtherIsDone) {
    TestResult pending{{"Identity", "Any", 1}, TestOutcome::Pending{}, 5ms, "x"};
    EXPECT_EQ(TestProgressState::from_result(pending).kind(), TestProgressState::Kind::Pending);
    EXPECT_EQ(TestProgressState::from_result(pending).result(), nullptr);

    TestResult skipped{{"Identity", "Any", 1}, TestOutcome::Skipped{}, 0ns, "unimplemented"};
    auto state = TestProgressState::from_result(skipped);
    // ASSERT stops the test here, so the following line never dereferences a null result.
    ASSERT_EQ(state.kind(), TestProgressState::Kind::Done);
    EXPECT_EQ(*state.result(), skipped);
}

// from_label keeps the number and name, sets empty details and no duration, and starts the status
// at Pending.
TEST(TestInfo, FromLabelKeepsNameAndNumberButNotTheDetails) {
    EXPECT_EQ(TestInfo::from_label(TestLabel{"Identity", "Any", 2}),
              (TestInfo{2, "Identity", "", std::nullopt, TestStatus::Pending{}}));
}

// from_result takes details from result_details rather than from the label, and wraps the duration
// in an optional. Running's count is dropped. A failure's status text is the error's debug form,
// not its message().
TEST(TestInfo, FromResultMapsEachOutcome) {
    const TestLabel label{"Firmware Update", "Best", 1};
    struct Case {
        TestOutcome outcome;
        TestStatus status;
    } cases[] = {
        {TestOutcome::Pending{}, TestStatus::Pending{}},
        {TestOutcome::running(9), TestStatus::Running{}},
        {TestOutcome::Skipped{}, TestStatus::Skipped{}},
        {TestOutcome::Success{}, TestStatus::Success{}},
        {TestOutcome::failure(missing_file(2ms)),
         TestStatus::failure("TestError { kind: MissingSupportFile, details: \"FW file not found: "
                             "No firmware found\", duration: 2ms }")},
    };
    for (const auto& c : cases) {
        // All cases share the label and a 2 ms duration, so only the status can differ between
        // them.
        TestInfo info = TestInfo::from_result(TestResult{label, c.outcome, 2ms, "the details"});
        EXPECT_EQ(info, (TestInfo{1, "Firmware Update", "the details", Duration{2ms}, c.status}))
            << debug_string(c.outcome);
    }
}

// The number comes from the progress label (2), not from the label inside the result (1). Running
// and Pending leave details empty and duration unset. Done copies the result's details, duration
// and status.
TEST(TestInfo, FromTestUpdateNumbersByThePlanPosition) {
    TestResult result{{"Identity", "Any", 1}, TestOutcome::Success{}, 4ms, "Firmware 1.2.3"};
    struct Case {
        TestProgress progress;
        TestInfo info;
    } cases[] = {
        {TestProgress{false, {"Identity", "Any", 2}, TestProgressState::Running{}},
         TestInfo{2, "Identity", "", std::nullopt, TestStatus::Running{}}},
        {TestProgress{false, {"Identity", "Any", 2}, TestProgressState::Pending{}},
         TestInfo{2, "Identity", "", std::nullopt, TestStatus::Pending{}}},
        {TestProgress{true, {"Identity", "Any", 2}, TestProgressState::done(result)},
         TestInfo{2, "Identity", "Firmware 1.2.3", Duration{4ms}, TestStatus::Success{}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TestInfo::from_test_update(c.progress), c.info) << debug_string(c.progress);
    }
}

// A kind with a payload is made only with it: no value is made from a kind's
// enumerator alone.
static_assert(!std::is_constructible_v<TestErrorKind, TestErrorKind::Kind>);
static_assert(!std::is_constructible_v<TestOutcome, TestOutcome::Kind>);
static_assert(!std::is_constructible_v<TestProgressState, TestProgressState::Kind>);
static_assert(!std::is_constructible_v<TestStatus, TestStatus::Kind>);
// DeviceError cannot be built without arguments either; device_error(...) is how the tests above
// make one with a TavaDeviceError.
static_assert(!std::is_constructible_v<TestErrorKind::DeviceError>);

}  // namespace
}  // namespace tava::device::test
