// The reset, LED, screen and display tests on the emulated units of both
// transports and the simulated machine: what the unit and the machine hold
// afterwards, the waits in virtual time, and the failures that end a plan.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "edid/edid.hpp"
#include "emulator/tava.hpp"
#include "emulator/usbc.hpp"
#include "platform/display_config.hpp"
#include "platform/sim/hid_bus.hpp"
#include "platform/sim/machine.hpp"
#include "quorv_logger/capture.hpp"
#include "tava/device/ddc/test.hpp"
#include "tava/device/test/runner.hpp"
#include "tava/device/test/verify_screen.hpp"
#include "tava/device/usbc/test.hpp"
#include "test/run_keeping.hpp"
#include "test_support/expected.hpp"

namespace tava::device::test {
namespace {

using namespace std::chrono_literals;
using quorv_logger::Level;
using test_support::unwrap;
using Bytes = std::vector<uint8_t>;

// Log targets of the code shared by both transports, of the USB-C transport and of the DDC
// transport; each check names the one it expects.
constexpr std::string_view kShared = "tava::device::test";
constexpr std::string_view kUsbcTarget = "tava::device::usbc::test";
constexpr std::string_view kDdcTarget = "tava::device::ddc::test";

// The two screens differ in every field. The third argument ends up as the EDID product id (1300
// for B in the SetSimpleScreen cases), and the last two are the width and height the screen checks
// compare.
ScreenConfig screen_a() {
    return ScreenConfig("Screen A", 10000, 500, 1024, 768);
}
ScreenConfig screen_b() {
    return ScreenConfig("Screen B", 20000, 1300, 1280, 960);
}

/// The machine, the clock and the log that every case runs on.
struct World {
    // Members are built in this order and destroyed in reverse, so the virtual clock is in place
    // before the simulated machine and HID bus exist and outlives both.
    common::ScopedVirtualClock clock;
    platform::sim::ScopedMachine machine;
    platform::sim::ScopedHidBus bus;
    quorv_logger::LogCapture logs;
};

/// An opened emulated USB-C unit.
struct UsbcUnit : World {
    // Plugging the emulator makes it enumerable. Exactly one device is expected, and the first one
    // is opened; an empty list makes `at(0)` throw.
    explicit UsbcUnit(emulator::UsbcConfig config = {}) : unit(std::move(config)) {
        unit.plug();
        auto list = usbc::enumerate_usbc_devices();
        EXPECT_EQ(list.size(), 1u);
        device.emplace(unwrap(usbc::UsbcDevice::open(*list.at(0).as_hid()), "open the unit"));
    }
    /// The test's result, the unit kept; an error when the test gave it up.
    [[nodiscard]] std::expected<TestResult, TestError> try_run(const TestKind& kind) {
        // After an error, `device` is empty, and the unit must not be used for another test.
        return run_keeping(device, &usbc::test::run_test, kind);
    }
    // Unwrapping turns a test that gave the unit up into a failure of the case; use `try_run`
    // where that is expected.
    TestResult run(const TestKind& kind) { return unwrap(try_run(kind), "the test"); }

    emulator::UsbcTava unit;
    std::optional<usbc::UsbcDevice> device;
};

/// An opened emulated DDC unit.
struct DdcUnit : World {
    // The DDC unit is found as a monitor by its presentation serial, passed for both serial fields
    // of the candidate.
    explicit DdcUnit(emulator::TavaConfig config = ddc_config()) : unit(std::move(config)) {
        unit.plug();
        const uint32_t serial = unit.config().presentation.serial;
        device.emplace(unwrap(
            ddc::DdcDevice::open(DeviceCandidate::Monitor{ProgressCallback(), serial, serial}),
            "open the DDC unit"));
    }
    static emulator::TavaConfig ddc_config() {
        emulator::TavaConfig config;
        // Gives the emulated monitor a 1920 x 1080 desktop at the origin.
        config.monitor.desktop = {0, 0, 1920, 1080};
        return config;
    }
    [[nodiscard]] std::expected<TestResult, TestError> try_run(const TestKind& kind) {
        return run_keeping(device, &ddc::test::run_test, kind);
    }
    TestResult run(const TestKind& kind) { return unwrap(try_run(kind), "the test"); }

