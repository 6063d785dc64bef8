// The DDC device against the emulated HDMI Tava: opening by serial, the
// identity and firmware version, display modes, screen settings, factory
// slots and the reset write.

#include <gtest/gtest.h>

#include <algorithm>

#include "common/debug.hpp"
#include "ddc_device/rig.hpp"
#include "tava/device/ddc/mod.hpp"
#include "test_support/expected.hpp"

namespace tava::device::ddc {
namespace {

using namespace std::chrono_literals;
using testing::kUnitAltSerial;
using testing::kUnitSerial;
using testing::Level;
using testing::monitor_candidate;
using testing::writes_to;

// Drives DdcDevice against emulated Tava units on a simulated machine and checks each result three
// ways: the values the device returns, the VCP writes and traffic the emulator records, and the
// log records under this target. Tests on DdcOpen and DdcOperations use the fixture's unit,
// machine and logs, while DdcUnits plugs its own configured unit per case. set_display and
// sw_reset can make the monitor leave, so they consume the device and hand back a re-found one;
// every other operation works on a device that stays open. Faults are injected before the call
// under test and cleared right after it.
constexpr std::string_view kTarget = "tava::device::ddc";

// Used where opening is not what the test checks; it opens the default candidate and unwraps the
// result, so a failed open ends the test with the given context.
DdcDevice open_unit() {
    return test_support::unwrap(DdcDevice::open(monitor_candidate()), "opening the unit");
}

// ---- opening -------------------------------------------------------------------------

class DdcOpen : public testing::UnitTest {};

// Opening with the default candidate reads the identity from the unit, but the serial comes from
// the candidate, and the progress callback is kept as the same instance rather than a copy.
TEST_F(DdcOpen, ReadsTheIdentityAndKeepsTheCandidatesSerialAndCallback) {
    auto candidate = monitor_candidate();
    auto progress = candidate.progress;
    auto opened = DdcDevice::open(candidate);
    ASSERT_TRUE(opened) << opened.error().error.message();
    const auto& info = opened->device_info();
    EXPECT_EQ(info.tava_id, unit.config().tava_id);
    EXPECT_EQ(info.silicon_id, unit.config().silicon_id);
    EXPECT_EQ(info.unit_type, UnitType::Hdmi);
    EXPECT_EQ(info.active_image, ActiveImage::Image1);
    EXPECT_EQ(opened->serial(), kUnitSerial);
    EXPECT_EQ(opened->alt_serial(), kUnitAltSerial) << "low 32 bits of the Tava id";
    EXPECT_TRUE(opened->progress().same_instance(progress));
    // The log line prints the serial and the alt serial side by side, so both must equal the
    // unit's values here.
    EXPECT_TRUE(logs.contains(Level::Info, kTarget, "Tava device serial: 12648430 || 12648430"));
    // The monitor the device holds is the one whose vendor info carries the unit's serial.
    EXPECT_EQ(opened->monitor().vendor_info().serial, kUnitSerial);
}

// Either the candidate's serial or its alt serial may match the monitor; only when neither matches
// is the open refused, and then the untouched candidate comes back inside the error.
TEST_F(DdcOpen, FindsTheMonitorByEitherSerialOrHandsTheCandidateBack) {
    struct Case {
        uint32_t serial;
        uint32_t alt_serial;
        bool found;
    };
    // The values 7 and 8 match nothing; the three cases are a match on serial, a match on alt
    // serial, and no match at all.
    for (auto c : {Case{kUnitSerial, 7, true}, Case{7, kUnitSerial, true}, Case{7, 8, false}}) {
        SCOPED_TRACE(::testing::Message() << c.serial << " / " << c.alt_serial);
        logs.clear();
        auto candidate = monitor_candidate(c.serial, c.alt_serial);
        auto progress = candidate.progress;
        auto opened = DdcDevice::open(candidate);
        ASSERT_EQ(opened.has_value(), c.found);
        if (c.found) {
            // In the alt serial case this is 7, so the device reports the candidate's serial even
            // though the monitor's serial differs.
            EXPECT_EQ(opened->serial(), c.serial) << "the candidate's serial is kept";
            continue;
        }
        EXPECT_EQ(opened.error().error.kind(), TavaDeviceError::Kind::LostMonitor);
        EXPECT_EQ(opened.error().candidate.serial, c.serial);
        EXPECT_EQ(opened.error().candidate.alt_serial, c.alt_serial);
        EXPECT_TRUE(opened.error().candidate.progress.same_instance(progress));
        EXPECT_TRUE(logs.contains(Level::Warn, kTarget,
                                  "Lost monitor reference while attempting to open device"));
    }
    // Devices opened in the found cases go out of scope at the end of each pass, so no physical
    // monitor handle may outlive the loop.
    EXPECT_EQ(machine->handles().live("physical_monitor"), 0u) << "every monitor released";
}

// A second unit with the same serial is placed right of the first at x 3840; opening must choose
// it, and its alt serial is the low 32 bits of its id.
TEST_F(DdcOpen, TwoTavaMonitorsWithOneSerialOpenTheLaterOne) {
    auto config = testing::unit_config();
    config.tava_id = 0xABCD0001;
    config.monitor.desktop = {3840, 0, 5760, 1080};
    emulator::Tava second(config);
    second.plug(machine.get());

    auto device = open_unit();
    EXPECT_EQ(device.alt_serial(), 0xABCD0001u);
    // The first unit has no traffic at all, not even reads, so the search never reached the point
    // of speaking to it.
    EXPECT_TRUE(writes_to(unit, 0xE1).empty());
    EXPECT_TRUE(unit.trace().empty()) << "the earlier unit is not spoken to";
}

TEST_F(DdcOpen, AFailedListingLosesTheMonitor) {
    // With the DPI-awareness switch removed, monitor enumeration fails; open reports that as a
    // lost monitor and logs the enumeration error.
    machine->displays().edit_switches([](auto& s) { s.dpi_awareness.reset(); });
    auto opened = DdcDevice::open(monitor_candidate());
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().error.kind(), TavaDeviceError::Kind::LostMonitor);
    auto errors = logs.texts(kTarget);
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const std::string& t) {
        return t.starts_with("Error enumerating quorv monitors: EnumerationFailure");
    }));
}

