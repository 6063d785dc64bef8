// The DDC Tava from discovery to the new firmware running, and the ways the
// unit and the machine can get in the way.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "e2e_rig.hpp"
#include "emulator/usbc.hpp"
#include "quorv_monitor/windows/ccd.hpp"
#include "tava/device/ddc/mod.hpp"
#include "tava/device/managers.hpp"
#include "tava/device/tava_device.hpp"
#include "test_support/expected.hpp"

namespace e2e {
namespace {

using tava::device::ActiveImage;
using tava::device::DeviceCandidate;
using tava::device::DeviceManagers;
using tava::device::FirmwareVersion;
using tava::device::ProgressCallback;
using tava::device::TavaDevice;
using tava::device::TavaDeviceError;
using tava::device::ddc::DdcDevice;

// Log target that the DDC device code's warnings and errors are filtered on. Both count_starting
// and the scan of log records compare against it exactly.
constexpr std::string_view kDdcTarget = "tava::device::ddc";

/// The first candidate the managers offer, opened.
TavaDevice open_offered(DeviceManagers& managers) {
    // Takes only the first candidate the managers offer. When none is offered it throws
    // UnwrapFailure, so the calling test fails instead of dereferencing an empty result.
    auto candidate = managers.available_device();
    if (!candidate) {
        throw test_support::UnwrapFailure("no candidate was offered");
    }
    // unwrap turns a failed open into a test failure carrying this context text.
    return test_support::unwrap(TavaDevice::open(*candidate), "opening the offered unit");
}

TEST_F(Flow, FindOpenUpdateResetAndRunTheNewFirmware) {
    emulator::Tava unit(hdmi_unit());
    unit.plug(machine.get());
    DeviceManagers managers;
    // Lets the listener act on the plug before the managers are asked for a candidate.
    settle_listener();

    auto listed = managers.available_device();
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->kind(), DeviceCandidate::Kind::Monitor);
    // listed stays untouched so its progress can be compared with the list made after the reset at
    // the end.
    auto candidate = listed;
    std::vector<float> progress;
    // The callback locks before pushing, so reports stay serialised whichever thread sends them.
    std::mutex mutex;
    candidate->set_progress(ProgressCallback([&](float p) {
        std::lock_guard g(mutex);
        progress.push_back(p);
    }));
    auto opened = TavaDevice::open(*candidate);
    ASSERT_TRUE(opened) << opened.error().error.message();
    EXPECT_EQ(opened->device_info().silicon_id, unit.config().silicon_id);
    EXPECT_EQ(opened->device_info().active_image, ActiveImage::Image1);
    EXPECT_EQ(opened->firmware_version(), (FirmwareVersion{1, 4, 1, 100, 0x1a2b3c4d}));

    auto* ddc = opened->as_ddc();
    ASSERT_NE(ddc, nullptr);
    ASSERT_TRUE(ddc->firmware_update(firmware_file({1, 5, 0, 7})));
    ASSERT_EQ(progress.size(), 480u);
    // The last report must be exactly 100.0, so the update has to finish at the full value.
    EXPECT_EQ(progress.back(), 100.0F);
    // Writing does not switch images: the new image runs only after the reset below.
    EXPECT_EQ(unit.running_image(), emulator::RunningImage::Image1) << "runs the old image";

    // sw_reset consumes the DdcDevice, so ddc and opened must not be used after this line; the
    // reacquired device is wrapped again on the next line.
    auto reset = std::move(*ddc).sw_reset();
    ASSERT_TRUE(reset) << reset.error().message();
    TavaDevice updated(std::move(*reset));
    EXPECT_EQ(updated.device_info().active_image, ActiveImage::Image2);
    EXPECT_EQ(updated.firmware_version(), (FirmwareVersion{1, 5, 0, 7, 0}));
    EXPECT_EQ(unit.resets(), 1u);
    // One "Try " warning is logged for each failed try. With 1 s before the first try and 1 s
    // between tries, tries 0 and 1 at about 1 s and 2 s miss a unit that is back at 2.5 s, and try
    // 2 finds it.
    EXPECT_EQ(count_starting(Level::Warn, kDdcTarget, "Try "), 2u) << "back after 2.5 s";