    emulator::Tava unit;
    std::optional<ddc::DdcDevice> device;
};

// The duration is copied from the actual result, since it depends on the waits of each test.
TestResult success(const TestKind& kind, Duration d, std::string details) {
    return TestResult{kind.label(), TestOutcome::Success{}, d, std::move(details)};
}

// ---- the kinds a DDC unit does not run ------------------------------------------

TEST(DdcScreenBodies, NoDisplayLedAndEdidPagesAreSkippedWithoutTouchingTheUnit) {
    DdcUnit u;
    // The trace length and the clock are taken before the loop, so the checks after it prove that
    // none of the three kinds sent traffic or spent virtual time.
    const size_t traffic = u.unit.trace().size();
    const auto start = u.clock->now();
    for (const TestKind& kind :
         {TestKind{TestKind::NoDisplay{}}, TestKind{TestKind::SetLed{LedMode::Flash}},
          TestKind{TestKind::WriteEdid{screen_a()}}}) {
        SCOPED_TRACE(kind.variant_name());
        EXPECT_EQ(u.run(kind),
                  (TestResult{kind.label(), TestOutcome::Skipped{}, 0ns, "unimplemented"}));
    }
    EXPECT_EQ(u.unit.trace().size(), traffic);
    EXPECT_EQ(u.clock->now(), start);
    EXPECT_TRUE(u.logs.texts(kDdcTarget).empty());
    EXPECT_TRUE(u.logs.texts(kShared).empty());
}

// ---- LED -----------------------------------------------------------------------------

TEST(UsbcScreenBodies, EachLedModeSendsItsReportAndTheUnitShowsIt) {
    struct Case {
        // Each case pairs a mode with the exact output report expected on the wire and with the
        // LED state the emulator shows afterwards.
        LedMode mode;
        Bytes bytes;
        emulator::UsbcLed shown;
        const char* details;
    };
    const Case cases[] = {
        {LedMode::Flash,
         {0xE1, 0x08, 0x01, 0x14, 0x00, 0x0A, 0x00, 0x00},
         emulator::UsbcLed::Flash,
         "LED set successfully: Flash"},
        {LedMode::Off,
         {0xE1, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
         emulator::UsbcLed::Off,
         "LED set successfully: Off"},
        {LedMode::On,
         {0xE1, 0x08, 0x01, 0xFF, 0x00, 0x01, 0x00, 0x00},
         emulator::UsbcLed::On,
         "LED set successfully: On"},
    };
    UsbcUnit u;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.details);
        // Clearing the trace first means each case sees only the report of its own run.
        u.unit.clear_trace();
        const TestKind kind = TestKind::SetLed{c.mode};
        auto r = u.run(kind);
        EXPECT_EQ(r.result, TestOutcome(TestOutcome::Success{}));
        EXPECT_EQ(r.result_details, c.details);
        auto trace = u.unit.trace();
        ASSERT_EQ(trace.size(), 1u);
        EXPECT_EQ(trace[0].kind, emulator::ReportKind::Output);
        EXPECT_EQ(trace[0].bytes, c.bytes);
        EXPECT_EQ(u.unit.led(), c.shown);
    }
    // One trace line per run, three in all.
    EXPECT_EQ(u.logs.count(Level::Trace, kUsbcTarget, "test_set_led"), 3u);
}

TEST(UsbcScreenBodies, ALedReportRefusedOrWrittenInPartFailsAndKeepsTheUnit) {
    UsbcUnit u;
    // An injected report failure comes back as a Failure result rather than an error, so `run`
    // keeps the unit and the next test can use it.
    u.unit.fail_report(1);
    auto refused = u.run(TestKind::SetLed{LedMode::Flash});
    ASSERT_EQ(refused.result.kind(), TestOutcome::Kind::Failure);
    EXPECT_EQ(refused.result_details, "Failed to set LED mode: Flash");
    const TavaDeviceError* e = refused.result.error()->kind.device();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(*e, TavaDeviceError::usbc_error(
                      UsbcDeviceError::hid_error(HidError("Emulated report failure"))));

    // Only 5 of the 8 report bytes are written; a short write also counts as a failure, and the
    // LED does not become Off.
    u.unit.short_write(5);
    auto partial = u.run(TestKind::SetLed{LedMode::Off});
    ASSERT_EQ(partial.result.kind(), TestOutcome::Kind::Failure) << "not a success";
    EXPECT_EQ(partial.result_details, "Failed to set LED mode: Off");
    ASSERT_NE(partial.result.error()->kind.device(), nullptr);
    EXPECT_EQ(*partial.result.error()->kind.device(),
              TavaDeviceError::usbc_error(
                  UsbcDeviceError::hid_error(HidError("Partial write: 5 of 8 bytes"))));
    EXPECT_NE(u.unit.led(), std::optional(emulator::UsbcLed::Off));

    // With short writes turned off again, the same unit accepts the Off report, which shows the
    // failed runs kept it usable.
    u.unit.short_write(std::nullopt);
    EXPECT_EQ(u.run(TestKind::SetLed{LedMode::Off}).result, TestOutcome(TestOutcome::Success{}));
}

// ---- EDID and screen ----------------------------------------------------------------

TEST(UsbcScreenBodies, WriteEdidLeavesTheConfigurationsBytesInTheUnit) {
    UsbcUnit u;
    const TestKind kind = TestKind::WriteEdid{screen_b()};
    auto r = u.run(kind);
    EXPECT_EQ(r, success(kind, r.duration, ""));
    // The unit holds exactly the raw bytes of the configuration's EDID.
    EXPECT_EQ(u.unit.edid(), screen_b().edid.raw_bytes());
    EXPECT_TRUE(u.logs.contains(Level::Trace, kShared, "test_write_edid"));

    // A refused report makes the EDID write a Failure result that carries the device error.
    u.unit.fail_report(1);
    auto failed = u.run(TestKind::WriteEdid{screen_a()});
    ASSERT_EQ(failed.result.kind(), TestOutcome::Kind::Failure);
    EXPECT_NE(failed.result.error()->kind.device(), nullptr);
    EXPECT_EQ(failed.result_details, "Failed to write EDID");
}

TEST(UsbcScreenBodies, SetSimpleScreenBuildsTheUnitsEdidWithoutASerial) {
    UsbcUnit u;
    auto r = u.run(TestKind::SetSimpleScreen{screen_b()});
    EXPECT_EQ(r.result, TestOutcome(TestOutcome::Success{}));
    EXPECT_EQ(r.result_details, "");
    // Parsing the unit's bytes shows the EDID that SetSimpleScreen built: serial 0, product id
    // 1300 from Screen B, and a first detailed timing of 1280 x 960.
    auto presented = unwrap(edid::EDID::from_bytes(u.unit.edid()), "the unit's EDID");
    EXPECT_EQ(presented.vendor_info().serial, 0u);
    EXPECT_EQ(presented.vendor_info().product_id, 1300u);
    auto timing = unwrap(presented.detailed_timing(0), "its timing");
    EXPECT_EQ(timing.horz.video, 1280);
    EXPECT_EQ(timing.vert.video, 960);
}

TEST(DdcScreenBodies, SetSimpleScreenStagesTheScreenForTheNextAttachment) {
    DdcUnit u;
    auto r = u.run(TestKind::SetSimpleScreen{screen_b()});
    EXPECT_EQ(r.result, TestOutcome(TestOutcome::Success{}));
    // On DDC the screen is only staged for the next attachment; serial 0 leaves the serial
    // unstaged, while the product id is staged.
    const emulator::Staged staged = u.unit.staged();
    ASSERT_TRUE(staged.screen.has_value());
    EXPECT_EQ(staged.screen->width_px, 1280);
    EXPECT_EQ(staged.screen->height_px, 960);
    EXPECT_EQ(staged.serial, std::nullopt) << "serial 0 is not written";
    EXPECT_EQ(staged.product_id, std::optional<uint32_t>(1300));

    // An injected access failure makes the next SetSimpleScreen a Failure result with fixed
    // details.
    u.unit.fail_access(1, 0x1F);
    auto failed = u.run(TestKind::SetSimpleScreen{screen_a()});
    ASSERT_EQ(failed.result.kind(), TestOutcome::Kind::Failure);
    EXPECT_EQ(failed.result_details, "Failed to set simple screen");
}

// ---- display switch and the screen check -----------------------------------------

TEST(DdcScreenBodies, ReattachShowsTheStagedScreenUnderTheUnitsOwnSerial) {
    DdcUnit u;
    const uint32_t own_serial = u.unit.config().presentation.serial;
    ASSERT_EQ(u.run(TestKind::SetSimpleScreen{screen_a()}).result,
              TestOutcome(TestOutcome::Success{}));
    const TestKind reattach = TestKind::SetDisplay{DisplayMode::Reattach};
    // Reattach takes at least 3 s of virtual time, after which the unit presents the staged 1024 x
    // 768 of Screen A.
    auto set = u.run(reattach);
    EXPECT_EQ(set.result_details, "Display set");
    EXPECT_GE(set.duration, 3s);
    EXPECT_EQ(u.unit.presentation().screen->width_px, 1024);

    // The plan's serial 0 is not looked for: the unit's own is.
    const TestKind verify = TestKind::VerifyScreen{screen_a(), 0};
    auto r = u.run(verify);
    EXPECT_EQ(r, success(verify, r.duration, fmt::format("Found monitor: 0x{:08x}", own_serial)));
    EXPECT_TRUE(u.logs.contains(Level::Trace, kShared, "tava_edid_name: Tava Display"));
}

TEST(UsbcScreenBodies, EnableShowsTheWrittenEdidAndTheCheckFindsIt) {
    UsbcUnit u;
    // The EDID is written first, so that Enable presents Screen A's monitor.
    ASSERT_EQ(u.run(TestKind::WriteEdid{screen_a()}).result, TestOutcome(TestOutcome::Success{}));
    const TestKind enable = TestKind::SetDisplay{DisplayMode::Enable};
    auto set = u.run(enable);
    EXPECT_EQ(set, success(enable, set.duration, "Display set"));
    EXPECT_GE(set.duration, 3s);
    ASSERT_TRUE(u.unit.monitor().has_value());

    const TestKind verify = TestKind::VerifyScreen{screen_a(), 10000};
    auto r = u.run(verify);
    EXPECT_EQ(r, success(verify, r.duration, "Found monitor: 0x00002710"));
    // The monitor is already attached, so the check succeeds without searching.
    EXPECT_LT(r.duration, 1s) << "found at once";

    // Screen B is expected while the unit still shows Screen A.
    auto mismatch = u.run(TestKind::VerifyScreen{screen_b(), 10000});
    // A monitor found with the wrong resolution is a Failure whose error duration equals the
    // result's; the Warn line gives the configured and found sizes as width,height.
    EXPECT_EQ(mismatch.result, TestOutcome::failure(TestError{TestErrorKind::InvalidTestResult{},
                                                              "Found monitor, resolution mismatch",
                                                              mismatch.duration}));
    EXPECT_TRUE(u.logs.contains(Level::Warn, kShared,
                                "Resolution mismatch. Configured: (1280,960); Found: (1024,768)"));

    const TestKind stable = TestKind::VerifyStableScreen{screen_a(), 10000};
    const auto before = u.clock->now();
    auto s = u.run(stable);
    EXPECT_EQ(s, success(stable, s.duration, "Found monitor: 0x00002710"));
    // The stable check waits at least 10 s, and its reported duration is exactly the virtual time
    // that passed.
    EXPECT_GE(s.duration, 10s) << "the wait counts";
    EXPECT_EQ(s.duration, u.clock->now() - before);

    // A serial no monitor presents: 10 s of search.
    auto missing = u.run(TestKind::VerifyScreen{screen_b(), 20000});
    // The serial 20000 is printed as eight hex digits, and the search spends at least 10 s before
    // it gives up.
    EXPECT_EQ(missing.result_details, "Unable to find monitor: 0x00004e20");
    EXPECT_GE(missing.duration, 10s);
    EXPECT_TRUE(u.logs.contains(Level::Trace, kShared, "Failed to find Tava's monitor"));
}

TEST(UsbcScreenBodies, NoDisplayFailsWhileTheUnitsMonitorIsAttached) {
    UsbcUnit u;
    const TestKind none = TestKind::NoDisplay{};
    auto absent = u.run(none);
    // With no monitor attached, NoDisplay succeeds after at least 2 s of looking.
    EXPECT_EQ(absent, success(none, absent.duration, "No Tava monitor found, as expected"));
    EXPECT_GE(absent.duration, 2s);

    ASSERT_EQ(u.run(TestKind::SetDisplay{DisplayMode::Enable}).result,
              TestOutcome(TestOutcome::Success{}));
    auto present = u.run(none);
    ASSERT_EQ(present.result.kind(), TestOutcome::Kind::Failure);
    EXPECT_EQ(present.result.error()->kind.kind(), TestErrorKind::Kind::InvalidTestResult);
    // The details name the display path of the monitor that was found; the result is an
    // InvalidTestResult failure returned within 500 ms.
    EXPECT_TRUE(present.result_details.starts_with("Unexpected Tava monitor found: \\\\.\\DISPLAY"))
        << present.result_details;
    EXPECT_LT(present.duration, 500ms) << "after the first pass";
}

// ---- reset ----------------------------------------------------------------------------

TEST(ScreenBodies, AResetGivesBackTheReacquiredUnitOrEndsThePlan) {
    {
        UsbcUnit u;
        const TestKind reset = TestKind::SoftReset{};
        // A successful reset gives the reopened unit back in `device`, and the emulator counts one
        // reset.
        auto r = u.run(reset);
        EXPECT_EQ(r, success(reset, r.duration, "Successful reset"));
        EXPECT_EQ(u.unit.resets(), 1u);
        EXPECT_EQ(u.run(TestKind::SetLed{LedMode::On}).result, TestOutcome(TestOutcome::Success{}))
            << "the reopened unit came back to the caller";

        // The unit no longer returns after a reset, so the test gives it up: an error that carries
        // a device error, plus an Error log line under the transport's target.
        u.unit.return_after_reset(std::nullopt);
        auto gone = u.try_run(reset);
        ASSERT_FALSE(gone.has_value());
        EXPECT_EQ(gone.error().details, "Failed to reset");
        EXPECT_NE(gone.error().kind.device(), nullptr);
        EXPECT_TRUE(
            u.logs.contains(Level::Error, kUsbcTarget, "Failed to reset, can't continue testing"));
    }
    {
        DdcUnit u;
        // The DDC transport ends the same way, logging under its own target.
        u.unit.return_after_reset(std::nullopt);
        auto gone = u.try_run(TestKind::SoftReset{});
        ASSERT_FALSE(gone.has_value());
        EXPECT_EQ(gone.error().details, "Failed to reset");
        EXPECT_TRUE(
            u.logs.contains(Level::Error, kDdcTarget, "Failed to reset, can't continue testing"));
    }
}

TEST(ScreenBodies, AResetThatNeverReturnsSkipsTheRestOfThePlan) {
    UsbcUnit u;
    u.unit.return_after_reset(std::nullopt);
    std::vector<TestProgress> records;
    const std::vector<TestKind> plan = {TestKind::SoftReset{}, TestKind::SetLed{LedMode::Off},
                                        TestKind::NoDisplay{}};
    // The plan is run by the runner itself with the USB-C test body, so the runner's skipping
    // after an error is exercised.
    run_plan_on(
        std::move(*u.device), plan, &usbc::test::run_test,
        [&](TestProgress p) { records.push_back(std::move(p)); }, kUsbcTarget);
    // The runner took the unit by move; this drops the moved-from object left in the optional.
    u.device.reset();
    // Three tests give a start and a final record each; index 1 is the reset's final record and 3
    // and 5 are those of the skipped tests.
    ASSERT_EQ(records.size(), 6u);
    const TestResult* reset = records[1].state.result();
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->result.kind(), TestOutcome::Kind::Failure);
    EXPECT_EQ(reset->result_details, "Failed to reset");
    for (size_t i : {3u, 5u}) {
        const TestResult* r = records[i].state.result();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->result, TestOutcome(TestOutcome::Skipped{}));
        EXPECT_EQ(r->result_details, "Skipped due to previous failure");
    }
    // The LED was never set, so neither skipped test reached the unit.
    EXPECT_EQ(u.unit.led(), std::nullopt) << "nothing reached the unit after the reset";
}