// fail_access makes the numbered access to the unit fail. A probe failure maps to ProbeError, and
// a failure while reading the identity packet maps to PacketError.
TEST_F(DdcOpen, ProbeAndIdentityFailuresHandTheCandidateBack) {
    struct Case {
        const char* name;
        size_t failing_access;  // 1: the probe, 2: the length word, 3: the first data word
        std::optional<TavaDeviceError::Kind> error;
    };
    for (auto c : {Case{"probe", 1, TavaDeviceError::Kind::ProbeError},
                   // The unit then answers the checksum read with its length word.
                   Case{"length word", 2, TavaDeviceError::Kind::PacketError},
                   Case{"data word", 3, TavaDeviceError::Kind::PacketError}}) {
        SCOPED_TRACE(c.name);
        logs.clear();
        unit.fail_access(c.failing_access, platform::kErrorGraphicsI2cErrorReceivingData);
        auto opened = DdcDevice::open(monitor_candidate());
        // Faults are cleared before the assertions, so a failing case cannot leave a fault behind
        // for the next one.
        unit.clear_faults();
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().error.kind(), *c.error);
        EXPECT_EQ(opened.error().candidate.serial, kUnitSerial);
        // The error's own message is what gets logged at Error level.
        EXPECT_TRUE(logs.contains(Level::Error, kTarget, opened.error().error.message()));
    }
    EXPECT_EQ(machine->handles().live("physical_monitor"), 0u);
}

// Fixture with a machine but no unit, so each test plugs a unit built from its own config.
class DdcUnits : public testing::MachineTest {};

