// The USB-C transport against the emulated unit: listing, opening,
// reopening after a reset, the display mode, EDID pages and factory slots.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "common/debug.hpp"
#include "edid/edid.hpp"
#include "platform/hid.hpp"
#include "usbc_fixture.hpp"

namespace tava::device::usbc {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::kTarget;
using testing::Level;
using testing::StubEndpoint;
using testing::UsbcTest;

using UsbcDevices = UsbcTest;

// ---- listing --------------------------------------------------------------------

TEST_F(UsbcDevices, ListsEveryInterfaceOfTheVendorInListingOrder) {
    // The first stub carries a vendor id other than kVendorId, and the test expects only two
    // entries, so listing filters it out. The second stub shares the unit's vendor on interface 1
    // and must come after the unit.
    auto other = std::make_shared<StubEndpoint>(0x1234);
    auto second = std::make_shared<StubEndpoint>(kVendorId, 1);
    bus->plug(other);
    // The bus hands back the path it gave the stub; that path is the only way to tell which listed
    // entry is the stub.
    std::string second_path = bus->plug(second);

    // The unit plugged in by the UsbcTest setup is expected at index 0 and the stub at index 1, so
    // the listing keeps the bus's order and does not sort it.
    auto list = enumerate_usbc_devices();
    ASSERT_EQ(list.size(), 2u);
    const auto& first = list[0].as_hid()->device;
    EXPECT_EQ(first.path, *unit.path());
    EXPECT_EQ(first.vendor_id, kVendorId);
    EXPECT_EQ(first.product_id, 0x0C01);
    EXPECT_EQ(first.serial_number, std::optional<std::string>("0123456789ABCDEF"));
    EXPECT_EQ(first.product_string, std::optional<std::string>("Tava USB-C"));
    EXPECT_EQ(first.usage_page, 0xFF00);
    const auto& stub = list[1].as_hid()->device;
    EXPECT_EQ(stub.path, second_path);
    EXPECT_EQ(stub.interface_number, 1);
    // The serial holds bytes outside ASCII, and they must arrive as the same UTF-8 bytes the stub
    // reported.
    EXPECT_EQ(stub.serial_number, std::optional<std::string>("S-\xC3\xA9")) << "UTF-8";
    EXPECT_EQ(stub.manufacturer_string, std::nullopt);
    // Each listed candidate gets a progress object of its own, not one shared across the whole
    // list.
    EXPECT_FALSE(list[0].progress().same_instance(list[1].progress()));

    // The whole sequence of log texts at kTarget is compared, so any added or reordered line at
    // that target fails the test.
    EXPECT_EQ(logs.texts(kTarget), (std::vector<std::string>{"Checking available USBC devices",
                                                             "acquired hidapi, querying"}));
    // No hidapi enumeration may still be held once the listing returns, whether or not anything
    // was found.
    EXPECT_EQ(platform::sim::live_hid_enumerations(), 0u);
}

TEST_F(UsbcDevices, ListsNothingWithoutAUnit) {
    // With the unit unplugged, only an endpoint of another vendor is left. The result is an empty
    // list, not that endpoint.
    unit.unplug();
    bus->plug(std::make_shared<StubEndpoint>(0x1234));
    EXPECT_TRUE(enumerate_usbc_devices().empty());
}

TEST(UsbcRealHid, ListingThroughTheRealLibraryWorks) {
    // Real USB HID devices through hidapi's hidraw backend; none may be
    // attached here, and whatever is listed must be of the unit's vendor.
    platform::sim::ScopedHidBus bus;
    // This goes through the real backend. When no matching hardware is attached, the loop body
    // never runs and only the leak check below does any work.
    bus->set_real_devices(true);
    for (const auto& c : enumerate_usbc_devices()) {
        EXPECT_EQ(c.as_hid()->device.vendor_id, kVendorId);
    }
    EXPECT_EQ(platform::sim::live_hid_enumerations(), 0u);
}

// ---- opening --------------------------------------------------------------------

TEST_F(UsbcDevices, OpensWithTheDeviceInformationOfTheUnit) {
    // The candidate is taken before the log is cleared, so the listing's own lines cannot take
    // indexes 0 and 1 of the texts checked at the end.
    auto cand = candidate();
    logs.clear();
    {
        auto dev = UsbcDevice::open(cand);
        ASSERT_TRUE(dev);
        const DeviceInfo& info = dev->device_info();
        EXPECT_EQ(info.unit_type, UnitType::Usbc);
        EXPECT_EQ(info.active_image, ActiveImage::Image1);
        EXPECT_EQ(info.silicon_id, 0x5A17C0DEu);
        EXPECT_EQ(info.bootloader_version, (FirmwareVersion{1, 0, 2, 7, 0}));
        EXPECT_EQ(info.fw_versions[0], (FirmwareVersion{1, 4, 1, 100, 0}));
        EXPECT_EQ(info.fw_versions[1], (FirmwareVersion{1, 4, 0, 90, 0}));
        EXPECT_EQ(info.tava_id, 0x1122334455667788u);
        EXPECT_EQ(dev->record(), cand.device);
        // The opened device keeps the candidate's own progress instance instead of making a new
        // one.
        EXPECT_TRUE(dev->progress().same_instance(cand.progress));
        EXPECT_EQ(bus->open_handles(), 1u);

        // Opening makes exactly one exchange, a GetFeature whose bytes equal the unit's
        // device-info block. Any extra command sent during open would change this count.
        ASSERT_EQ(unit.trace().size(), 1u);
        EXPECT_EQ(unit.trace()[0].kind, emulator::ReportKind::GetFeature);
        EXPECT_EQ(unit.trace()[0].bytes, unit.device_info_bytes());
    }
    // By now the unit's handle count has dropped from 1 to 0.
    EXPECT_EQ(bus->open_handles(), 0u) << "the handle is closed with the device";
    auto texts = logs.texts(kTarget);
    EXPECT_EQ(texts.at(0), "opening device");
    EXPECT_EQ(texts.at(1), "fetch_device_info");
}

TEST_F(UsbcDevices, OpensARecordWithoutAPathByVendorProductAndSerial) {
    auto cand = candidate();
    // With the path empty, open has to look the unit up by vendor, product and serial. The Tava id
    // then shows that the right unit answered.
    cand.device.path.clear();
    auto dev = UsbcDevice::open(cand);
    ASSERT_TRUE(dev);
    EXPECT_EQ(dev->device_info().tava_id, 0x1122334455667788u);
}

// One open-failure case. fault is applied to the emulated unit before open, error is the expected
// result, and conversion_logged says whether the device-info conversion error line must appear.
struct OpenFailure {
    const char* name;
    std::function<void(emulator::UsbcTava&)> fault;
    TavaDeviceError error;
    bool conversion_logged;
};
// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const OpenFailure& c, std::ostream* os) {
    *os << c.name;
}