TEST(ScreenBodies, AFailedDisplaySwitchEndsThePlan) {
    DdcUnit u;
    // A unit that never returns after a reset also makes the display switch give the unit up.
    u.unit.return_after_reset(std::nullopt);
    auto gone = u.try_run(TestKind::SetDisplay{DisplayMode::Reattach});
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error().details, "Failed to set display");
    EXPECT_NE(gone.error().kind.device(), nullptr);
    EXPECT_TRUE(
        u.logs.contains(Level::Error, kDdcTarget, "Failed to set_display, can't continue testing"));
}

// ---- display configuration ----------------------------------------------------------

TEST(ScreenBodies, FlushDisplayResetsTheSourceModeOfTheUnitsMonitor) {
    {
        DdcUnit u;
        const TestKind flush = TestKind::FlushDisplay{screen_b()};
        auto r = u.run(flush);
        EXPECT_EQ(r, success(flush, r.duration, "Display configuration reset successfully"));
        // Applied as supplied, without optimisation, allowing changes.
        EXPECT_EQ(u.machine->displays().set_config_calls(),
                  std::vector<platform::UINT32>{
                      platform::kSdcApply | platform::kSdcUseSuppliedDisplayConfig |
                      platform::kSdcNoOptimization | platform::kSdcAllowChanges});
        // The unit's monitor on the machine now has the 1280 x 960 desktop of Screen B.
        auto shown = u.machine->displays().monitor(*u.unit.monitor());
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->desktop.right - shown->desktop.left, 1280);
        EXPECT_EQ(shown->desktop.bottom - shown->desktop.top, 960);
        EXPECT_TRUE(u.logs.contains(
            Level::Info, kDdcTarget,
            "Update display configuration with provided screen dimensions: (1280, 960)"));
    }
    {
        UsbcUnit u;
        const TestKind flush = TestKind::FlushDisplay{screen_b()};
        auto skipped = u.run(flush);
        // When no monitor of a USB-C unit is in the display configuration, the flush still reports
        // Success, after at least 2 s, and makes no configuration call.
        EXPECT_EQ(skipped, success(flush, skipped.duration,
                                   "Could not match a usb tava to the display configuration. "
                                   "Skipping"));
        EXPECT_GE(skipped.duration, 2s);
        EXPECT_TRUE(u.machine->displays().set_config_calls().empty()) << "left untouched";

        // Enabling the display puts the unit's monitor in the configuration, so the next flush
        // applies it.
        ASSERT_EQ(u.run(TestKind::SetDisplay{DisplayMode::Enable}).result,
                  TestOutcome(TestOutcome::Success{}));
        auto r = u.run(flush);
        EXPECT_EQ(r, success(flush, r.duration, "Display configuration reset successfully"));
        // The same without allowing changes.
        EXPECT_EQ(u.machine->displays().set_config_calls(),
                  std::vector<platform::UINT32>{platform::kSdcApply |
                                                platform::kSdcUseSuppliedDisplayConfig |
                                                platform::kSdcNoOptimization});
    }
}