    // The listener makes the DDC list again when the unit's monitor leaves
    // and comes back (the machine announces both).
    settle_listener();
    auto offered = managers.available_device();
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->as_monitor()->serial, kSerial);
    // A differing progress instance shows that the candidate came from a fresh list, not the one
    // read before the update.
    EXPECT_FALSE(offered->progress().same_instance(listed->progress())) << "a new list";
    // Exactly one physical_monitor handle stays live, and it belongs to the updated device.
    EXPECT_EQ(machine->handles().live("physical_monitor"), 1u) << "only the open device's";
}

TEST_F(Flow, AnUnplugDuringTheWriteLeavesTheRunningImageIntact) {
    emulator::Tava unit(hdmi_unit());
    unit.plug(machine.get());
    DeviceManagers managers;
    auto device = open_offered(managers);
    const auto before = unit.flash();
    // At 35 per page, 35 * 100 = 3500 is the start of page 100, so 3510 falls ten into it.
    unit.unplug_after(35 * 100 + 10);  // inside page 100 of 479

    auto r = device.as_ddc()->firmware_update(firmware_file({1, 5, 0, 7}));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), TavaDeviceError::Kind::CommunicationError);
    const auto after = unit.flash();
    // Compares the first 512 * 64 = 32768 bytes of flash from before and after the failed write.
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 512 * 64, after.begin()))
        << "boot area and image 1 untouched";
    EXPECT_EQ(unit.running_image(), emulator::RunningImage::Image1);
    // fw_version(0) still reports the version the unit started with.
    EXPECT_EQ(unit.fw_version(0), (emulator::Version{1, 4, 1, 100, 0x1a2b3c4d}));
}

/// Plugs in another unit with the unit's serial and another Tava id.
void plug_other_unit(const std::shared_ptr<platform::sim::Machine>& machine,
                     std::unique_ptr<emulator::Tava>& other) {
    // Starts from the same config, so the serial matches. Only tava_id and the desktop rectangle,
    // which starts at x 3840, differ.
    auto config = hdmi_unit();
    config.tava_id = 0x7777;
    config.monitor.desktop = {3840, 0, 5760, 1080};
    other = std::make_unique<emulator::Tava>(config);
    // other is an out-parameter, so the second emulator stays alive in the caller for the rest of
    // the loop iteration.
    other->plug(machine);
}

TEST_F(Flow, AResetThatNeverGivesTheUnitBackEndsAfter30TriesEachNamingItsFault) {
    // Each try's warning names what that try met: no monitor with the
    // serial, the unit back but not answering (whatever else answers), or
    // only another unit answering to the serial.
    using Machine = std::shared_ptr<platform::sim::Machine>;
    struct Case {
        const char* name;
        void (*arrange)(emulator::Tava& unit, const Machine& machine,
                        std::unique_ptr<emulator::Tava>& other);
        // Tries with an index below away_tries expect the away fault; every later try expects
        // back.
        size_t away_tries;  // the first tries, while the unit is away (2.5 s)
        std::string away;   // their fault
        std::string back;   // the fault of the later tries
    };
    const Case cases[] = {
        {"the unit never comes back",
         [](emulator::Tava& unit, const Machine&, std::unique_ptr<emulator::Tava>&) {
             unit.return_after_reset(std::nullopt);
         },
         30, "LostMonitor", "LostMonitor"},
        {"the unit comes back without answering its identity read",
         [](emulator::Tava& unit, const Machine&, std::unique_ptr<emulator::Tava>&) {
             unit.corrupt_read_checksum();
         },
         2, "LostMonitor", "PacketError"},
        {"another unit answers to the serial, the unit never comes back",
         [](emulator::Tava& unit, const Machine& machine, std::unique_ptr<emulator::Tava>& other) {
             plug_other_unit(machine, other);
             unit.return_after_reset(std::nullopt);
         },
         30, "CommunicationError", "CommunicationError"},
        {"another unit answers to the serial, the unit comes back without answering",
         [](emulator::Tava& unit, const Machine& machine, std::unique_ptr<emulator::Tava>& other) {
             plug_other_unit(machine, other);
             unit.corrupt_read_checksum();
         },
         // Reading the other unit's identity takes the tries long enough
         // for the unit to be back at the second.
         1, "CommunicationError", "PacketError"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the logs makes the warning scan below count only this case's records.
        logs.clear();
        emulator::Tava unit(hdmi_unit());
        unit.plug(machine.get());
        // Opens the DdcDevice directly from a monitor candidate, without going through the
        // managers.
        auto device = test_support::unwrap(
            DdcDevice::open(DeviceCandidate::Monitor{ProgressCallback(), kSerial, kSerial}),
            "open the unit");
        std::unique_ptr<emulator::Tava> other;
        // Arranged after the open, so the open sees a normal unit and only the reset meets the
        // fault.
        c.arrange(unit, machine.get(), other);
        const auto start = elapsed();

        auto r = std::move(device).sw_reset();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind(), TavaDeviceError::Kind::CommunicationError);
        // 30 s is 1 s before try 0 plus 29 one-second gaps up to try 29.
        EXPECT_GE(elapsed() - start, 30s) << "1 s before the first try, 1 s between tries";
        std::vector<std::string> tries;
        for (const auto& record : logs.records()) {
            if (record.level == Level::Warn && record.target == kDdcTarget &&
                record.text.starts_with("Try ")) {
                tries.push_back(record.text);
            }
        }
        ASSERT_EQ(tries.size(), 30u);
        // Tries are numbered from 0. For the second case, with away_tries 2, tries 0 and 1 expect
        // LostMonitor and tries 2 to 29 expect PacketError.
        for (size_t i = 0; i < tries.size(); ++i) {
            EXPECT_TRUE(
                tries[i].starts_with(fmt::format("Try {}: Timeout waiting for device reset: {}", i,
                                                 i < c.away_tries ? c.away : c.back)))
                << tries[i];
        }
        EXPECT_TRUE(logs.contains(Level::Error, kDdcTarget,
                                  "Max retries exceeded, unable to re-acquire Tava with serials: "
                                  "12648430, 1432778632"));
        // After a failed reset, no physical_monitor handle is left open.
        EXPECT_EQ(machine->handles().live("physical_monitor"), 0u);
    }
}