// A probe answer of zero fails the value check, yet opening still succeeds; the warning is logged
// under the tavavcp sub-target.
TEST_F(DdcUnits, AWrongProbeAnswerIsOnlyAWarning) {
    auto config = testing::unit_config();
    config.probe_answer = 0x0000;
    emulator::Tava unit(config);
    unit.plug(machine.get());
    auto opened = DdcDevice::open(monitor_candidate());
    ASSERT_TRUE(opened);
    EXPECT_TRUE(
        logs.contains(Level::Warn, "tava::device::ddc::tavavcp", "Probe failed value check."));
}

// Only Image2 selects the second firmware version entry; Image1, the bootloader and the byte
// values 3 and 0xFF all select entry 0.
TEST_F(DdcUnits, FirmwareVersionIsThatOfTheRunningImage) {
    struct Case {
        emulator::RunningImage running;
        size_t selected;
    };
    // Image bytes 3 and 0xFF are no image at all: the first image's version.
    for (auto c : {Case{emulator::RunningImage::Image1, 0}, Case{emulator::RunningImage::Image2, 1},
                   Case{emulator::RunningImage::Bootloader, 0},
                   Case{static_cast<emulator::RunningImage>(3), 0},
                   Case{static_cast<emulator::RunningImage>(0xFF), 0}}) {
        SCOPED_TRACE(static_cast<int>(c.running));
        logs.clear();
        auto config = testing::unit_config();
        config.running = c.running;
        emulator::Tava unit(config);
        unit.plug(machine.get());
        auto device = open_unit();
        const auto& v = config.fw_version[c.selected];
        EXPECT_EQ(device.firmware_version(),
                  (FirmwareVersion{v.major, v.minor, v.revision, v.build, v.git_sha1}));
        EXPECT_TRUE(logs.contains(Level::Trace, kTarget, fmt::format("fw_select: {}", c.selected)));
        // With the trace cleared, a second firmware_version call must cause no traffic, which
        // shows the version is read once at open and then held.
        unit.clear_trace();
        (void)device.firmware_version();
        EXPECT_TRUE(unit.trace().empty()) << "no device traffic";
    }
}

// ---- display mode --------------------------------------------------------------------

class DdcOperations : public testing::UnitTest {};

// The written value differs only in its high byte per mode: 0x00 for Disable, 0x01 for Enable and
// 0x02 for Reattach, each with low byte 0x64. Only Reattach takes the monitor away, so it alone
// logs failed tries.
TEST_F(DdcOperations, DisplayModeIsWrittenAndTheUnitFoundAgain) {
    struct Case {
        DisplayMode mode;
        uint32_t value;
        size_t failed_tries;  // a re-attached monitor is away for 2.5 s
    };
    for (auto c : {Case{DisplayMode::Disable, 0x0064, 0}, Case{DisplayMode::Enable, 0x0164, 0},
                   Case{DisplayMode::Reattach, 0x0264, 2}}) {
        SCOPED_TRACE(common::debug_string(c.mode));
        logs.clear();
        auto device = open_unit();
        unit.clear_trace();
        auto again = std::move(device).set_display(c.mode);
        ASSERT_TRUE(again) << again.error().message();
        EXPECT_EQ(writes_to(unit, 0xE2), std::vector<uint32_t>{c.value});
        EXPECT_EQ(again->serial(), kUnitSerial);
        size_t warnings = 0;
        // Every record at Warn level starting with "Try " counts, whatever its target.
        for (const auto& r : logs.records()) {
            warnings += r.level == Level::Warn && r.text.starts_with("Try ");
        }
        EXPECT_EQ(warnings, c.failed_tries);
        if (c.failed_tries > 0) {
            EXPECT_TRUE(logs.contains(Level::Warn, kTarget,
                                      "Try 1: Timeout waiting for device reset: LostMonitor"));
        }
    }
}

// When the display mode write is refused, the device is dropped with its monitor handle released,
// and no time passes because there is no wait for the unit to return.
TEST_F(DdcOperations, ARefusedDisplayModeReleasesTheDevice) {
    auto device = open_unit();
    unit.refuse_write(0xE2);
    const auto before = elapsed();
    auto again = std::move(device).set_display(DisplayMode::Reattach);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind(), TavaDeviceError::Kind::CommunicationError);
    EXPECT_EQ(machine->handles().live("physical_monitor"), 0u);
    EXPECT_EQ(elapsed(), before) << "no re-acquisition";
}