TEST(ScreenBodies, FlushDisplayRefusedIsSkippedAndUnreadableEndsThePlan) {
    DdcUnit u;
    // An injected SetDisplayConfig error makes the flush a Skipped result, not an error, so the
    // unit is kept and the next test runs.
    u.machine->displays().edit_switches([](auto& s) { s.set_config_error = 1610; });
    const TestKind flush = TestKind::FlushDisplay{screen_a()};
    auto refused = u.run(flush);
    EXPECT_EQ(refused, (TestResult{flush.label(), TestOutcome::Skipped{}, refused.duration,
                                   "Failed to reset display: BadConfiguration"}));
    EXPECT_EQ(u.run(TestKind::Identity{}).result, TestOutcome(TestOutcome::Success{}))
        << "the next test runs";

    // The unit's monitor gone from the machine: not in the configuration.
    u.unit.unplug();
    auto unmatched = u.run(flush);
    EXPECT_EQ(unmatched, (TestResult{flush.label(), TestOutcome::Skipped{}, unmatched.duration,
                                     "Failed to fetch monitor configuration from tava device"}));

    // A failing configuration query is an error of kind Skipped, so the unit is given up. The logs
    // are cleared just before the run, so the empty check covers only this run.
    u.machine->displays().edit_switches([](auto& s) { s.query_config_error = 31; });
    u.logs.clear();
    auto gone = u.try_run(flush);
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error().kind.kind(), TestErrorKind::Kind::Skipped);
    EXPECT_TRUE(gone.error().details.starts_with("Failed to fetch current display configuration: "))
        << gone.error().details;
    EXPECT_TRUE(u.logs.texts(kDdcTarget).empty()) << "no log line";
}