class UsbcOpenFailure : public UsbcTest, public ::testing::WithParamInterface<OpenFailure> {};

// A failed open must give the caller back the same record and the same progress instance inside
// the error, so the candidate can be tried again without a new listing.
TEST_P(UsbcOpenFailure, HandsTheCandidateBackWithTheError) {
    auto cand = candidate();
    GetParam().fault(unit);
    auto dev = UsbcDevice::open(cand);
    ASSERT_FALSE(dev);
    EXPECT_EQ(dev.error().error, GetParam().error);
    EXPECT_EQ(dev.error().candidate.device, cand.device);
    EXPECT_TRUE(dev.error().candidate.progress.same_instance(cand.progress));
    // A failed open leaves no handle open on the bus.
    EXPECT_EQ(bus->open_handles(), 0u);
    // The conversion line is expected only for short replies. HID-level failures return their
    // error without logging it.
    EXPECT_EQ(logs.contains(Level::Error, kTarget,
                            "Error converting device info: Packet error reading or parsing data: "
                            "failed to fill whole buffer"),
              GetParam().conversion_logged);
}

// Wraps a HID message in the same two layers of error that the device returns, so comparisons
// match exactly.
TavaDeviceError hid_error(std::string text) {
    return TavaDeviceError::usbc_error(UsbcDeviceError::hid_error(HidError(std::move(text))));
}
// This error carries no detail. The parse failure behind it is visible only in the logged
// conversion line.
const TavaDeviceError kFailedToRead =
    TavaDeviceError::usbc_error(UsbcDeviceError::FailedToReadDeviceInfo{});

// fail_report(n) fails the nth report counted from the call, so 1 here hits the device-info fetch.
// short_reply(n) cuts the reply to n bytes. Together with the 52-byte test below, 51 and 52 pin
// the shortest reply that is accepted.
INSTANTIATE_TEST_SUITE_P(
    Open, UsbcOpenFailure,
    ::testing::Values(OpenFailure{"Unplugged", [](emulator::UsbcTava& u) { u.unplug(); },
                                  hid_error("No such device"), false},
                      OpenFailure{"ReportFails", [](emulator::UsbcTava& u) { u.fail_report(1); },
                                  hid_error("Emulated report failure"), false},
                      // A reply that ends before the last field read (the Tava id ends at
                      // byte 52) is not read as a record of zeros.
                      OpenFailure{"ReplyEndsInTheTavaId",
                                  [](emulator::UsbcTava& u) { u.short_reply(51); }, kFailedToRead,
                                  true},
                      OpenFailure{"ReplyOfTenBytes",
                                  [](emulator::UsbcTava& u) { u.short_reply(10); }, kFailedToRead,
                                  true},
                      OpenFailure{"EmptyReply", [](emulator::UsbcTava& u) { u.short_reply(0); },
                                  kFailedToRead, true}),
    [](const auto& info) { return std::string(info.param.name); });

// 52 bytes reach the end of the Tava id, so every field the open reads is present and the open
// succeeds. One byte fewer fails, as shown above.
TEST_F(UsbcDevices, ReplyHoldingEveryFieldReadIsEnough) {
    unit.short_reply(52);
    auto dev = UsbcDevice::open(candidate());
    ASSERT_TRUE(dev);
    EXPECT_EQ(dev->device_info().tava_id, 0x1122334455667788u);
}

// ---- reset and reopening --------------------------------------------------------

