// Discovery on the simulated machine: which monitors are Tava monitors, the
// two device managers with their lists refreshed on the display-listener
// thread, the pair the device-manager thread polls, the opened unit over
// either transport, and the bounded search for the Tava's monitor.

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "common/debug.hpp"
#include "ddc_device/rig.hpp"
#include "emulator/timeline.hpp"
#include "emulator/usbc.hpp"
#include "platform/sim/hid_bus.hpp"
#include "quorv_monitor/lib.hpp"
#include "tava/device/ddc/mod.hpp"
#include "tava/device/managers.hpp"
#include "tava/device/tava_device.hpp"

namespace tava::device {
namespace {

using namespace std::chrono_literals;
using quorv_monitor::DisplayEvent;
using testing::Level;
using testing::named_monitor;

// Log targets checked below: the DDC discovery code, and the DDC and USB-C managers.
constexpr std::string_view kDdcTarget = "tava::device::ddc";
constexpr std::string_view kDdcManagerTarget = "tava::device::ddc::win32_manager";
constexpr std::string_view kUsbcManagerTarget = "tava::device::usbc::win32_manager";

// Maps each candidate to its monitor serial, with 0 for a candidate that is not a monitor, so that
// a list compares as one vector.
std::vector<uint32_t> serials(const std::vector<DeviceCandidate>& list) {
    std::vector<uint32_t> out;
    for (const auto& c : list) {
        out.push_back(c.as_monitor() ? c.as_monitor()->serial : 0);
    }
    return out;
}

bool any_starts_with(const std::vector<std::string>& texts, std::string_view prefix) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& t) { return t.starts_with(prefix); });
}

// Monitors are placed side by side, the first at x = 1920 and each later one 1920 pixels further
// right.
class Discovery : public testing::MachineTest {
protected:
    /// A "KVR" monitor named `name` with `serial`, right of the others.
    void add_kvr(std::string name, uint32_t serial) {
        machine->displays().add_monitor(named_monitor("KVR", std::move(name), serial, next_left_));
        next_left_ += 1920;
    }
    void plug_kvr(std::string name, uint32_t serial) {
        // Unlike add_monitor, plug is followed by waiting until the simulated message loops are
        // idle, so the display listeners have reacted before the test checks anything.
        machine->displays().plug(named_monitor("KVR", std::move(name), serial, next_left_));
        next_left_ += 1920;
        ASSERT_TRUE(platform::sim::wait_for_message_loops_idle());
    }

    int32_t next_left_ = 1920;
};

// ---- which monitors are Tava monitors ------------------------------------------------------

TEST_F(Discovery, TavaMonitorsAreTheKvrOnesWithATavaName) {
    struct Case {
        const char* vendor;
        const char* name;
        uint32_t serial;
        bool candidate;
    };
    // Only the exact names "Tava Display" and "Tava Kelp" count. Letter case must match, a longer
    // name or "Tava" alone is rejected, and a monitor from another vendor is left out.
    const Case cases[] = {
        {"KVR", "Tava Display", 1, true},   {"KVR", "Tava Kelp", 2, true},
        {"KVR", "Tava Display!", 3, false}, {"KVR", "tava kelp", 4, false},
        {"KVR", "Tava", 5, false},          {"ACR", "Tava Kelp", 6, false},
    };
    std::vector<uint32_t> expected;
    for (const auto& c : cases) {
        machine->displays().add_monitor(named_monitor(c.vendor, c.name, c.serial, next_left_));
        next_left_ += 1920;
        if (c.candidate) {
            expected.push_back(c.serial);
        }
    }
    auto monitors = quorv_monitor::enum_monitors();
    ASSERT_TRUE(monitors);
    for (const auto& m : *monitors) {
        const auto name = m->product_name();
        // The name check alone ignores the vendor, so the ACR "Tava Kelp" passes it. That monitor
        // is dropped only when the candidates are built.
        const bool tava = name == "Tava Display" || name == "Tava Kelp";
        EXPECT_EQ(ddc::is_tava_monitor_name(*m), tava) << name;
    }
    auto candidates = ddc::tava_monitor_candidates(std::move(*monitors));
    EXPECT_EQ(serials(candidates), expected);
    for (const auto& c : candidates) {
        // A candidate built from a listing uses its serial as its alternate serial too.
        EXPECT_EQ(c.as_monitor()->alt_serial, c.as_monitor()->serial);
    }
    // Each candidate carries its own progress object, not a shared one.
    EXPECT_FALSE(candidates[0].progress().same_instance(candidates[1].progress()));
    size_t summaries = 0;
    for (const auto& r : logs.records()) {
        summaries += r.level == Level::Debug && r.target == kDdcTarget;
    }
    // Five of the six monitors are KVR ones. The ACR monitor produces no summary.
    EXPECT_EQ(summaries, 5u) << "one summary for each KVR monitor";
    // Listing leaves no physical monitor handle open.
    EXPECT_EQ(machine->handles().live("physical_monitor"), 0u);
}