// ---- screen settings ------------------------------------------------------------------

TEST_F(DdcOperations, ScreenSettingsAreStagedInTheUnit) {
    // The serial 0x01020304 goes to VCP 0xEB as its two 16-bit halves 0x0102 and 0x0304, after a
    // leading 4 and before a trailing word; the device then reports it as its serial.
    auto device = open_unit();
    SimpleScreen screen{600, 340, 1920, 1080, 60};
    ASSERT_TRUE(device.set_simple_screen(screen, 0x01020304, 0x0A0B));
    auto staged = unit.staged();
    EXPECT_EQ(staged.screen, (emulator::Screen{600, 340, 1920, 1080, 60}));
    EXPECT_EQ(staged.serial, std::optional<uint32_t>(0x01020304));
    EXPECT_EQ(staged.name, std::optional<std::string>("Tava Display"));
    EXPECT_EQ(staged.product_id, std::optional<uint32_t>(0x0A0B));
    EXPECT_EQ(device.serial(), 0x01020304u);
    EXPECT_EQ(writes_to(unit, 0xEB), (std::vector<uint32_t>{4, 0x0102, 0x0304, 0x046A}));
    // The staged name "Tava Display" is 12 characters, which is the traced length.
    EXPECT_TRUE(logs.contains(Level::Trace, kTarget, "name.len(): 12"));
}

// A serial of 0 means no serial is written: the other settings still produce traffic, nothing goes
// to 0xEB and the old serial stays, while a product id of 0 is still sent.
TEST_F(DdcOperations, ScreenSettingsWithoutSerialKeepTheSerial) {
    auto device = open_unit();
    ASSERT_TRUE(device.set_simple_screen(SimpleScreen{1, 2, 3, 4, 5}, 0, 0));
    EXPECT_TRUE(unit.trace().size() > 0);
    EXPECT_TRUE(writes_to(unit, 0xEB).empty());
    EXPECT_EQ(device.serial(), kUnitSerial);
    EXPECT_EQ(unit.staged().serial, std::nullopt);
    EXPECT_EQ(unit.staged().product_id, std::optional<uint32_t>(0)) << "a product id of 0 is sent";
}

// The device takes over a new serial only after the unit accepts it, and a refused serial write
// stops the operation before its 0xEF write.
TEST_F(DdcOperations, ASerialTheUnitRefusedIsNotTakenOver) {
    auto device = open_unit();
    unit.refuse_write(0xEB);
    auto r = device.set_simple_screen(SimpleScreen{1, 2, 3, 4, 5}, 0x01020304, 9);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), TavaDeviceError::Kind::CommunicationError);
    EXPECT_EQ(device.serial(), kUnitSerial) << "the unit still presents its old serial";
    EXPECT_TRUE(writes_to(unit, 0xEF).empty()) << "the operation ends at the failed step";
}

// ---- factory slots ------------------------------------------------------------------------