TEST_F(UsbcDevices, ResetFindsTheUnitAgainUnderItsNewPath) {
    // The UsbcTest helper returns a device that is already open. sw_reset consumes it through the
    // move and gives back a new device on success.
    auto dev = open();
    const std::string old_path = dev.record().path;
    auto start = common::now();
    auto reset = std::move(dev).sw_reset();
    ASSERT_TRUE(reset) << reset.error().message();
    EXPECT_NE(reset->record().path, old_path);
    EXPECT_EQ(reset->record().path, *unit.path());
    EXPECT_EQ(unit.resets(), 1u);
    // The unit is back 2.5 s after the reset; tries at 1 s, 2 s, 3 s.
    EXPECT_EQ(common::now() - start, 3s);
    auto warns = 0;
    for (const auto& r : logs.records()) {
        warns += r.level == Level::Warn ? 1 : 0;
    }
    EXPECT_EQ(warns, 2);
    EXPECT_TRUE(logs.contains(Level::Info, kTarget, "Resetting device"));
    EXPECT_TRUE(logs.contains(Level::Debug, kTarget,
                              "Device path changed: " + old_path + " -> " + *unit.path()));
    // Entry 0 is the open's GetFeature, so entry 1 is the reset command. Its bytes equal
    // report::reset() as checked at the end of the file.
    EXPECT_EQ(unit.trace()[1].bytes, (Bytes{0xE1, 0x01, 0x52, 0, 0, 0, 0, 0}));
    // Only the new device's handle is still open; the handle from before the reset was closed.
    EXPECT_EQ(bus->open_handles(), 1u);
}

/// Plugs in another unit with the unit's serial number and another Tava id.
void plug_other_unit(std::unique_ptr<emulator::UsbcTava>& other) {
    emulator::UsbcConfig config;
    // Only the Tava id differs from the default config, so the identity check after a reset is the
    // only thing that can tell this unit apart.
    config.tava_id = 0x7777;
    other = std::make_unique<emulator::UsbcTava>(config);
    // The unit goes through the caller's pointer, so it stays plugged in until the caller resets
    // that pointer.
    other->plug();
}

TEST_F(UsbcDevices, AUnitNotBackAsItselfGivesUpAfterThirtyTriesEachNamingItsFault) {
    // Each try's warning, and the last line, name what that try met: the
    // unit's path gone with nothing else listed, the unit listed again but
    // its identity unreadable (whatever else answers), or only another unit
    // answering to the serial.
    const std::string gone = "UsbcError(HidError(HidError { message: \"No such device\" }))";
    const std::string unreadable = "UsbcError(FailedToReadDeviceInfo)";
    const std::string other_unit = "CommunicationError";
    struct Case {
        const char* name;
        void (*arrange)(emulator::UsbcTava& unit, std::unique_ptr<emulator::UsbcTava>& other);
        // The unit is away for 2.5 s, so the tries at 1 s and 2 s fall in that window and later
        // tries meet the back fault. A unit that never returns keeps the away fault for all 30
        // tries.
        size_t away_tries;  // the first tries, while the unit is away (2.5 s)
        std::string away;   // their fault
        std::string back;   // the fault of the later tries
        std::string last_error;
    };
    const Case cases[] = {
        {"the unit never comes back",
         [](emulator::UsbcTava& unit, std::unique_ptr<emulator::UsbcTava>&) {
             unit.return_after_reset(std::nullopt);
         },
         30, gone, gone, "Tava USB-C error: HID error: No such device"},
        {"the unit comes back with every identity reply short",
         [](emulator::UsbcTava& unit, std::unique_ptr<emulator::UsbcTava>&) {
             unit.short_reply(10);
         },
         2, gone, unreadable, "Tava USB-C error: Error reading device info"},
        {"another unit answers to the serial, the unit never comes back",
         [](emulator::UsbcTava& unit, std::unique_ptr<emulator::UsbcTava>& other) {
             plug_other_unit(other);
             unit.return_after_reset(std::nullopt);
         },
         30, other_unit, other_unit, "Communication error"},
        {"another unit answers to the serial, the unit comes back with every identity reply short",
         [](emulator::UsbcTava& unit, std::unique_ptr<emulator::UsbcTava>& other) {
             plug_other_unit(other);
             unit.short_reply(10);
         },
         2, other_unit, unreadable, "Tava USB-C error: Error reading device info"},
    };
    // Every case starts from a plugged, fault-free unit, since the previous case left it
    // unplugged, short-replying or reset.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unit.clear_faults();
        unit.plug();
        auto dev = open();
        // Declared inside the loop so that any other unit from this case is destroyed before the
        // next case starts.
        std::unique_ptr<emulator::UsbcTava> other;
        c.arrange(unit, other);
        // Cleared after the open, so only the reset's lines are counted.
        logs.clear();
        auto start = common::now();
        auto reset = std::move(dev).sw_reset();
        ASSERT_FALSE(reset);
        // Whatever the tries met, the result is always the same CommunicationError. The specific
        // last error appears only in the final log line.
        EXPECT_EQ(reset.error(), TavaDeviceError(TavaDeviceError::CommunicationError{}));
        // With 1 s before each of the 30 tries, the last try lands at 30 s.
        EXPECT_EQ(common::now() - start, 30s) << "1 s before the first try, 1 s between tries";

        std::vector<std::string> warns;
        for (const auto& r : logs.records()) {
            if (r.level == Level::Warn) {
                warns.push_back(r.text);
            }
        }
        ASSERT_EQ(warns.size(), 30u);
        for (size_t i = 0; i < warns.size(); ++i) {
            // Tries are numbered from 0, so the away fault covers indexes below away_tries.
            EXPECT_EQ(warns[i], fmt::format("Try {}: Timeout waiting for device reset: {}", i,
                                            i < c.away_tries ? c.away : c.back));
        }
        EXPECT_TRUE(logs.contains(Level::Error, kTarget,
                                  "Retry threshold exceeded during reopening of Tava USB-C, last "
                                  "error: " +
                                      c.last_error));
        // The other unit is removed first, so the handle count checks only what the failed reset
        // left behind.
        other.reset();
        EXPECT_EQ(bus->open_handles(), 0u);
    }
}