// ---- the DDC manager -----------------------------------------------------------------------

TEST_F(Discovery, TheDdcListIsMadeAtCreationAndAgainOnDisplayChanges) {
    add_kvr("Tava Kelp", 10);
    // The manager builds its list when it is created, so a device is offered at once.
    ddc::DdcManager manager;
    auto first = manager.available_device();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->as_monitor()->serial, 10u);
    EXPECT_TRUE(logs.contains(Level::Trace, kDdcManagerTarget, "Checking available DDC devices"));

    // Lets the manager's subscription reach the listener thread before the plug, so the plug's
    // event is seen.
    testing::settle_listener(*clock);
    plug_kvr("Tava Display", 20);
    EXPECT_EQ(serials(manager.candidates().snapshot()), (std::vector<uint32_t>{10, 20}));
    // available_device offers the first entry without removing it, so asking again offers serial
    // 10 again.
    EXPECT_EQ(manager.available_device()->as_monitor()->serial, 10u)
        << "polling never removes an entry";
}

TEST_F(Discovery, EachEventEitherRefreshesTheDdcListOrLeavesIt) {
    add_kvr("Tava Kelp", 10);
    struct Case {
        DisplayEvent event;
        bool refresh;
    };
    // Sleep and Resume leave the list as it is. The three configuration events replace it with a
    // fresh listing.
    for (auto c : {Case{DisplayEvent::Sleep, false}, Case{DisplayEvent::Resume, false},
                   Case{DisplayEvent::MonitorConfigurationChanged, true},
                   Case{DisplayEvent::DeviceConfigurationChanged, true},
                   Case{DisplayEvent::DisplayConfigurationLookup, true}}) {
        SCOPED_TRACE(common::debug_string(c.event));
        // The list starts with a fake entry for serial 99. A refresh shows up as that entry being
        // replaced by serial 10.
        CandidateList list({DeviceCandidate::monitor(99, 99)});
        ddc::DdcManager::on_display_event(list, c.event);
        EXPECT_EQ(serials(list.snapshot()),
                  c.refresh ? std::vector<uint32_t>{10} : std::vector<uint32_t>{99});
    }
}

TEST_F(Discovery, AFailedDdcRefreshKeepsTheList) {
    CandidateList list({DeviceCandidate::monitor(99, 99)});
    // With the dpi_awareness switch cleared, the simulated enumeration fails with
    // EnumerationFailure.
    machine->displays().edit_switches([](auto& s) { s.dpi_awareness.reset(); });
    ddc::DdcManager::on_display_event(list, DisplayEvent::DeviceConfigurationChanged);
    EXPECT_EQ(serials(list.snapshot()), std::vector<uint32_t>{99});
    EXPECT_TRUE(
        any_starts_with(logs.texts(kDdcManagerTarget),
                        "Failed to enumerate monitors after a DeviceConfigurationChanged event: "
                        "EnumerationFailure"));
}

TEST_F(Discovery, AFailedFirstDdcListingIsLoggedAndFilledLater) {
    add_kvr("Tava Kelp", 10);
    // The first listing fails, so the new manager starts with an empty list.
    machine->displays().edit_switches([](auto& s) { s.dpi_awareness.reset(); });
    ddc::DdcManager manager;
    EXPECT_FALSE(manager.available_device());
    size_t errors = 0;
    for (const auto& r : logs.records()) {
        errors += r.level == Level::Error && r.target == kDdcManagerTarget &&
                  r.text.starts_with(
                      "Failed to enumerate monitors for the first list of Tava "
                      "monitors: EnumerationFailure");
    }
    EXPECT_EQ(errors, 1u) << "a failed first listing is logged, not dropped";

    // Restoring the switch lets the next display event rebuild the list with both monitors.
    machine->displays().edit_switches([](auto& s) { s.dpi_awareness = 2; });
    testing::settle_listener(*clock);
    plug_kvr("Tava Display", 20);
    EXPECT_EQ(serials(manager.candidates().snapshot()), (std::vector<uint32_t>{10, 20}));
}