// ---- the screen check on a monitor of the test's own ----------------------------

/// A monitor that presents the given EDID bytes and nothing else.
class BytesMonitor : public quorv_monitor::Monitor {
public:
    // Stands in for a monitor whose EDID bytes a test chooses; every other query returns zero or
    // empty values.
    explicit BytesMonitor(Bytes edid) : edid_(std::move(edid)) {}
    uint32_t index() const override { return 0; }
    uint32_t output_index() const override { return 0; }
    // A display path, so code that prints the path has one.
    std::string display_description() const override { return "\\\\.\\DISPLAY9"; }
    std::string product_name() const override { return ""; }
    std::string adapter_description() const override { return ""; }
    std::tuple<uint64_t, uint64_t, double> gdi_mode() const override { return {}; }
    std::tuple<uint64_t, uint64_t, double> dxgi_mode() const override { return {}; }
    uint32_t rotation() const override { return 0; }
    std::pair<uint64_t, uint64_t> physical_size() const override { return {}; }
    // Returns a copy of the stored bytes on every call, whatever they contain.
    std::vector<uint8_t> edid() const override { return edid_; }
    std::pair<uint64_t, uint64_t> resolution() const override { return {}; }
    std::pair<uint64_t, uint64_t> logical_resolution() const override { return {}; }
    platform::RECT desktop_rect() const override { return {}; }
    platform::RECT normalized_desktop_rect() const override { return {}; }
    [[nodiscard]] std::expected<std::pair<int32_t, int32_t>, quorv_monitor::DisplayEnumError>
    source_position() const override {
        return std::pair{0, 0};
    }
    [[nodiscard]] std::expected<void, quorv_monitor::DisplayEnumError> set_source_position(
        int32_t, int32_t) const override {
        return {};
    }
    std::pair<double, double> scale_factor() const override { return {}; }
    std::pair<double, double> pixel_density() const override { return {}; }
    std::pair<double, double> native_pixel_density() const override { return {}; }
    std::chrono::nanoseconds age() const override { return {}; }
    std::string summary() const override { return ""; }
    edid::VendorInfo vendor_info() const override { return {}; }
    quorv_monitor::MonitorControl* ddc_control() override { return nullptr; }
    bool is_connected() const override { return true; }
    // Returns this object, matching the `typeid` that `type_id` reports.
    const void* as_any() const override { return this; }
    std::type_index type_id() const override { return typeid(BytesMonitor); }

private:
    Bytes edid_;
};

