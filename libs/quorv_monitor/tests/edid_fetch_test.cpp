// EDID lookup in the registry of the present monitor devices, and the
// manufacturer id of a monitor's device id.

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "platform/setupapi.hpp"
#include "platform/sim/canned.hpp"
#include "platform/sim/machine.hpp"
#include "quorv_logger/capture.hpp"
#include "quorv_monitor/lib.hpp"
#include "quorv_monitor/windows/gdi.hpp"
#include "quorv_monitor/windows/mod.hpp"

namespace {

using quorv_logger::Level;
using quorv_monitor::windows::WindowsMonitor;
namespace sim = platform::sim;
namespace gdi = quorv_monitor::windows::gdi;

// Log target of the Windows monitor code; the tests below match captured records against it, and
// the error count in RegistryFixtures counts only records under it.
constexpr std::string_view kTarget = "quorv_monitor::windows";

// Casts without a type check, so it is meant only for monitors returned by this platform's
// enumeration, whose as_any() points at a WindowsMonitor.
const WindowsMonitor& win(const quorv_monitor::Monitor& m) {
    return *static_cast<const WindowsMonitor*>(m.as_any());
}

// A failed enumeration is recorded as a non-fatal expectation and yields an empty list, so the
// caller's size assertion reports the failure instead of the test dereferencing an error.
std::vector<std::unique_ptr<quorv_monitor::Monitor>> enumerate() {
    auto r = quorv_monitor::enum_monitors();
    EXPECT_TRUE(r.has_value());
    return r ? std::move(*r) : std::vector<std::unique_ptr<quorv_monitor::Monitor>>{};
}

// Builds a GDI record whose only meaningful field is the device id; at most 127 characters are
// copied, so a longer id is cut short.
gdi::GdiMonitorInfo record_with_device_id(std::string_view id) {
    gdi::GdiMonitorInfo info;
    std::copy_n(id.begin(), std::min<size_t>(id.size(), 127), info.device.DeviceID);
    return info;
}

// The part after the first '#' must start with three maker letters, followed by hex digits up to
// the next '#' or the end, read in pairs. For example, "GSM5B08" gives "GSM" and bytes {0x5B,
// 0x08}, and "KVR" with no digits gives an empty byte list. Case is kept for the maker ("abc"),
// and lowercase hex is accepted ("ab0c" gives 0xAB, 0x0C). "ABC5B0" fails as hex, "AB" and an id
// without '#' fail as format errors, and "5G08" fails at index 1 of the digit run.
TEST(VendorFromDeviceId, Table) {
    struct Case {
        std::string_view device_id;
        std::optional<gdi::DeviceVendor> vendor;
        std::string error;
    };
    const Case cases[] = {
        {"\\\\?\\DISPLAY#GSM5B08#5&1a2b&0&UID4352#{e6f07b5f}",
         gdi::DeviceVendor{"GSM", {0x5B, 0x08}}, ""},
        {"\\\\?\\DISPLAY#KVR#5&1a", gdi::DeviceVendor{"KVR", {}}, ""},
        {"\\\\?\\DISPLAY#abc5b0a", gdi::DeviceVendor{"abc", {0x5B, 0x0A}}, ""},
        {"\\\\?\\DISPLAY#ABC5B0#x", std::nullopt, "Odd number of digits"},
        {"\\\\?\\DISPLAY#AB#x", std::nullopt, "the Device ID does not follow the expected format"},
        {"no number sign", std::nullopt, "the Device ID does not follow the expected format"},
        {"\\\\?\\DISPLAY#GSM5G08#", std::nullopt, "Invalid character 'G' at position 1"},
        {"\\\\?\\DISPLAY#GSMab0c", gdi::DeviceVendor{"GSM", {0xAB, 0x0C}}, ""},
    };
    for (const auto& c : cases) {
        // Tags every failure with the device id of its case.
        SCOPED_TRACE(c.device_id);
        auto r = gdi::vendor_from_device_id(record_with_device_id(c.device_id));
        if (c.vendor) {
            // Streams the error text so an unexpected parse failure shows why it failed.
            ASSERT_TRUE(r) << r.error().message();
            EXPECT_EQ(*r, *c.vendor);
        } else {
            ASSERT_FALSE(r);
            // The message is compared in full, so the hex errors' position and character text is
            // part of the contract.
            EXPECT_EQ(r.error().message(), c.error);
        }
    }
}

// Each kind's display text and debug form; `General` is never produced by
// the parser but is a kind of the error all the same.
TEST(DeviceIdErrorText, EachKind) {
    // Each row pairs an error with the kind, display text and debug form it must report.
    const struct {
        gdi::DeviceIdError error;
        gdi::DeviceIdError::Kind kind;
        std::string message;
        std::string debug;
    } cases[] = {
        {gdi::DeviceIdError::hex("Odd number of digits"), gdi::DeviceIdError::Kind::Hex,
         "Odd number of digits", "Hex(\"Odd number of digits\")"},
        {gdi::DeviceIdError::General{}, gdi::DeviceIdError::Kind::General, "general error",
         "General"},
        {gdi::DeviceIdError::format(), gdi::DeviceIdError::Kind::Format,
         "the Device ID does not follow the expected format", "Format"},
    };
    for (const auto& c : cases) {
        // The debug form is streamed as the failure note, naming the row that failed.
        EXPECT_EQ(c.error.kind(), c.kind) << c.debug;
        EXPECT_EQ(c.error.message(), c.message);
        EXPECT_EQ(common::debug_string(c.error), c.debug);
    }
}

// An error is made from one of its kinds' records, never from a bare kind.
static_assert(!std::is_constructible_v<gdi::DeviceIdError, gdi::DeviceIdError::Kind>);
// Without default construction either, every error value carries one of its kind records.
static_assert(!std::is_default_constructible_v<gdi::DeviceIdError>);

// Two devices share the hardware id KVR0001 but carry EDIDs with serials 111 and 222. The EDID
// lookup must give each monitor the EDID of its own device, not the first one with a matching
// maker.
TEST(FetchEdid, TwoMonitorsOfOneMakerKeepTheirOwnEdidAndSerial) {
    sim::ScopedMachine machine;
    for (uint32_t serial : {111u, 222u}) {
        sim::MonitorSetup s;
        s.hardware_id = "KVR0001";
        s.registry = {
            sim::edid_value(sim::make_edid("KVR", 1, serial, "Tava", 1920, 1080, 400, 300))};
        // The container id is seeded from the serial; 111 and 222 both fit in the byte.
        s.container_id = sim::container_id(static_cast<uint8_t>(serial));
        machine->displays().add_monitor(s);
    }
    auto monitors = enumerate();
    ASSERT_EQ(monitors.size(), 2u);
    EXPECT_EQ(monitors[0]->vendor_info().serial, 111u);
    EXPECT_EQ(monitors[1]->vendor_info().serial, 222u);
    ASSERT_TRUE(win(*monitors[0]).container_id && win(*monitors[1]).container_id);
    // The test expects the seeded container id to have Data4[0] equal to the seed plus 8, so 119
    // and 230 show which device each monitor's id came from.
    EXPECT_EQ(win(*monitors[0]).container_id->Data4[0], 111 + 8);
    EXPECT_EQ(win(*monitors[1]).container_id->Data4[0], 222 + 8);
    // Every registry key and device-info list opened during the lookup has been closed, and no
    // close counted as bad.
    EXPECT_EQ(machine->handles().live("hkey"), 0u);
    EXPECT_EQ(machine->handles().bad_closes("hkey"), 0u);
    EXPECT_EQ(machine->handles().live("devinfo"), 0u);
    EXPECT_EQ(machine->handles().bad_closes("devinfo"), 0u);
}

// The only desktop output's interface path names a device that is absent. Its EDID then comes from
// the monitor devices of the same hardware id, and the last one listed wins.
TEST(FetchEdid, WithoutACorrespondingDeviceTheLastOfTheMakerStandsIn) {
    sim::ScopedMachine machine;
    sim::MonitorSetup orphan;  // its interface path names no present device
    orphan.hardware_id = "GSM5B08";
    orphan.interface_path =
        "\\\\?\\DISPLAY#GSM5B08#7&ffff&0&UID1#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}";
    orphan.device_present = false;
    machine->displays().add_monitor(orphan);
    for (uint32_t serial : {1u, 2u}) {
        sim::MonitorSetup s;
        s.hardware_id = "GSM5B08";
        s.state_flags = 0;  // monitor devices present, not on the desktop
        s.registry = {
            sim::edid_value(sim::make_edid("GSM", 0x5B08, serial, "LG", 1920, 1080, 500, 300))};
        machine->displays().add_monitor(s);
    }
    auto monitors = enumerate();
    // The two devices with state flags 0 give no monitor of their own; only the orphan's output is
    // listed.
    ASSERT_EQ(monitors.size(), 1u);
    // Serial 2 is the later of the two matching devices, so the earlier match with serial 1 was
    // replaced.
    EXPECT_EQ(monitors[0]->vendor_info().serial, 2u);
}

TEST(FetchEdid, RegistryFixtures) {
    auto good = sim::make_edid("GSM", 0x5B08, 42, "LG", 1920, 1080, 500, 300);
    auto other_maker = sim::make_edid("ACR", 1, 9, "Acer", 1920, 1080, 500, 300);
    auto broken = good;
    broken[20] ^= 0xFF;  // checksum no longer holds
    struct Case {
        const char* name;
        std::vector<sim::RegistryValue> values;
        std::optional<sim::DeviceProperty> container;
        std::optional<uint32_t> serial;  // none: no EDID taken
        std::vector<std::pair<Level, std::string>> logs;
    };
    // In the cases below, the first registry value that parses and matches the maker is taken,
    // whatever its name. A value of another maker is passed over, and a value over 1024 bytes is
    // logged at Debug and not read. An EDID that fails to parse is an error, and nothing is taken.
    // A container id that is missing or of another type is logged as an error, but the EDID is
    // still kept.
    const Case cases[] = {
        {"BAD_EDID of another maker first, then EDID",
         {{"BAD_EDID", 3, other_maker}, {"EDID", 3, good}},
         sim::container_id(1),
         42,
         {{Level::Trace, "Vendor IDs match"}}},
        {"BAD_EDID matching first wins",
         {{"BAD_EDID", 3, good}, {"EDID", 3, other_maker}},
         sim::container_id(1),
         42,
         {}},
        {"a value over 1024 bytes is not read",
         {{"EDID", 3, std::vector<uint8_t>(1100, 0)}, {"EDID_OVERRIDE", 3, good}},
         sim::container_id(1),
         42,
         {{Level::Debug, "Registry key is not for EDID: EDID"}}},
        {"unparsable EDID",
         {{"EDID", 3, broken}},
         sim::container_id(1),
         std::nullopt,
         {{Level::Error, "Failed to parse EDID: NotValid"}}},
        {"container id of another type",
         {{"EDID", 3, good}},
         sim::DeviceProperty{0x12, std::vector<uint8_t>(16, 'x')},
         42,
         {{Level::Error, "Unexpected ContainerId format"}}},
        {"no container id",
         {{"EDID", 3, good}},
         std::nullopt,
         42,
         {{Level::Error, "Failed to query ContainerId: 1168"}}},
        {"other values only",
         {{"DriverDesc", 1, {'x', 0}}},
         sim::container_id(1),
         std::nullopt,
         {{Level::Debug, "Registry key is not for EDID: DriverDesc"}}},
        {"another maker's EDID only",
         {{"EDID", 3, other_maker}},
         sim::container_id(1),
         std::nullopt,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own machine, so handle counts and monitors do not carry over between
        // cases.
        sim::ScopedMachine machine;
        sim::MonitorSetup s;
        s.registry = c.values;
        s.container_id = c.container;
        machine->displays().add_monitor(s);
        // The capture starts after setup, so only records from the enumeration are checked.
        quorv_logger::LogCapture logs;
        auto monitors = enumerate();
        ASSERT_EQ(monitors.size(), 1u);
        const auto& m = win(*monitors[0]);
        if (c.serial) {
            ASSERT_TRUE(m.edid_bytes);
            // The taken EDID is exactly the 128 bytes of one block.
            EXPECT_EQ(m.edid_bytes->size(), 128u);
            EXPECT_EQ(monitors[0]->vendor_info().serial, *c.serial);
        } else {
            EXPECT_FALSE(m.edid_bytes);
            // When no EDID is taken, no container id is kept either, even when one was set up.
            EXPECT_FALSE(m.container_id);
        }
        // A container id is kept only when an EDID was taken, a property was given, and its type
        // is 0xD; the 0x12 case fails the last test.
        EXPECT_EQ(m.container_id.has_value(), c.serial && c.container && c.container->type == 0xD);
        size_t errors_expected = 0;
        // Each listed log must appear at its level under kTarget, and the Error entries among them
        // are tallied for the check that follows.
        for (const auto& [level, text] : c.logs) {
            EXPECT_TRUE(logs.contains(level, kTarget, text)) << text;
            errors_expected += level == Level::Error;
        }
        // Nothing but the listed failures is an error.
        size_t errors = 0;
        for (const auto& r : logs.records()) {
            errors += r.level == Level::Error && r.target == kTarget;
        }
        EXPECT_EQ(errors, errors_expected);
        // Registry keys opened by the lookup are all closed in every case, including those that
        // fail.
        EXPECT_EQ(machine->handles().live("hkey"), 0u);
        EXPECT_EQ(machine->handles().bad_closes("hkey"), 0u);
    }
}

TEST(FetchEdid, DeviceListFailures) {
    {
        // With the monitor device list refused, the monitor is still listed but has an empty EDID,
        // and the error is logged with its numeric code.
        sim::ScopedMachine machine;
        sim::laptop_panel(*machine);
        machine->displays().edit_switches(
            [](auto& s) { s.device_list_error = platform::kErrorAccessDenied; });
        quorv_logger::LogCapture logs;
        auto monitors = enumerate();
        ASSERT_EQ(monitors.size(), 1u);
        EXPECT_TRUE(monitors[0]->edid().empty());
        EXPECT_TRUE(logs.contains(Level::Error, kTarget, "Failed to list monitor devices: 5"));
    }
    {
        // A device that cannot be listed is skipped: the devices after it
        // are still searched, so one bad device hides no later monitor.
        sim::ScopedMachine machine;
        // Index 0 of the device list fails for both monitors' walks, so the error is logged twice,
        // once for each monitor's lookup.
        sim::two_monitors_negative_x(*machine);
        machine->displays().edit_switches(
            [](auto& s) { s.enum_device_errors[0] = platform::kErrorGenFailure; });
        quorv_logger::LogCapture logs;
        auto monitors = enumerate();
        ASSERT_EQ(monitors.size(), 2u);
        // Monitor 0 loses its EDID, while monitor 1 still finds its device further on and reads
        // maker ACR.
        EXPECT_TRUE(monitors[0]->edid().empty());
        EXPECT_EQ(monitors[1]->vendor_info().vendor_id, "ACR");
        EXPECT_EQ(logs.count(Level::Error, kTarget, "Failed to enumerate monitor device 0: 31"),
                  2u);
        // The device-info list is released even when entries in it fail.
        EXPECT_EQ(machine->handles().live("devinfo"), 0u);
    }
    {
        // A list that fails at every index after its devices never reaches
        // its end: the walk gives up after a run of failures and keeps what
        // it found.
        sim::ScopedMachine machine;
        sim::two_monitors_negative_x(*machine);
        // Indices 2 through 999 all fail, so the list never reports its end after its two real
        // devices.
        for (uint32_t i = 2; i < 1000; ++i) {
            machine->displays().edit_switches(
                [&](auto& s) { s.enum_device_errors[i] = platform::kErrorInvalidHandle; });
        }
        quorv_logger::LogCapture logs;
        auto monitors = enumerate();
        ASSERT_EQ(monitors.size(), 2u);
        // Both monitors keep their EDIDs, which were found at indices 0 and 1 before the failures
        // began.
        EXPECT_EQ(monitors[0]->vendor_info().vendor_id, "GSM");
        EXPECT_EQ(monitors[1]->vendor_info().vendor_id, "ACR");
        // The walk stops after 16 failures in a row instead of running through all 998 failing
        // indices; this happens once for each monitor's walk.
        EXPECT_EQ(logs.count(Level::Error, kTarget,
                             "Giving up on the monitor device list after 16 failures in a row"),
                  2u);
        EXPECT_EQ(machine->handles().live("devinfo"), 0u);
    }
    {
        sim::ScopedMachine machine;
        auto hs = sim::two_monitors_negative_x(*machine);
        // Only the first monitor's registry key fails to open, so only its EDID is empty and the
        // second still gets maker ACR.
        machine->displays().edit_monitor(hs[0], [](auto& s) { s.registry_key_fails = true; });
        auto monitors = enumerate();
        EXPECT_TRUE(monitors[0]->edid().empty());
        EXPECT_EQ(monitors[1]->vendor_info().vendor_id, "ACR");
    }
}

}  // namespace