// DeviceManagers holds two display subscriptions, one for each manager. The log is cleared after
// creation, so only the removals made when the managers are dropped are counted.
TEST_F(Discovery, DroppingTheManagersEndsTheirSubscriptions) {
    std::optional<DeviceManagers> managers(std::in_place);
    logs.clear();
    managers.reset();
    size_t removals = 0;
    for (const auto& t : logs.texts("quorv_monitor::windows::enumerator_thread")) {
        removals += t.starts_with("Removing display enumerator callback ");
    }
    EXPECT_EQ(removals, 2u);
}

// ---- the USB-C manager ---------------------------------------------------------------------

class UsbcDiscovery : public Discovery {
protected:
    platform::sim::ScopedHidBus bus;
};

TEST_F(UsbcDiscovery, TheUsbcListIsMadeAtCreationAndAgainOnDeviceChanges) {
    emulator::UsbcTava first_unit;
    const auto first_path = first_unit.plug(platform::sim::HidBus::current(), machine.get());
    usbc::UsbcManager manager;
    auto offered = manager.available_device();
    ASSERT_TRUE(offered && offered->as_hid());
    EXPECT_EQ(offered->as_hid()->device.path, first_path);
    EXPECT_TRUE(logs.contains(Level::Trace, kUsbcManagerTarget, "Checking available USBC devices"));

    emulator::UsbcConfig config;
    config.serial_number = "SECOND";
    emulator::UsbcTava second_unit(config);
    second_unit.plug(platform::sim::HidBus::current(), machine.get());
    testing::settle_listener(*clock);
    // Plugging a monitor that is not a Tava still triggers a new listing, and that listing picks
    // up the second USB-C unit, which was plugged without any event.
    plug_kvr("Not a Tava", 5);  // any device change makes the manager list again
    EXPECT_EQ(manager.candidates().snapshot().size(), 2u);

    CandidateList list;
    // Sleep and Resume leave an empty list empty. The lookup event fills it with both units.
    for (auto event : {DisplayEvent::Sleep, DisplayEvent::Resume}) {
        usbc::UsbcManager::on_display_event(list, event);
        EXPECT_TRUE(list.snapshot().empty());
    }
    usbc::UsbcManager::on_display_event(list, DisplayEvent::DisplayConfigurationLookup);
    EXPECT_EQ(list.snapshot().size(), 2u);
}

TEST_F(UsbcDiscovery, TheUsbcListFollowsAUnitPluggedInAndOutOnItsOwn) {
    usbc::UsbcManager manager;
    EXPECT_FALSE(manager.available_device());
    testing::settle_listener(*clock);  // the subscription reaches the listener

    emulator::UsbcTava unit;
    // Plugging and unplugging the HID unit changes the list without any display event.
    const auto path = unit.plug(platform::sim::HidBus::current(), machine.get());
    testing::settle_listener(*clock);
    auto offered = manager.available_device();
    ASSERT_TRUE(offered && offered->as_hid());
    EXPECT_EQ(offered->as_hid()->device.path, path);

    unit.unplug();
    testing::settle_listener(*clock);
    EXPECT_FALSE(manager.available_device());
}

// A USB-C unit is offered first when both kinds are present. When only one kind is present, that
// kind is offered, and with neither, nothing is.
TEST_F(UsbcDiscovery, AUsbcUnitIsOfferedBeforeADdcOne) {
    struct Case {
        bool usbc;
        bool ddc;
        std::optional<DeviceCandidate::Kind> offered;
    };
    for (auto c :
         {Case{true, true, DeviceCandidate::Kind::Hid},
          Case{false, true, DeviceCandidate::Kind::Monitor},
          Case{true, false, DeviceCandidate::Kind::Hid}, Case{false, false, std::nullopt}}) {
        SCOPED_TRACE(::testing::Message() << c.usbc << c.ddc);
        // A fresh machine and HID bus for each case keep units from earlier cases out.
        platform::sim::ScopedMachine local_machine;
        platform::sim::ScopedHidBus local_bus;
        emulator::UsbcTava usbc_unit;
        if (c.usbc) {
            usbc_unit.plug(platform::sim::HidBus::current(), local_machine.get());
        }
        if (c.ddc) {
            local_machine->displays().add_monitor(named_monitor("KVR", "Tava Kelp", 10, 0));
        }
        logs.clear();
        DeviceManagers managers;
        auto offered = managers.available_device();
        ASSERT_EQ(offered.has_value(), c.offered.has_value());
        if (offered) {
            EXPECT_EQ(offered->kind(), *c.offered);
        }
        // Each manager logs exactly one check at creation, even when the other manager's device is
        // the one offered.
        EXPECT_EQ(logs.texts(kDdcManagerTarget),
                  std::vector<std::string>{"Checking available DDC devices"});
        EXPECT_EQ(logs.texts(kUsbcManagerTarget),
                  std::vector<std::string>{"Checking available USBC devices"});
    }
}