TEST_F(DdcOperations, FactorySlotRecordsRoundTrip) {
    struct Case {
        size_t length;
        std::optional<TavaDeviceError::Kind> read_error;
    };
    // One device serves all three cases, and the trace is cleared at the end of each pass so each
    // case's last write can be checked.
    auto device = open_unit();
    for (auto c : {Case{61, std::nullopt}, Case{5, std::nullopt},
                   Case{0, TavaDeviceError::Kind::DataInvalid}}) {
        SCOPED_TRACE(c.length);
        std::vector<uint8_t> payload(c.length);
        for (size_t i = 0; i < c.length; ++i) {
            payload[i] = static_cast<uint8_t>(0xA0 + i);
        }
        const auto start = elapsed();
        ASSERT_TRUE(device.set_factory_slot(FactorySlot::Receipt, payload));
        auto trace = unit.trace();
        ASSERT_FALSE(trace.empty());
        // The record's final write is to 0xEA, and the device then waits 400 ms after it before
        // returning.
        EXPECT_EQ(trace.back().code, 0xEA);
        EXPECT_EQ(elapsed() - std::chrono::duration_cast<testing::Ms>(trace.back().time), 400ms)
            << "the unit is given 400 ms to store the record";
        (void)start;

        // The stored record is a length byte, an opening 0xFF, the payload and a closing 0xFF, and
        // the length byte counts all of them. For a 5-byte payload that gives 8 followed by 0xFF,
        // the 5 bytes and 0xFF, 8 bytes in all; for 61 bytes it gives 64.
        std::vector<uint8_t> record{static_cast<uint8_t>(c.length + 3), 0xFF};
        record.insert(record.end(), payload.begin(), payload.end());
        record.push_back(0xFF);
        auto stored = unit.slot_record(3);
        // The emulator's record can be longer than what was written, so only the prefix is
        // compared.
        ASSERT_GE(stored.size(), record.size());
        EXPECT_EQ(std::vector<uint8_t>(stored.begin(), stored.begin() + record.size()), record);

        // An empty payload is stored as {3, 0xFF, 0xFF}, but reading it back is refused as invalid
        // data.
        auto read = device.factory_slot(FactorySlot::Receipt);
        if (c.read_error) {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().kind(), *c.read_error);
        } else {
            ASSERT_TRUE(read) << read.error().message();
            EXPECT_EQ(*read, payload);
        }
        unit.clear_trace();
    }
}

// 61 payload bytes plus the 3 framing bytes is the most a record holds, so 62 fails the size check
// before any access to the unit.
TEST_F(DdcOperations, APayloadAbove61BytesIsRefusedBeforeAnyTraffic) {
    auto device = open_unit();
    unit.clear_trace();
    auto r = device.set_factory_slot(FactorySlot::Receipt, std::vector<uint8_t>(62, 1));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), TavaDeviceError::Kind::DataTooLarge);
    EXPECT_TRUE(unit.trace().empty());
    EXPECT_TRUE(logs.contains(Level::Error, kTarget, "Data too large for factory slot: 62 > 61"));
}

// Reading the Birth slot selects it by writing 0 to 0xE9 and returns the unit's birth certificate
// bytes unchanged.
TEST_F(DdcOperations, TheBirthSlotHoldsTheCertificate) {
    auto device = open_unit();
    auto read = device.factory_slot(FactorySlot::Birth);
    ASSERT_TRUE(read) << read.error().message();
    auto expected = unit.config().birth_certificate;
    EXPECT_EQ(*read, std::vector<uint8_t>(expected.begin(), expected.end()));
    EXPECT_EQ(writes_to(unit, 0xE9), std::vector<uint32_t>{0});
}

// Both a failed slot selection and a failed data word end as CommunicationError, but only the data
// word failure logs the fetch warning checked here.
TEST_F(DdcOperations, FactorySlotReadFailures) {
    struct Case {
        const char* name;
        size_t failing_access;  // 1: the slot selection, 3: the first data word
        TavaDeviceError::Kind error;
        const char* warning;
    };
    auto device = open_unit();
    for (auto c : {Case{"selection", 1, TavaDeviceError::Kind::CommunicationError, nullptr},
                   Case{"data word", 3, TavaDeviceError::Kind::CommunicationError,
                        "Could not fetch vcp feature: Packet error reading or parsing data: "}}) {
        SCOPED_TRACE(c.name);
        logs.clear();
        unit.fail_access(c.failing_access, platform::kErrorGraphicsI2cErrorReceivingData);
        auto read = device.factory_slot(FactorySlot::Birth);
        unit.clear_faults();
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().kind(), c.error);
        if (c.warning) {
            auto texts = logs.texts(kTarget);
            EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
                return t.starts_with(c.warning);
            }));
        }
    }
}