TEST(CheckScreen, AnEdidThatDoesNotReadOrHasNoTimingCountsAsZeroByZero) {
    common::ScopedVirtualClock clock;
    quorv_logger::LogCapture logs;
    Bytes bad_checksum = screen_a().edid.raw_bytes();
    // Flipping every bit of byte 127, the checksum byte of the 128-byte base block, makes the
    // block fail its checksum.
    bad_checksum[127] ^= 0xFF;
    edid::EDID named;  // a blank block with only a name descriptor, in slot 1
    named.set_name("Only a name");
    struct Case {
        const char* name;
        Bytes bytes;
        const char* logged_name;
    };
    const Case cases[] = {
        {"empty", {}, "tava_edid_name: "},
        {"bad checksum", bad_checksum, "tava_edid_name: "},
        {"no timing", named.raw_bytes(), "tava_edid_name: Only a name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logs.clear();
        BytesMonitor monitor(c.bytes);
        // Each unreadable or timing-less EDID counts as 0 x 0, which mismatches Screen A's 1024 x
        // 768. A name is logged only when the bytes parse.
        auto r = check_screen(monitor, screen_a(), 10000, clock->now());
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().details, "Found monitor, resolution mismatch");
        EXPECT_TRUE(logs.contains(Level::Trace, kShared, c.logged_name));
        EXPECT_TRUE(logs.contains(Level::Warn, kShared,
                                  "Resolution mismatch. Configured: (1024,768); Found: (0,0)"));
    }
    // A configuration of 0 x 0 matches such a monitor.
    ScreenConfig zero("Zero", 1, 1, 1024, 768);
    zero.screen.width_px = 0;
    zero.screen.height_px = 0;
    BytesMonitor empty(Bytes{});
    auto r = check_screen(empty, zero, 1, clock->now());
    ASSERT_TRUE(r.has_value());
    // The serial passed to `check_screen`, 1, is printed as eight hex digits.
    EXPECT_EQ(r->details, "Found monitor: 0x00000001");
}

}  // namespace
}  // namespace tava::device::test