// ---- the opened unit over either transport -----------------------------------------------------

TEST_F(UsbcDiscovery, ADdcUnitIsAnHdmiUnitWhateverItsKind) {
    struct Case {
        uint8_t kind_byte;
        UnitType kind;
        uint8_t image_byte;  // 0 the bootloader, 3 and 0xFF no image
    };
    for (auto c : {Case{2, UnitType::MiniDisplayPort, 0}, Case{0, UnitType::Unknown, 3},
                   Case{7, UnitType::Unknown, 0xFF}}) {
        SCOPED_TRACE(::testing::Message() << int{c.kind_byte} << " / " << int{c.image_byte});
        platform::sim::ScopedMachine local_machine;
        auto config = testing::unit_config();
        // Raw bytes are cast to the enums so that values outside the named ones can be sent.
        config.kind = static_cast<emulator::UnitKind>(c.kind_byte);
        config.running = static_cast<emulator::RunningImage>(c.image_byte);
        emulator::Tava unit(config);
        unit.plug(local_machine.get());
        auto opened = TavaDevice::open(DeviceCandidate::monitor(testing::kUnitSerial, 0));
        ASSERT_TRUE(opened) << opened.error().error.message();
        EXPECT_EQ(opened->kind(), TavaDevice::Kind::Ddc);
        EXPECT_EQ(opened->unit_type(), UnitType::Hdmi);
        EXPECT_EQ(opened->device_info().unit_type, c.kind);
        const auto& v = config.fw_version[0];
        EXPECT_EQ(opened->firmware_version(),
                  (FirmwareVersion{v.major, v.minor, v.revision, v.build, v.git_sha1}))
            << "a DDC unit running no image reports image 1's version";
    }
}

// Over USB-C, Image1 reports fw_version[0] and Image2 reports fw_version[1], with a git hash of 0.
// The bootloader, 3 and 0xFF give CommunicationError instead of a version.
TEST_F(UsbcDiscovery, AUsbcUnitReportsTheVersionOfItsRunningImageOnly) {
    struct Case {
        emulator::RunningImage running;
        std::optional<size_t> selected;
    };
    for (auto c : {Case{emulator::RunningImage::Image1, 0}, Case{emulator::RunningImage::Image2, 1},
                   Case{emulator::RunningImage::Bootloader, std::nullopt},
                   Case{static_cast<emulator::RunningImage>(3), std::nullopt},
                   Case{static_cast<emulator::RunningImage>(0xFF), std::nullopt}}) {
        SCOPED_TRACE(static_cast<int>(c.running));
        logs.clear();
        emulator::UsbcConfig config;
        config.running = c.running;
        emulator::UsbcTava unit(config);
        unit.plug(platform::sim::HidBus::current(), machine.get());
        auto candidates = usbc::enumerate_usbc_devices();
        ASSERT_EQ(candidates.size(), 1u);
        auto opened = TavaDevice::open(candidates[0]);
        ASSERT_TRUE(opened) << opened.error().error.message();
        EXPECT_EQ(opened->kind(), TavaDevice::Kind::Usbc);
        EXPECT_EQ(opened->unit_type(), UnitType::Usbc);
        auto version = opened->firmware_version();
        if (c.selected) {
            const auto& v = config.fw_version[*c.selected];
            ASSERT_TRUE(version);
            EXPECT_EQ(*version, (FirmwareVersion{v.major, v.minor, v.revision, v.build, 0}));
        } else {
            ASSERT_FALSE(version);
            EXPECT_EQ(version.error().kind(), TavaDeviceError::Kind::CommunicationError);
        }
        EXPECT_TRUE(logs.contains(Level::Trace, "tava::device::usbc", "firmware_version"));
        EXPECT_EQ(opened->device_info(), opened->as_usbc()->device_info());
    }
}