TEST_F(DdcOperations, AnUnreadableSlotRecordIsInvalidData) {
    auto device = open_unit();
    // The length byte 6 counts the three payload bytes plus three framing bytes, so the record is
    // complete, yet its last byte is 0x00 where the closing 0xFF belongs.
    unit.set_slot_record(2, {0x06, 0xFF, 0x41, 0x42, 0x43, 0x00});  // closing sentinel wrong
    auto read = device.factory_slot(FactorySlot::Unused2);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind(), TavaDeviceError::Kind::DataInvalid);
    auto texts = logs.texts(kTarget);
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
        return t.starts_with("Error processing factory slot data: ") &&
               t.find("Factory data closing sentinel value wrong") != std::string::npos;
    }));
}

// ---- reset -----------------------------------------------------------------------------

TEST_F(DdcOperations, AFailedResetWriteIsOnlyAWarning) {
    // A refused reset write is logged and skipped; sw_reset still searches for the unit, and with
    // no reset done it is found at once.
    auto device = open_unit();
    unit.refuse_write(0xE7);
    auto again = std::move(device).sw_reset();
    ASSERT_TRUE(again) << "the unit never left, so it is found at the first try";
    EXPECT_EQ(unit.resets(), 0u);
    auto texts = logs.texts(kTarget);
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
        return t.starts_with("Writing reset packet: ");
    }));
}

TEST_F(DdcOperations, AResetUnitIsFoundAgainAmongOthersWithItsSerialWhereverItIsListed) {
    // One other unit listed before the unit, one that is reset with it and
    // comes back 200 ms after it, so that it is then listed last.
    auto other = [&](unsigned __int128 tava_id, int32_t left) {
        auto config = testing::unit_config();
        config.tava_id = tava_id;
        config.monitor.desktop = {left, 0, left + 1920, 1080};
        config.return_delay = 2700ms;
        auto t = std::make_unique<emulator::Tava>(config);
        t->plug(machine.get());
        return t;
    };
    // The two other units use ids 0xB0 and 0xA0 and sit at x 3840 and 5760, and each comes back
    // 2700 ms after a reset.
    auto before = other(0xB0, 3840);
    auto after = other(0xA0, 5760);
    unit.plug(machine.get());  // listed last, so it is the one opened
    auto device = open_unit();
    ASSERT_EQ(device.device_info().tava_id, unit.config().tava_id);

    // Only the unit listed after is reset, by writing 1 to 0xE7 on its endpoint directly; the
    // fixture's unit is reset through the device.
    ASSERT_TRUE(after->endpoint()->set_vcp(0xE7, 1));
    auto again = std::move(device).sw_reset();
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(again->device_info().tava_id, unit.config().tava_id);
    EXPECT_EQ(before->resets() + after->resets(), 1u) << "nothing but the reset above";
    // While the unit is away the one listed before answers to its serial;
    // once the unit is back the one listed last is tried first, once.
    EXPECT_GE(
        logs.count(Level::Debug, kTarget,
                   "Found another Tava with the serial: tava_id 0x0000000000000000000000000000b0"),
        1u);
    EXPECT_EQ(
        logs.count(Level::Debug, kTarget,
                   "Found another Tava with the serial: tava_id 0x0000000000000000000000000000a0"),
        1u);
    // The search opens and checks other units that answer to the serial, but it releases them, so
    // only the re-found unit's handle stays live.
    EXPECT_EQ(machine->handles().live("physical_monitor"), 1u) << "the other units are released";
}

// Error 87 makes the display configuration query fail; each try logs the error and skips the
// configuration change, yet the search still finds the unit.
TEST_F(DdcOperations, AnUnreadableDisplayConfigurationDoesNotStopTheSearch) {
    auto device = open_unit();
    machine->displays().edit_switches(
        [](auto& s) { s.query_config_error = 87; });  // kErrorInvalidParameter
    auto again = std::move(device).sw_reset();
    ASSERT_TRUE(again) << again.error().message();
    size_t errors = 0;
    for (const auto& r : logs.records()) {
        errors += r.level == Level::Error && r.target == kTarget &&
                  r.text.starts_with("Error trying to set last extend: ");
    }
    EXPECT_EQ(errors, 3u) << "once before each of the three tries";
    // With the query failing, the display configuration is never written.
    EXPECT_TRUE(machine->displays().set_config_calls().empty());
}

}  // namespace
}  // namespace tava::device::ddc