TEST_F(UsbcDevices, FailedResetReportDropsTheDeviceWithoutWaiting) {
    auto dev = open();
    // The first report after this call is the reset command itself, so the reset fails before the
    // unit ever receives it.
    unit.fail_report(1);
    auto start = common::now();
    auto reset = std::move(dev).sw_reset();
    ASSERT_FALSE(reset);
    EXPECT_EQ(reset.error(), hid_error("Emulated report failure"));
    // The clock has not moved: no waiting happens when the reset command fails. The device is
    // still dropped, and its handle closes.
    EXPECT_EQ(common::now(), start);
    EXPECT_EQ(bus->open_handles(), 0u);
    EXPECT_EQ(unit.resets(), 0u);
}

TEST_F(UsbcDevices, ReopenKeepsThePathWhileItIsListed) {
    auto dev = open();
    const auto path = dev.record().path;
    auto again = std::move(dev).reopen();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->record().path, path);
    // The simulated clock reads 1 s since its epoch, which is the one wait before the single try.
    // The path is kept because it is still listed.
    EXPECT_EQ(common::now().time_since_epoch(), 1s);
}

TEST_F(UsbcDevices, UnitWithoutSerialIsFoundAgainByItsTavaIdAmongTheUnitsOfItsVendor) {
    // Two units without a HID serial number; the other one is listed first.
    unit.unplug();
    emulator::UsbcConfig c;
    c.serial_number = std::nullopt;
    c.tava_id = 0x7777;
    emulator::UsbcTava other(c);
    // The other unit is plugged first, so it is listed before the unit under test, and a
    // relocation has to look past it.
    other.plug();
    c.tava_id = 0x1122334455667788;
    emulator::UsbcTava anonymous(c);
    const std::string old_path = anonymous.plug();
    std::optional<UsbcDevice> dev;
    // The unit under test is picked out of the listing by the path its plug returned.
    for (auto& listed : enumerate_usbc_devices()) {
        if (listed.as_hid()->device.path == old_path) {
            dev.emplace(test_support::unwrap(UsbcDevice::open(*listed.as_hid()), "open"));
        }
    }
    ASSERT_TRUE(dev);

    auto start = common::now();
    auto reset = std::move(*dev).sw_reset();
    ASSERT_TRUE(reset) << reset.error().message();
    EXPECT_EQ(reset->device_info().tava_id, 0x1122334455667788u);
    EXPECT_EQ(reset->record().path, *anonymous.path());
    EXPECT_NE(reset->record().path, old_path);
    // Both units lack a serial, so relocation opens the vendor's units and compares Tava ids. The
    // tries at 1 s and 2 s fail while the unit is away, and 3 s finds it.
    EXPECT_EQ(common::now() - start, 3s) << "the other unit did not count while it was away";
    EXPECT_EQ(bus->open_handles(), 1u) << "the other unit was closed again";
    // Reading the other unit's identity sends it no reset.
    EXPECT_EQ(other.resets(), 0u);
}

