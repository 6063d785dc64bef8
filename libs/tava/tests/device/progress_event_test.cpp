// The progress callback and the candidates that carry it, and the debug
// texts of the device events.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "common/debug.hpp"
#include "quorv_logger/capture.hpp"
#include "tava/device/mod.hpp"

namespace tava::device {
namespace {

using quorv_logger::Level;
using quorv_logger::LogCapture;

// Each case checks that log_progress rounds to one decimal and adds a percent sign: 12.34 becomes
// "12.3", 99.96 rounds up to "100.0", and 1/3 of 100 (about 33.333) becomes "33.3".
TEST(DeviceProgress, LogProgressWritesOneDecimal) {
    struct Case {
        float percent;
        const char* text;
    };
    const Case cases[] = {
        {100.0F, "Firmware update progress: 100.0%"},
        {5.0F, "Firmware update progress: 5.0%"},
        {0.0F, "Firmware update progress: 0.0%"},
        {12.34F, "Firmware update progress: 12.3%"},
        {99.96F, "Firmware update progress: 100.0%"},
        {1.0F / 3.0F * 100.0F, "Firmware update progress: 33.3%"},
    };
    for (const auto& c : cases) {
        // A fresh capture per case, so the size check below counts only the record from this one
        // call.
        LogCapture capture;
        log_progress(c.percent);
        // Exactly one record per call: no extra lines are written before or after the progress
        // text.
        ASSERT_EQ(capture.records().size(), 1U);
        EXPECT_EQ(capture.count(Level::Info, "tava::device", c.text), 1U) << c.percent;
    }
}

// A default-made callback writes the same Info text as log_progress, and a callback given a body
// runs only that body.
TEST(DeviceProgress, DefaultCallbackLogsAndCustomBodyRuns) {
    LogCapture capture;
    ProgressCallback def;
    def(50.0F);
    EXPECT_TRUE(capture.contains(Level::Info, "tava::device", "Firmware update progress: 50.0%"));

    std::vector<float> seen;
    ProgressCallback custom([&](float p) { seen.push_back(p); });
    custom(1.5F);
    custom(100.0F);
    EXPECT_EQ(seen, (std::vector<float>{1.5F, 100.0F}));
    // Still one record: the custom body's two calls added no log lines, so a given body replaces
    // the logging entirely.
    EXPECT_EQ(capture.records().size(), 1U);

    // An empty body falls back to the default rather than failing when called.
    ProgressCallback empty{ProgressCallback::Function{}};
    empty(7.0F);
    EXPECT_TRUE(capture.contains(Level::Info, "tava::device", "Firmware update progress: 7.0%"));
}

// Each thread runs a copy of one callback, and every copy runs the same body.
TEST(DeviceProgress, CallableFromManyThreadsThroughCopies) {
    std::atomic<int> calls{0};
    // The counter is atomic because the four copies run the body at the same time.
    const ProgressCallback cb([&](float) { calls.fetch_add(1); });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([copy = cb] {
            for (int i = 0; i < 250; ++i) {
                copy(static_cast<float>(i));
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    // Four threads with 250 calls each give 1000 calls, so no call through any copy was lost.
    EXPECT_EQ(calls.load(), 1000);
}

// Each factory call makes a callback instance of its own, while copying a candidate shares the
// instance; same_instance tells the two cases apart.
TEST(DeviceCandidate, NewCandidatesOwnTheirCallbackAndCopiesShareIt) {
    HidDeviceRecord record;
    record.path = "/dev/hidraw3";
    record.vendor_id = 0x304C;
    record.product_id = 0x0001;
    record.serial_number = "ABC123";
    record.interface_number = 1;

    const auto hid_a = DeviceCandidate::hid(record);
    const auto hid_b = DeviceCandidate::hid(record);
    const auto mon_a = DeviceCandidate::monitor(7, 9);
    const auto mon_b = DeviceCandidate::monitor(7, 9);
    // Two candidates made from the same record still get different instances, so equal contents
    // never imply a shared callback.
    EXPECT_FALSE(hid_a.progress().same_instance(hid_b.progress()));
    EXPECT_FALSE(mon_a.progress().same_instance(mon_b.progress()));
    EXPECT_FALSE(hid_a.progress().same_instance(mon_a.progress()));

    const DeviceCandidate hid_copy = hid_a;
    EXPECT_EQ(hid_copy.kind(), DeviceCandidate::Kind::Hid);
    ASSERT_NE(hid_copy.as_hid(), nullptr);
    // The copy keeps the whole HID record, compared field by field through its equality operator.
    EXPECT_EQ(hid_copy.as_hid()->device, record);
    EXPECT_TRUE(hid_copy.progress().same_instance(hid_a.progress()));
    EXPECT_EQ(hid_copy.as_monitor(), nullptr);

    const DeviceCandidate mon_copy = mon_a;
    EXPECT_EQ(mon_copy.kind(), DeviceCandidate::Kind::Monitor);
    ASSERT_NE(mon_copy.as_monitor(), nullptr);
    EXPECT_EQ(mon_copy.as_hid(), nullptr);
    EXPECT_EQ(mon_copy.as_monitor()->serial, 7U);
    EXPECT_EQ(mon_copy.as_monitor()->alt_serial, 9U);
    EXPECT_TRUE(mon_copy.progress().same_instance(mon_a.progress()));

    // A default-made variant record also gets a callback of its own.
    const DeviceCandidate plain = DeviceCandidate::Monitor{};
    EXPECT_FALSE(plain.progress().same_instance(mon_a.progress()));
}

// set_progress swaps the instance inside one candidate. Copies made before the swap keep the old
// instance, and copies made after share the new one.
TEST(DeviceCandidate, ReplacedCallbackReachesLaterCopies) {
    int calls = 0;
    auto candidate = DeviceCandidate::monitor(1, 2);
    const DeviceCandidate before = candidate;
    candidate.set_progress(ProgressCallback([&](float) { ++calls; }));
    const DeviceCandidate after = candidate;
    // Calling through the later copy runs the body that was set, which shows the copy holds the
    // replaced callback.
    after.progress()(10.0F);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(after.progress().same_instance(candidate.progress()));
    EXPECT_FALSE(before.progress().same_instance(candidate.progress()));
}

// Builds a DeviceInfo with every field set, so its debug text and its round trip through an event
// can be checked against fixed values.
DeviceInfo sample_info() {
    DeviceInfo info;
    info.unit_type = UnitType::Hdmi;
    info.active_image = ActiveImage::Image1;
    info.silicon_id = 305419896;
    info.bootloader_version = {1, 0, 0, 3, 0};
    info.fw_versions = {FirmwareVersion{1, 4, 2, 107, 171}, FirmwareVersion{1, 4, 1, 99, 0}};
    // The id needs more than 64 bits: 2^64 + 42 = 18446744073709551658, the number the debug text
    // below expects.
    info.tava_id = (static_cast<unsigned __int128>(1) << 64) | 42;
    return info;
}

// Checks the kind and the debug text of every event variant. Optionals print as None or Some(...),
// floats always keep a decimal ("100.0"), and strings are quoted with their inner quotes escaped.
TEST(DeviceEvent, DebugTextsOfEveryVariant) {
    using K = DeviceEvent::Kind;
    const std::string info_debug =
        "DeviceInfo { unit_type: Hdmi, active_image: Image1, silicon_id: 305419896, "
        "bootloader_version: FirmwareVersion { major: 1, minor: 0, revision: 0, build: 3, "
        "git_sha1: 0 }, fw_version: [FirmwareVersion { major: 1, minor: 4, revision: 2, build: "
        "107, git_sha1: 171 }, FirmwareVersion { major: 1, minor: 4, revision: 1, build: 99, "
        "git_sha1: 0 }], tava_id: 18446744073709551658 }";
    struct Case {
        DeviceEvent event;
        K kind;
        std::string debug;
    };
    const Case cases[] = {
        {DeviceEvent::plugged_in(UnitType::Usbc), K::PluggedIn, "PluggedIn(Usbc)"},
        {DeviceEvent::Unplugged{}, K::Unplugged, "Unplugged"},
        {DeviceEvent::tava_device_ready(std::nullopt), K::TavaDeviceReady, "TavaDeviceReady(None)"},
        {DeviceEvent::tava_device_ready(sample_info()), K::TavaDeviceReady,
         "TavaDeviceReady(Some(" + info_debug + "))"},
        {DeviceEvent::TavaDeviceOpenFailed{}, K::TavaDeviceOpenFailed, "TavaDeviceOpenFailed"},
        {DeviceEvent::TavaMonitorEnabled{}, K::TavaMonitorEnabled, "TavaMonitorEnabled"},
        {DeviceEvent::TavaMonitorConfigured{}, K::TavaMonitorConfigured, "TavaMonitorConfigured"},
        {DeviceEvent::TavaMonitorFound{}, K::TavaMonitorFound, "TavaMonitorFound"},
        {DeviceEvent::TavaDisabledRetina{}, K::TavaDisabledRetina, "TavaDisabledRetina"},
        {DeviceEvent::ManagerStopped{}, K::ManagerStopped, "ManagerStopped"},
        {DeviceEvent::InvalidCommand{}, K::InvalidCommand, "InvalidCommand"},
        {DeviceEvent::firmware_updating(12.5F), K::FirmwareUpdating, "FirmwareUpdating(12.5)"},
        {DeviceEvent::firmware_updating(100.0F), K::FirmwareUpdating, "FirmwareUpdating(100.0)"},
        {DeviceEvent::firmware_updating(12.3F), K::FirmwareUpdating, "FirmwareUpdating(12.3)"},
        {DeviceEvent::firmware_updating(0.0F), K::FirmwareUpdating, "FirmwareUpdating(0.0)"},
        {DeviceEvent::FirmwareUpdateComplete{}, K::FirmwareUpdateComplete,
         "FirmwareUpdateComplete"},
        {DeviceEvent::firmware_update_failed("write \"failed\""), K::FirmwareUpdateFailed,
         "FirmwareUpdateFailed(\"write \\\"failed\\\"\")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.event.kind(), c.kind) << c.debug;
        EXPECT_EQ(common::debug_string(c.event), c.debug);
    }
    // Pins the numeric value of the last kind. 12 is its position, counting from zero, in the list
    // of kinds above.
    EXPECT_EQ(static_cast<uint8_t>(K::FirmwareUpdateFailed), 12);
}

// The factories store their payloads, and the typed accessors return them unchanged.
TEST(DeviceEvent, PayloadsAreKept) {
    const auto ready = DeviceEvent::tava_device_ready(sample_info());
    ASSERT_TRUE(ready.device_info().has_value());
    EXPECT_EQ(*ready.device_info(), sample_info());
    EXPECT_EQ(DeviceEvent::plugged_in(UnitType::Hdmi).unit_type(), UnitType::Hdmi);
    EXPECT_EQ(DeviceEvent::firmware_updating(42.5F).percent(), 42.5F);
    EXPECT_EQ(DeviceEvent::firmware_update_failed("x").text(), "x");
    // Event equality also compares the payload, so the same kind with different unit types is
    // unequal.
    EXPECT_NE(DeviceEvent::plugged_in(UnitType::Hdmi), DeviceEvent::plugged_in(UnitType::Usbc));
}

// A kind with a payload is made only with it.
static_assert(!std::is_constructible_v<DeviceEvent, DeviceEvent::Kind>);
// No default event, so every event is made with an explicit kind.
static_assert(!std::is_default_constructible_v<DeviceEvent>);
// A kind without a payload can be made straight from its marker struct.
static_assert(std::is_constructible_v<DeviceEvent, DeviceEvent::Unplugged>);

}  // namespace
}  // namespace tava::device