TEST_F(Flow, AResetThatComesBackLateIsFoundUntilTheLastTry) {
    struct Case {
        Ms return_delay;
        bool found;
    };
    // Tries run at about 1, 2, ... 30 s. With a 29.5 s return, try 29 at 30 s finds the unit after
    // 29 failed tries. With 30.5 s, all 30 tries fail.
    for (auto c : {Case{29500ms, true}, Case{30500ms, false}}) {
        SCOPED_TRACE(c.return_delay.count());
        logs.clear();
        emulator::Tava unit(hdmi_unit());
        unit.plug(machine.get());
        auto device =
            DdcDevice::open(DeviceCandidate::Monitor{ProgressCallback(), kSerial, kSerial});
        ASSERT_TRUE(device);
        unit.return_after_reset(c.return_delay);
        auto r = std::move(*device).sw_reset();
        EXPECT_EQ(r.has_value(), c.found);
        EXPECT_EQ(count_starting(Level::Warn, kDdcTarget, "Try "), c.found ? 29u : 30u);
    }
}

TEST_F(Flow, ACloneDesktopIsExtendedOnEveryTry) {
    namespace ccd = quorv_monitor::windows::ccd;
    struct Case {
        const char* name;
        bool refuse;  // the machine refuses every configuration: the clone stays
        Ms return_delay;
    };
    for (auto c : {Case{"extend works", false, 2500ms}, Case{"extend refused", true, 8000ms}}) {
        SCOPED_TRACE(c.name);
        platform::sim::ScopedMachine cloned;
        platform::sim::cloned_desktop(*cloned);
        // A nonzero set_config_error makes every configuration call fail, so the clone cannot be
        // undone.
        cloned->displays().edit_switches([&](auto& s) { s.set_config_error = c.refuse ? 31 : 0; });
        logs.clear();
        auto config = hdmi_unit();
        config.return_delay = c.return_delay;
        emulator::Tava unit(config);
        unit.plug(cloned.get());
        auto device =
            DdcDevice::open(DeviceCandidate::Monitor{ProgressCallback(), kSerial, kSerial});
        ASSERT_TRUE(device);

        auto r = std::move(*device).sw_reset();
        ASSERT_TRUE(r) << r.error().message();
        // A successful try logs no warning, so the number of tries is the warning count plus one.
        const size_t tries = count_starting(Level::Warn, kDdcTarget, "Try ") + 1;
        const auto calls = cloned->displays().set_config_calls();
        // Counts the set_config calls whose argument equals 0x184; the test treats these as extend
        // attempts.
        const auto extends = std::count(calls.begin(), calls.end(), 0x184u);
        auto now = ccd::load_display_configuration(ccd::QueryType::DatabaseCurrent);
        ASSERT_TRUE(now);
        if (c.refuse) {
            EXPECT_TRUE(now->is_cloned());
            // With the refusal the desktop stays cloned, so an extend is attempted before each
            // try, including the successful one. The 8 s return delay forces at least two tries.
            EXPECT_EQ(static_cast<size_t>(extends), tries) << "once before every try";
            EXPECT_GE(tries, 2u);
        } else {
            EXPECT_FALSE(now->is_cloned());
            // Once one extend succeeds, later tries find the desktop already extended and call
            // nothing more.
            EXPECT_EQ(extends, 1) << "only while the desktop was cloned";
        }
    }
}