TEST_F(UsbcDevices, ACandidateIsRelocatedOnlyWhenItsPathIsGone) {
    // A unit with a serial number is found by it; one without is the
    // vendor's unit listed on its interface with no serial number either.
    enum class Then { StaysPlugged, PluggedInAgain, Gone };
    /// Listed beside the unit: never taken for it.
    struct Other {
        // The other unit's serial and interface decide whether it could be mistaken for the unit;
        // the cases expect that it never is.
        std::optional<std::string> serial;
        int interface_number;
    };
    struct Case {
        const char* name;
        std::optional<std::string> serial;
        Then then;
        std::optional<Other> other;
        // True when relocate must rewrite the path. That happens only when the unit was plugged in
        // again and so got a new path.
        bool moves;
    };
    const std::optional<std::string> kSerial = "0123456789ABCDEF";
    const Other kWithSerial{"FEDCBA9876543210", 0};
    const Case cases[] = {
        {"still plugged in", kSerial, Then::StaysPlugged, std::nullopt, false},
        {"plugged in again", kSerial, Then::PluggedInAgain, std::nullopt, true},
        {"plugged in again, without a serial number", std::nullopt, Then::PluggedInAgain,
         std::nullopt, true},
        {"plugged in again, without a serial number, another unit listed first", std::nullopt,
         Then::PluggedInAgain, kWithSerial, true},
        {"still plugged in without a serial number, beside another one", std::nullopt,
         Then::StaysPlugged, Other{std::nullopt, 0}, false},
        {"gone, another unit with a serial number listed", kSerial, Then::Gone, kWithSerial, false},
        {"gone without a serial number, a unit with one listed", std::nullopt, Then::Gone,
         kWithSerial, false},
        {"gone without a serial number, one without on another interface", std::nullopt, Then::Gone,
         Other{std::nullopt, 1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The unit from the UsbcTest setup is removed, so only the units built in this case can
        // match.
        unit.unplug();
        std::unique_ptr<emulator::UsbcTava> other;
        if (c.other) {
            emulator::UsbcConfig config;
            config.serial_number = c.other->serial;
            config.interface_number = c.other->interface_number;
            // A Tava id that differs from the default, so picking this unit by mistake would be
            // visible.
            config.tava_id = 0x7777;
            other = std::make_unique<emulator::UsbcTava>(config);
            other->plug();
        }
        emulator::UsbcConfig config;
        config.serial_number = c.serial;
        auto anonymous = std::make_unique<emulator::UsbcTava>(config);
        const std::string old_path = anonymous->plug();
        std::optional<DeviceCandidate::Hid> listed;
        for (const auto& l : enumerate_usbc_devices()) {
            if (l.as_hid()->device.path == old_path) {
                listed = *l.as_hid();
            }
        }
        // The candidate is copied before the unit is plugged again or destroyed, so it still holds
        // the path from before.
        ASSERT_TRUE(listed);
        DeviceCandidate::Hid cand = *listed;
        if (c.then == Then::PluggedInAgain) {
            anonymous->plug();
        } else if (c.then == Then::Gone) {
            anonymous.reset();
        }
        // relocate rewrites the candidate in place. It leaves the path alone while that path is
        // still listed, and also when nothing matching can be found.
        relocate(cand);
        // In the gone cases the path stays the old one even though nothing answers on it, rather
        // than pointing at the other unit.
        EXPECT_EQ(cand.device.path, c.moves ? *anonymous->path() : old_path);
        if (c.then != Then::Gone) {
            // Every case that is not gone expects the open to succeed: either the kept path is
            // still live or the relocated one is.
            EXPECT_EQ(UsbcDevice::open(cand).has_value(), c.moves || c.then == Then::StaysPlugged);
        }
    }
}

// ---- display mode -----------------------------------------------------------------

struct DisplayCase {
    // The mode to set, and the letter expected as byte 2 of the display command.
    DisplayMode mode;
    uint8_t letter;
};
// Names each instantiated case by its mode.
void PrintTo(const DisplayCase& c, std::ostream* os) {
    *os << name(c.mode);
}

class UsbcDisplay : public UsbcTest, public ::testing::WithParamInterface<DisplayCase> {};

TEST_P(UsbcDisplay, SendsTheModeLetterAndReopens) {
    auto dev = open();
    // set_display consumes the device, sends the command and then reopens the unit, returning the
    // reopened device.
    auto result = std::move(dev).set_display(GetParam().mode);
    ASSERT_TRUE(result);
    // Entry 0 is the open, entry 1 is the display command, and entry 2 is the device-info fetch
    // made by the reopen.
    EXPECT_EQ(unit.trace()[1].bytes, (Bytes{0xE1, 0x07, GetParam().letter, 0, 0, 0, 0, 0}));
    EXPECT_EQ(unit.trace()[2].kind, emulator::ReportKind::GetFeature) << "reopened";
    EXPECT_TRUE(logs.contains(Level::Info, kTarget, "Successfully set display"));
    // After the command, the emulated unit shows a monitor for Enable and Reattach but none for
    // Disable.
    EXPECT_EQ(unit.monitor().has_value(), GetParam().mode != DisplayMode::Disable);
}

INSTANTIATE_TEST_SUITE_P(Modes, UsbcDisplay,
                         ::testing::Values(DisplayCase{DisplayMode::Disable, 'B'},
                                           DisplayCase{DisplayMode::Enable, 'A'},
                                           DisplayCase{DisplayMode::Reattach, 'R'}),
                         [](const auto& info) { return std::string(name(info.param.mode)); });

TEST_F(UsbcDevices, FailedDisplayReportIsTheResultAfterTheReopen) {
    auto dev = open();
    // Fails the display command itself, which is the first report after the open.
    unit.fail_report(1);
    auto result = std::move(dev).set_display(DisplayMode::Reattach);
    ASSERT_FALSE(result);
    // The result is the command's own error, even though the reopen after it succeeded.
    EXPECT_EQ(result.error(), hid_error("Emulated report failure"));
    EXPECT_TRUE(
        logs.contains(Level::Error, kTarget,
                      "Error setting display: HidError { message: \"Emulated report failure\" }"));
    EXPECT_EQ(unit.trace().back().kind, emulator::ReportKind::GetFeature) << "still reopened";
    // The device that was reopened is dropped because the result carries only the error.
    EXPECT_EQ(bus->open_handles(), 0u) << "the reopened device was dropped";
}

// ---- EDID -----------------------------------------------------------------------

class UsbcEdidLength : public UsbcTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(UsbcEdidLength, OnlyWholeEdidsOfOneOrTwoPagesAreSent) {
    auto dev = open();
    unit.clear_trace();
    const size_t n = GetParam();
    // Bytes take the values 0, 1, 2 and so on (wrapping at 256), so a page sent with the wrong
    // offset would compare unequal.
    Bytes edid(n);
    for (size_t i = 0; i < n; ++i) {
        edid[i] = static_cast<uint8_t>(i);
    }
    auto r = dev.write_edid_pages(edid);
    // Only 128 and 256 bytes, one or two whole pages, are accepted. 384, three pages, is refused
    // just like partial lengths.
    if (n == 128 || n == 256) {
        ASSERT_TRUE(r);
        auto sent = reports();
        // One report per page, so 128 bytes give 1 report and 256 give 2. Each report is a 4-byte
        // header carrying the page index followed by that page's 128 bytes.
        ASSERT_EQ(sent.size(), n / 128);
        for (size_t p = 0; p < sent.size(); ++p) {
            Bytes expected{0xE5, 0x45, static_cast<uint8_t>(p), 0};
            expected.insert(expected.end(), edid.begin() + static_cast<ptrdiff_t>(p * 128),
                            edid.begin() + static_cast<ptrdiff_t>(p * 128 + 128));
            EXPECT_EQ(sent[p], expected);
            EXPECT_TRUE(logs.contains(Level::Trace, kTarget, "Writing page " + std::to_string(p)));
        }
    } else {
        // A length that is refused is rejected before anything goes out, so not even page 0 is
        // sent.
        EXPECT_EQ(r.error(), TavaDeviceError::usbc_error(UsbcDeviceError::InvalidEDID{}));
        EXPECT_TRUE(reports().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, UsbcEdidLength,
                         ::testing::Values(0, 1, 127, 128, 129, 255, 256, 257, 384));

TEST_F(UsbcDevices, FailedOrShortPageSendIsACommunicationError) {
    auto dev = open();
    Bytes edid(256, 0x42);
    // The second report from here fails. The trace then holds the open's fetch, page 0 and the
    // failed page 1, which makes 3 entries.
    unit.fail_report(2);
    EXPECT_EQ(dev.write_edid_pages(edid).error(),
              TavaDeviceError(TavaDeviceError::CommunicationError{}));
    EXPECT_EQ(unit.trace().size(), 3u) << "page 0 sent, page 1 failed";

    // A send that the library reports as partial.
    auto stub = std::make_shared<StubEndpoint>(kVendorId);
    unit.unplug();
    bus->plug(stub);
    auto opened = UsbcDevice::open(candidate());
    ASSERT_TRUE(opened);
    // The stub claims 131 bytes sent, one fewer than a 132-byte page report. That short count is a
    // failure, and page 1 is never attempted.
    stub->count = 131;
    EXPECT_EQ(opened->write_edid_pages(edid).error(),
              TavaDeviceError(TavaDeviceError::CommunicationError{}));
    EXPECT_EQ(stub->sent.size(), 1u);
}

TEST_F(UsbcDevices, WriteEdidSendsTheBuiltEdidThatTheMonitorThenPresents) {
    auto dev = open();
    unit.clear_trace();
    SimpleScreen screen{600, 340, 1920, 1080, 60};
    // The last two arguments show up in the EDID's vendor info checked below.
    ASSERT_TRUE(dev.write_edid(screen, 10000, 0x1234));
    auto sent = reports();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(Bytes(sent[0].begin(), sent[0].begin() + 4), (Bytes{0xE5, 0x45, 0, 0}));
    Bytes second{0xE5, 0x45, 1, 0};
    // A second page made of the 4-byte header followed by 128 zero bytes.
    second.resize(132, 0);
    EXPECT_EQ(sent[1], second) << "the second page is the zero second block";

    // The unit keeps the pages it received, and they parse back into an EDID with the screen's
    // size and timing.
    auto edid = edid::EDID::from_bytes(unit.edid());
    ASSERT_TRUE(edid);
    EXPECT_EQ(edid->name(), std::string("Tava USBC"));
    EXPECT_EQ(edid->vendor_info(), (edid::VendorInfo{"KVR", 0x1234, 10000, 0, 2019}));
    auto timing = edid->detailed_timing(0);
    ASSERT_TRUE(timing);
    EXPECT_EQ(timing->horz.video, 1920);
    EXPECT_EQ(timing->vert.video, 1080);
    EXPECT_EQ(timing->horz.img_size, 600);

    auto shown = std::move(dev).set_display(DisplayMode::Enable);
    ASSERT_TRUE(shown);
    ASSERT_TRUE(unit.monitor());
    // Once the display is enabled, the OS-side monitor's first registry entry holds the same bytes
    // the unit stored.
    EXPECT_EQ(machine->displays().monitor(*unit.monitor())->registry.at(0).data, unit.edid());
}

// ---- factory slots ---------------------------------------------------------------

TEST_F(UsbcDevices, SlotNumberAboveThreeIsOutOfRangeBeforeAnythingElse) {
    auto dev = open();
    unit.clear_trace();
    const auto out_of_range = TavaDeviceError::usbc_error(UsbcDeviceError::ValueOutOfRange{});
    // A 62-byte payload would also be too large, yet the out-of-range error wins because the slot
    // number is checked first.
    EXPECT_EQ(dev.set_factory_slot(static_cast<FactorySlot>(4), Bytes(62, 1)).error(),
              out_of_range);
    EXPECT_EQ(dev.factory_slot(static_cast<FactorySlot>(4)).error(), out_of_range);
    // Neither call sent any report.
    EXPECT_TRUE(reports().empty());
}

TEST_F(UsbcDevices, SlotWriteSendsThePlainRecordAndTheLargestReadsBack) {
    auto dev = open();
    unit.clear_trace();
    // 61 bytes is the largest payload accepted, as the oversize test below shows.
    Bytes payload(61);
    for (size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<uint8_t>(0x80 + i);
    }
    ASSERT_TRUE(dev.set_factory_slot(FactorySlot::Unused2, payload));
    // The fifth byte, 0x3D, is 61, the payload size. Six header bytes plus 61 payload bytes plus
    // one trailing 0xFF make 68.
    Bytes expected{0xE8, 0x44, 2, 0x00, 0x3D, 0xFF};
    expected.insert(expected.end(), payload.begin(), payload.end());
    expected.push_back(0xFF);
    ASSERT_EQ(expected.size(), 68u);
    EXPECT_EQ(reports().at(0), expected);

    // The record fills the report to its last byte: it is read from the
    // whole reply.
    auto back = dev.factory_slot(FactorySlot::Unused2);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, payload);
}

TEST_F(UsbcDevices, OversizedPayloadIsPrintedAndNothingIsSent) {
    auto dev = open();
    unit.clear_trace();
    ::testing::internal::CaptureStdout();
    // 62 bytes is one over the 61-byte limit. The message goes to stdout rather than to the log,
    // and the error is returned without sending anything.
    auto r = dev.set_factory_slot(FactorySlot::FactoryTestStatus, Bytes(62, 1));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Data too large for factory slot: 62 > 61\n");
    EXPECT_EQ(r.error(), TavaDeviceError(TavaDeviceError::DataTooLarge{}));
    EXPECT_TRUE(reports().empty());
}

TEST_F(UsbcDevices, BirthSlotReadsTheCertificate) {
    auto dev = open();
    unit.clear_trace();
    // A slot read first sends the select-slot command and then fetches the reply with a
    // GetFeature.
    auto birth = dev.factory_slot(FactorySlot::Birth);
    ASSERT_TRUE(birth);
    // The expected bytes are the certificate the emulator uses by default.
    const auto expected = emulator::UsbcConfig{}.birth_certificate;
    EXPECT_EQ(*birth, Bytes(expected.begin(), expected.end()));
    EXPECT_EQ(reports().at(0), (Bytes{0xE1, 0x0A, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(unit.trace().at(1).kind, emulator::ReportKind::GetFeature);
    EXPECT_TRUE(logs.contains(Level::Trace, kTarget, "Factory read slot Birth (0) set"));
}

struct SlotReadCase {
    const char* name;
    // Applied after the slot has been written, so the counts used by fail_report start after the
    // write.
    std::function<void(emulator::UsbcTava&)> fault;
    TavaDeviceError error;
    std::string logged;
};
void PrintTo(const SlotReadCase& c, std::ostream* os) {
    *os << c.name;
}

class UsbcSlotRead : public UsbcTest, public ::testing::WithParamInterface<SlotReadCase> {};

TEST_P(UsbcSlotRead, Fails) {
    auto dev = open();
    Bytes payload(61, 0x33);
    // The slot holds a full record before the fault, so every failure comes from the read path.
    ASSERT_TRUE(dev.set_factory_slot(FactorySlot::Receipt, payload));
    GetParam().fault(unit);
    auto r = dev.factory_slot(FactorySlot::Receipt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), GetParam().error);
    // An empty logged text means there is no log line to check, as in the HID failure cases.
    if (!GetParam().logged.empty()) {
        auto texts = logs.texts(kTarget);
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
            return t.starts_with(GetParam().logged);
        })) << common::debug_string(texts);
    }
}

// 4 bytes parse as an empty record and give DataNotFound. 3 and 0 bytes fall below the 4-byte
// minimum and give DataInvalid. A reply cut at 40 bytes is shorter than its record says it is.
INSTANTIATE_TEST_SUITE_P(
    Slots, UsbcSlotRead,
    ::testing::Values(
        SlotReadCase{"EmptySlot", [](emulator::UsbcTava& u) { u.set_slot_record(3, {}); },
                     TavaDeviceError(TavaDeviceError::DataNotFound{}),
                     "Error processing factory slot data: Custom { kind: InvalidData, error: "
                     "\"Factory data len byte was 0\" }"},
        SlotReadCase{"ReplyCutInTheRecord", [](emulator::UsbcTava& u) { u.short_reply(40); },
                     TavaDeviceError(TavaDeviceError::DataNotFound{}),
                     "Error processing factory slot data: Custom { kind: InvalidData, error: "
                     "\"Factory data len too large for given data slice\" }"},
        SlotReadCase{"ReplyOfFourBytes", [](emulator::UsbcTava& u) { u.short_reply(4); },
                     TavaDeviceError(TavaDeviceError::DataNotFound{}),
                     "Error processing factory slot data: Custom { kind: InvalidData, error: "
                     "\"Empty data provided\" }"},
        SlotReadCase{"ReplyOfThreeBytes", [](emulator::UsbcTava& u) { u.short_reply(3); },
                     TavaDeviceError(TavaDeviceError::DataInvalid{}),
                     "Data length too short. Length is 3 but expected at least 4. buffer: [233, "
                     "68, 3, 0, 0,"},
        SlotReadCase{"EmptyReply", [](emulator::UsbcTava& u) { u.short_reply(0); },
                     TavaDeviceError(TavaDeviceError::DataInvalid{}),
                     "Data length too short. Length is 0 but expected at least 4. buffer: [233, "
                     "100, 0,"},
        SlotReadCase{"SelectFails", [](emulator::UsbcTava& u) { u.fail_report(1); },
                     hid_error("Emulated report failure"), ""},
        SlotReadCase{"GetFails", [](emulator::UsbcTava& u) { u.fail_report(2); },
                     hid_error("Emulated report failure"), ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The reply's count as the HID library gives it: the report with its id
// byte (68), or one more than that, as some library builds count it (69).
// Only a count that makes the reply longer than the report is refused.
struct SlotCountCase {
    // The byte count the stub reports for the reply.
    int count;
    // Empty when the whole record must be read back.
    std::optional<TavaDeviceError> error;
    std::string logged;
};
void PrintTo(const SlotCountCase& c, std::ostream* os) {
    *os << c.count;
}

class UsbcSlotReplyCount : public UsbcTest, public ::testing::WithParamInterface<SlotCountCase> {};

TEST_P(UsbcSlotReplyCount, ReadsTheWholeRecordOrRefusesAnOverlongReply) {
    auto stub = std::make_shared<StubEndpoint>(kVendorId);
    unit.unplug();
    bus->plug(stub);
    auto dev = UsbcDevice::open(candidate());
    ASSERT_TRUE(dev);
    Bytes payload(61);
    for (size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<uint8_t>(0x40 + i);
    }
    // The reply is laid out like the write record, with slot 3 in byte 2, and comes to 68 bytes.
    stub->reply = {0xE9, 0x44, 3, 0x00, 0x3D, 0xFF};
    stub->reply.insert(stub->reply.end(), payload.begin(), payload.end());
    stub->reply.push_back(0xFF);
    ASSERT_EQ(stub->reply.size(), 68u);
    stub->count = GetParam().count;

    auto r = dev->factory_slot(FactorySlot::Receipt);
    if (!GetParam().error) {
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(*r, payload);
        return;
    }
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), *GetParam().error);
    // The log prints the buffer in decimal. The payload bytes 0x40 through 0x7C appear as 64
    // through 124, and the closing 0xFF appears as 255.
    const std::string expected = GetParam().logged + "[233, 68, 3, 0, 61, 255, 64, 65, ";
    const auto records = logs.records();
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [&](const auto& rec) {
        return rec.level == Level::Error && rec.target == kTarget &&
               rec.text.starts_with(expected) && rec.text.ends_with(", 123, 124, 255]");
    })) << common::debug_string(logs.texts(kTarget));
}

// 68 and 69 both read the full record. 70 is refused, and its message reports a length of 69.
INSTANTIATE_TEST_SUITE_P(
    Counts, UsbcSlotReplyCount,
    ::testing::Values(SlotCountCase{68, std::nullopt, ""}, SlotCountCase{69, std::nullopt, ""},
                      SlotCountCase{
                          70, TavaDeviceError(TavaDeviceError::DataInvalid{}),
                          "Data length too long. Length is 69 but expected 68. buffer: "}),
    [](const auto& info) { return "Count" + std::to_string(info.param.count); });

// ---- output reports ----------------------------------------------------------------

TEST_F(UsbcDevices, OutputReportsGoOutAsGiven) {
    auto dev = open();
    // hid_write returns the number of bytes written, here the 8-byte command.
    auto n = dev.hid_write(report::led(LedMode::Flash));
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 8u);
    EXPECT_EQ(reports().back(), (Bytes{0xE1, 0x08, 0x01, 0x14, 0x00, 0x0A, 0x00, 0x00}));
    EXPECT_EQ(unit.led(), emulator::UsbcLed::Flash);
    // The next write fails. The error is the plain HidError, not one wrapped in TavaDeviceError.
    unit.fail_report(1);
    EXPECT_EQ(dev.hid_write(report::led(LedMode::Off)).error(),
              HidError("Emulated report failure"));
}

TEST(UsbcReports, CommandsAreByteForByte) {
    using C = report::Command;
    EXPECT_EQ(report::reset(), (C{0xE1, 0x01, 0x52, 0, 0, 0, 0, 0}));
    EXPECT_EQ(report::flash_mode(true), (C{0xE1, 0x02, 0x50, 0, 0, 0, 0, 0}));
    EXPECT_EQ(report::flash_mode(false), (C{0xE1, 0x02, 0x00, 0, 0, 0, 0, 0}));
    // The row number goes low byte first, so 0x01FD becomes 0xFD then 0x01.
    EXPECT_EQ(report::select_row(0x01FD), (C{0xE1, 0x03, 0xFD, 0x01, 0, 0, 0, 0}));
    EXPECT_EQ(report::led(LedMode::On), (C{0xE1, 0x08, 0x01, 0xFF, 0x00, 0x01, 0, 0}));
    EXPECT_EQ(report::led(LedMode::Off), (C{0xE1, 0x08, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(report::select_slot(3), (C{0xE1, 0x0A, 3, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace tava::device::usbc