// The HID candidate goes stale when its unit is unplugged, and no monitor has serial 7. Either
// failed open returns the same candidate, with the same progress object, together with the error.
TEST_F(UsbcDiscovery, AFailedOpenHandsTheCandidateBack) {
    emulator::UsbcTava unit;
    unit.plug(platform::sim::HidBus::current(), machine.get());
    auto hid = usbc::enumerate_usbc_devices();
    ASSERT_EQ(hid.size(), 1u);
    unit.unplug();
    const DeviceCandidate candidates[] = {hid[0], DeviceCandidate::monitor(7, 8)};
    for (const auto& candidate : candidates) {
        auto opened = TavaDevice::open(candidate);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().candidate.kind(), candidate.kind());
        EXPECT_TRUE(opened.error().candidate.progress().same_instance(candidate.progress()));
        if (candidate.as_monitor()) {
            EXPECT_EQ(opened.error().error.kind(), TavaDeviceError::Kind::LostMonitor);
            EXPECT_EQ(opened.error().candidate.as_monitor()->alt_serial, 8u);
        } else {
            EXPECT_EQ(opened.error().error.kind(), TavaDeviceError::Kind::UsbcError);
            EXPECT_EQ(opened.error().candidate.as_hid()->device, candidate.as_hid()->device);
        }
    }
}

// ---- the search for the Tava's monitor -----------------------------------------------------

TEST_F(Discovery, TheSearchTakesTheFirstKvrMonitorOrTheOneWithTheSerial) {
    // Without a serial, the search takes the first KVR monitor. With a serial, it takes the
    // monitor with that serial, whatever its name.
    add_kvr("Tava Kelp", 10);
    add_kvr("Someone Else", 20);
    struct Case {
        std::optional<uint32_t> serial;
        std::optional<uint32_t> found;
        testing::Ms ends_at;  // listings at 0, 0.5, 1.0, ... s; the time-out is 2 s
    };
    for (auto c :
         {Case{std::nullopt, 10, 0ms}, Case{20, 20, 0ms}, Case{30, std::nullopt, 2500ms}}) {
        SCOPED_TRACE(c.serial.value_or(0));
        const auto start = elapsed();
        auto found = find_tava_monitor(c.serial, 2s);
        EXPECT_EQ(elapsed() - start, c.ends_at);
        if (c.found) {
            ASSERT_TRUE(found) << found.error().message();
            EXPECT_EQ((*found)->vendor_info().serial, *c.found);
        } else {
            ASSERT_FALSE(found);
            EXPECT_EQ(found.error().message(), "Search timeout, no Tava detected");
        }
    }
    EXPECT_EQ(machine->handles().live("physical_monitor"), 0u) << "the others are released";
}

TEST_F(Discovery, ASearchWithoutTimeLooksOnceMore) {
    // The listing itself takes no virtual time here, so the elapsed time is
    // not yet above a zero time-out after the first listing: one pause and
    // one more listing follow.
    const auto start = elapsed();
    auto found = find_tava_monitor(std::nullopt, 0s);
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().message(), "Search timeout, no Tava detected");
    EXPECT_LE(elapsed() - start, 500ms);
}

TEST_F(Discovery, AFailedListingCountsAsAnEmptyOne) {
    add_kvr("Tava Kelp", 10);
    machine->displays().edit_switches([](auto& s) { s.dpi_awareness.reset(); });
    auto m = machine.get();
    // Enumeration works again from 1.2 s. The failed listings at 0, 0.5 and 1.0 s count as empty,
    // and the listing at 1.5 s finds the monitor.
    emulator::schedule_at(common::now() + 1200ms, [m] {
        m->displays().edit_switches([](auto& s) { s.dpi_awareness = 2; });
    });
    const auto start = elapsed();
    auto found = find_tava_monitor(std::nullopt, 2s);
    ASSERT_TRUE(found) << found.error().message();
    EXPECT_EQ(elapsed() - start, 1500ms);
    size_t warnings = 0;
    for (const auto& t : logs.texts("tava::device")) {
        warnings += t.starts_with("Failed to list monitors while searching for the Tava: ");
    }
    EXPECT_EQ(warnings, 3u) << "at 0, 0.5 and 1 s";
}

}  // namespace
}  // namespace tava::device