TEST_F(Flow, TwoTavaMonitorsWithOneSerialOpenTheLaterOne) {
    emulator::Tava first(hdmi_unit());
    first.plug(machine.get());
    auto config = hdmi_unit();
    config.tava_id = 0xFEEDFACE12345678ull;
    config.monitor.desktop = {3840, 0, 5760, 1080};
    emulator::Tava second(config);
    second.plug(machine.get());

    DeviceManagers managers;
    auto offered = managers.available_device();
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->as_monitor()->serial, kSerial);
    auto device = TavaDevice::open(*offered);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->device_info().tava_id, config.tava_id);
    // alt_serial is the low 32 bits of tava_id: 0xFEEDFACE12345678 gives 0x12345678.
    EXPECT_EQ(device->as_ddc()->alt_serial(), 0x12345678u);
    // An empty trace shows the first unit was never talked to.
    EXPECT_TRUE(first.trace().empty());
}

TEST_F(Flow, ASerialSetThroughTheScreenSettingsFindsTheUnitAgain) {
    emulator::Tava unit(hdmi_unit());
    unit.plug(machine.get());
    DeviceManagers managers;
    settle_listener();
    auto device = open_offered(managers);
    auto* ddc = device.as_ddc();
    ASSERT_TRUE(ddc->set_simple_screen({600, 340, 1920, 1080, 60}, 0x5EED5EED, 0x0B01));
    // The device's serial reflects the new value as soon as set_simple_screen returns.
    EXPECT_EQ(ddc->serial(), 0x5EED5EEDu);

    // set_display consumes the DdcDevice and returns a device reacquired through the monitor that
    // now presents the new serial.
    auto again = std::move(*ddc).set_display(tava::device::DisplayMode::Reattach);
    ASSERT_TRUE(again) << again.error().message();
    const auto presented = again->monitor().vendor_info();
    EXPECT_EQ(presented.serial, 0x5EED5EEDu);
    EXPECT_EQ(presented.product_id, 0x0B01);
    EXPECT_EQ(again->monitor().product_name(), "Tava Display");
    // Changing the presented serial leaves the alt serial untouched.
    EXPECT_EQ(again->alt_serial(), kAltSerial);

    settle_listener();
    auto offered = managers.available_device();
    ASSERT_TRUE(offered);
    // Found by the serial set through the screen settings, not by kSerial.
    EXPECT_EQ(offered->as_monitor()->serial, 0x5EED5EEDu) << "the listener listed it again";
}

TEST_F(Flow, AUsbcUnitIsTakenBeforeADdcOne) {
    emulator::Tava ddc_unit(hdmi_unit());
    ddc_unit.plug(machine.get());
    emulator::UsbcTava usbc_unit;
    usbc_unit.plug(platform::sim::HidBus::current(), machine.get());

    DeviceManagers managers;
    auto device = open_offered(managers);
    // With both units plugged, the USB-C unit is the one offered first and opened.
    EXPECT_EQ(device.kind(), TavaDevice::Kind::Usbc);
    EXPECT_EQ(device.unit_type(), tava::device::UnitType::Usbc);
    // The USB-C unit reports 0 in the last version field, where the DDC unit reports 0x1a2b3c4d.
    EXPECT_EQ(device.firmware_version(), (FirmwareVersion{1, 4, 1, 100, 0}));
    EXPECT_TRUE(ddc_unit.trace().empty()) << "the DDC unit is not opened";
}

}  // namespace
}  // namespace e2e
