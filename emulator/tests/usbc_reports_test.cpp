// The emulated USB-C unit's reports: its HID record, the device information,
// the commands, the flash rows, the factory slots and EDID pages, the
// injected faults and the trace.

#include <gtest/gtest.h>

#include "common/clock.hpp"
#include "emulator/usbc.hpp"
#include "platform/sim/hid_bus.hpp"
#include "platform/sim/machine.hpp"
#include "usbc_host.hpp"

namespace emulator {
namespace {

using namespace std::chrono_literals;
using testing::HidHost;
using Bytes = std::vector<uint8_t>;

// Every test gets a virtual clock, a simulated machine and a simulated HID bus, each scoped to the
// test, plus one default UsbcTava. The members are built in the order declared and destroyed in
// reverse, so the unit is made after the bus and machine it uses and is destroyed before them.
class EmulatorUsbc : public ::testing::Test {
protected:
    // The unit is plugged before each test body runs, so `path` is a live bus path that every
    // HidHost in these tests opens.
    void SetUp() override { path = tava.plug(); }

    common::ScopedVirtualClock clock;
    platform::sim::ScopedMachine machine;
    platform::sim::ScopedHidBus bus;
    UsbcTava tava;
    std::string path;
};

TEST_F(EmulatorUsbc, IsListedWithItsInterfaceRecordAndLeavesTheListWhenUnplugged) {
    // Enumerating by the unit's vendor id with product 0 finds exactly this unit: one entry, since
    // `next` is null, carrying the fixed serial, usage page 0xFF00 and interface 0.
    auto* list = platform::hid::hid_enumerate(kUsbcVendorId, 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->path, path);
    EXPECT_EQ(list->vendor_id, 0x304C);
    EXPECT_EQ(list->product_id, 0x0C01);
    EXPECT_EQ(list->serial_number, std::optional<std::wstring>(L"0123456789ABCDEF"));
    EXPECT_EQ(list->usage_page, 0xFF00);
    EXPECT_EQ(list->interface_number, 0);
    EXPECT_EQ(list->next, nullptr);
    platform::hid::hid_free_enumeration(list);

    tava.unplug();
    // After unplug, both the bus listing and the unit's own path() are empty.
    EXPECT_EQ(platform::hid::hid_enumerate(kUsbcVendorId, 0), nullptr);
    EXPECT_FALSE(tava.path());
}

// The config values are chosen so that each field's encoding shows in the 64-byte reply, and the
// unit's own device_info_bytes() must match the wire bytes exactly.
TEST_F(EmulatorUsbc, DeviceInformationIsTheSixtyFourByteReportInItsWireLayout) {
    UsbcConfig c;
    c.silicon_id = 0x01020304;
    c.tava_id = 0x1122334455667788ull;
    c.bootloader_version = Version{1, 2, 7, 107, 0};
    c.fw_version = {Version{3, 4, 5, 0x1234, 0}, Version{15, 15, 255, 0x12345, 0}};
    c.running = RunningImage::Image2;
    UsbcTava unit(c);
    HidHost host(unit.plug());
    auto [n, buf] = host.get(64, {0xE0});
    ASSERT_EQ(n, 64);
    Bytes expected(64, 0);
    expected[0] = 0xE0;
    expected[4] = 2;
    // The byte layout, traced: offset 4 is the running image (Image2 gives 2). Offset 8 is the
    // silicon id, little-endian. Offsets 12, 20 and 28 hold the bootloader, image 1 and image 2
    // versions, each as a 16-bit little-endian build, then the revision, then major and minor as
    // two nibbles: {3,4,5,0x1234} becomes 34 12 05 34. Offset 44 is the tava id, little-endian.
    // Every other byte is zero.
    for (auto [at, bytes] : std::vector<std::pair<size_t, Bytes>>{
             {8, {0x04, 0x03, 0x02, 0x01}},
             {12, {0x6B, 0x00, 0x07, 0x12}},
             {20, {0x34, 0x12, 0x05, 0x34}},
             {28, {0x45, 0x23, 0xFF, 0xFF}},  // build cut to 16 bits
             {44, {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}}}) {
        std::copy(bytes.begin(), bytes.end(), expected.begin() + static_cast<ptrdiff_t>(at));
    }
    EXPECT_EQ(buf, expected);
    EXPECT_EQ(unit.device_info_bytes(), expected);
}

// One output report, sent as-is, and the hid_write result it must give: 8 when accepted, -1 when
// refused.
struct CommandCase {
    const char* name;
    Bytes report;
    int result;
};
// Makes gtest print the case name instead of the raw struct bytes.
void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.name;
}

// Adds the case parameter to the plugged-in fixture.
class EmulatorUsbcCommand : public EmulatorUsbc,
                            public ::testing::WithParamInterface<CommandCase> {};

TEST_P(EmulatorUsbcCommand, IsAcceptedWithItsLengthOrRefused) {
    HidHost host(path);
    EXPECT_EQ(host.write(GetParam().report), GetParam().result);
    // A refused report must leave no trace. Every state the unit exposes stays at its power-on
    // value: no flash mode, no row or slot selected, no LED state, the display disabled and no
    // resets.
    if (GetParam().result < 0) {
        EXPECT_FALSE(host.error().empty());
        // Nothing changed.
        EXPECT_FALSE(tava.flash_mode());
        EXPECT_FALSE(tava.selected_row());
        EXPECT_FALSE(tava.selected_slot());
        EXPECT_FALSE(tava.led());
        EXPECT_EQ(tava.display_mode(), DisplayMode::Disable);
        EXPECT_EQ(tava.resets(), 0u);
    }
}

// Each case sits just inside or just outside a limit. The row is little-endian, so FF 03 is 1023
// and 00 04 is 1024. Flash mode takes only 0x50 here; 0x00 is accepted in CommandsSetTheirState.
// Reset needs 'R'. Slots run 0 to 3. LED pattern 0x14 passes and 0x13 does not. The report must be
// exactly 8 bytes and carry id 0xE1.
INSTANTIATE_TEST_SUITE_P(
    Reports, EmulatorUsbcCommand,
    ::testing::Values(CommandCase{"FlashOn", {0xE1, 0x02, 0x50, 0, 0, 0, 0, 0}, 8},
                      CommandCase{"SelectRow1023", {0xE1, 0x03, 0xFF, 0x03, 0, 0, 0, 0}, 8},
                      CommandCase{"LedFlash", {0xE1, 0x08, 0x01, 0x14, 0x00, 0x0A, 0, 0}, 8},
                      CommandCase{"SelectSlot3", {0xE1, 0x0A, 3, 0, 0, 0, 0, 0}, 8},
                      CommandCase{"FlashModeOtherValue", {0xE1, 0x02, 0x51, 0, 0, 0, 0, 0}, -1},
                      CommandCase{"SelectRow1024", {0xE1, 0x03, 0x00, 0x04, 0, 0, 0, 0}, -1},
                      CommandCase{"ResetWithoutR", {0xE1, 0x01, 0x00, 0, 0, 0, 0, 0}, -1},
                      CommandCase{"DisplayUnknownLetter", {0xE1, 0x07, 'C', 0, 0, 0, 0, 0}, -1},
                      CommandCase{
                          "LedUnknownPattern", {0xE1, 0x08, 0x01, 0x13, 0x00, 0x0A, 0, 0}, -1},
                      CommandCase{"SelectSlot4", {0xE1, 0x0A, 4, 0, 0, 0, 0, 0}, -1},
                      CommandCase{"UnknownCommand", {0xE1, 0x09, 0, 0, 0, 0, 0, 0}, -1},
                      CommandCase{"ShortCommand", {0xE1, 0x02, 0x50, 0, 0, 0, 0}, -1},
                      CommandCase{"LongCommand", {0xE1, 0x02, 0x50, 0, 0, 0, 0, 0, 0}, -1},
                      CommandCase{"UnknownReportId", {0xE3, 0x02, 0x50, 0, 0, 0, 0, 0}, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EmulatorUsbc, CommandsSetTheirState) {
    HidHost host(path);
    ASSERT_EQ(host.command(0x02, 0x50), 8);
    EXPECT_TRUE(tava.flash_mode());
    ASSERT_EQ(host.command(0x02, 0x00), 8);
    EXPECT_FALSE(tava.flash_mode());
    // The row is sent low byte first: 0x30 then 0x02 select row 0x230, which is 560.
    ASSERT_EQ(host.command(0x03, 0x30, 0x02), 8);
    EXPECT_EQ(tava.selected_row(), std::optional<uint16_t>(0x230));
    // The LED command's arguments go in a, b and d, with c zero. a=1 with b=0xFF means steady on,
    // a=1 with b=0x14 means flashing, and all zeros mean off.
    for (auto [a, b, c, led] : std::vector<std::tuple<uint8_t, uint8_t, uint8_t, UsbcLed>>{
             {0x01, 0xFF, 0x01, UsbcLed::On},
             {0x01, 0x14, 0x0A, UsbcLed::Flash},
             {0x00, 0x00, 0x00, UsbcLed::Off}}) {
        ASSERT_EQ(host.command(0x08, a, b, 0x00, c), 8);
        EXPECT_EQ(tava.led(), led);
    }
    ASSERT_EQ(host.command(0x0A, 2), 8);
    EXPECT_EQ(tava.selected_slot(), std::optional<uint8_t>(2));
}

// Names one row-report case: which image is running, the row written, whether flash mode is turned
// on and the row selected first, the row report's expected result, and whether the data must end
// up stored.
struct RowCase {
    const char* name;
    RunningImage running;
    uint16_t row;
    bool flash_on;
    bool selected;
    int result;
    bool stored;
};
void PrintTo(const RowCase& c, std::ostream* os) {
    *os << c.name;
}

// This fixture plugs nothing itself, because each case builds its own unit with the running image
// under test.
class EmulatorUsbcRow : public ::testing::TestWithParam<RowCase> {
protected:
    common::ScopedVirtualClock clock;
    platform::sim::ScopedMachine machine;
    platform::sim::ScopedHidBus bus;
};

TEST_P(EmulatorUsbcRow, IsStoredOnlyWhenFlashModeIsOnAndTheRowSelected) {
    const RowCase& c = GetParam();
    UsbcConfig config;
    config.running = c.running;
    UsbcTava unit(config);
    HidHost host(unit.plug());
    if (c.flash_on) {
        ASSERT_EQ(host.command(0x02, 0x50), 8);
    }
    // To test a wrong selection, the case selects the row after the written one (601 for a write
    // to 600), so the row report names a row that is not selected.
    uint16_t selected = c.selected ? c.row : static_cast<uint16_t>(c.row + 1);
    ASSERT_EQ(
        host.command(0x03, static_cast<uint8_t>(selected), static_cast<uint8_t>(selected >> 8)), 8);
    // The data holds the bytes 1 to 128, so a stored row can never be mistaken for an erased row,
    // which reads back as 0xFF.
    Bytes data(kUsbcRowSize);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i + 1);
    }
    // 132 is the 4-byte header plus 128 row bytes. The FlashModeOff and OtherRowSelected cases
    // show that a report of the right length is still answered 132 even when its data is dropped.
    EXPECT_EQ(host.row(c.row, data.data()), c.result);
    // A row that was not stored must read back erased, and rows_written() lists only a row that
    // was actually stored.
    EXPECT_EQ(unit.row(c.row), c.stored ? data : Bytes(kUsbcRowSize, 0xFF));
    EXPECT_EQ(unit.rows_written(),
              c.stored ? std::vector<uint16_t>{c.row} : std::vector<uint16_t>{});
}

// Rows are 0 to 47 for the boot rows, 48 to 509 for image 1 with its meta row at 1023, 510 and 511
// reserved, 512 to 1016 for image 2 with its meta row at 1022, and 1017 to 1021 reserved. Only the
// area and meta row of the image that is not running take writes.
INSTANTIATE_TEST_SUITE_P(
    Flash, EmulatorUsbcRow,
    ::testing::Values(
        // Running image 1: image 2's rows 512-1016 and meta row 1022 are open.
        RowCase{"Image2AreaFirst", RunningImage::Image1, 512, true, true, 132, true},
        RowCase{"Image2AreaLast", RunningImage::Image1, 1016, true, true, 132, true},
        RowCase{"Image2Meta", RunningImage::Image1, 1022, true, true, 132, true},
        RowCase{"FlashModeOff", RunningImage::Image1, 600, false, true, 132, false},
        RowCase{"OtherRowSelected", RunningImage::Image1, 600, true, false, 132, false},
        RowCase{"RunningArea", RunningImage::Image1, 48, true, true, -1, false},
        RowCase{"RunningMeta", RunningImage::Image1, 1023, true, true, -1, false},
        RowCase{"BootRow0", RunningImage::Image1, 0, true, true, -1, false},
        RowCase{"BootRow47", RunningImage::Image1, 47, true, true, -1, false},
        RowCase{"Reserved510", RunningImage::Image1, 510, true, true, -1, false},
        RowCase{"Reserved511", RunningImage::Image1, 511, true, true, -1, false},
        RowCase{"Reserved1017", RunningImage::Image1, 1017, true, true, -1, false},
        RowCase{"Reserved1021", RunningImage::Image1, 1021, true, true, -1, false},
        // Running image 2: image 1's rows 48-509 and meta row 1023.
        RowCase{"Image1AreaFirst", RunningImage::Image2, 48, true, true, 132, true},
        RowCase{"Image1AreaLast", RunningImage::Image2, 509, true, true, 132, true},
        RowCase{"Image1Meta", RunningImage::Image2, 1023, true, true, 132, true},
        RowCase{"RunningArea2", RunningImage::Image2, 512, true, true, -1, false},
        RowCase{"RunningMeta2", RunningImage::Image2, 1022, true, true, -1, false},
        // The bootloader takes either image.
        RowCase{"BootloaderImage1", RunningImage::Bootloader, 48, true, true, 132, true},
        RowCase{"BootloaderImage2", RunningImage::Bootloader, 1016, true, true, 132, true},
        RowCase{"BootloaderBootRows", RunningImage::Bootloader, 20, true, true, -1, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Flash mode is on and row 512 is open, so the only flaw is the length: 131 bytes, one short of
// 132. The report is refused and nothing is recorded.
TEST_F(EmulatorUsbc, RowReportOfAnotherLengthIsRefused) {
    HidHost host(path);
    ASSERT_EQ(host.command(0x02, 0x50), 8);
    ASSERT_EQ(host.command(0x03, 0x00, 0x02), 8);
    Bytes r{0xE2, 0x46, 0x00, 0x02};
    r.resize(131, 0xAB);
    EXPECT_EQ(host.write(r), -1);
    EXPECT_TRUE(tava.rows_written().empty());
}

// A slot record has a count byte, 0xFF, that many bytes, then 0xFF. The birth certificate's count
// of 16 puts its closing 0xFF at 6 + 16 = 22.
TEST_F(EmulatorUsbc, SlotsAreWrittenWholeAndReadBackFromTheSelectedSlot) {
    HidHost host(path);
    // The birth certificate is in slot 0 from the start, in the plain style.
    ASSERT_EQ(host.command(0x0A, 0), 8);
    // A slot read is feature report 0xE9 with 0x64 into 68 bytes. The reply starts E9 44, then the
    // slot, then 0, then the 64-byte record.
    auto [n0, birth] = host.get(68, {0xE9, 0x64});
    ASSERT_EQ(n0, 68);
    EXPECT_EQ(Bytes(birth.begin(), birth.begin() + 6), (Bytes{0xE9, 0x44, 0, 0, 16, 0xFF}));
    EXPECT_EQ(birth[6], 0x2A);
    EXPECT_EQ(birth[22], 0xFF);

    // A slot write is feature report 0xE8 44, then the slot (2), 0, then the record, padded with
    // zeros to the full 68 bytes.
    Bytes write{0xE8, 0x44, 2, 0x00, 3, 0xFF, 'a', 'b', 'c', 0xFF};
    write.resize(68, 0);
    ASSERT_EQ(host.send(write), 68);
    ASSERT_EQ(host.command(0x0A, 2), 8);
    auto [n, reply] = host.get(68, {0xE9, 0x64});
    ASSERT_EQ(n, 68);
    // The read-back equals the written report with only the id changed to 0xE9, and slot_record()
    // is the 64 bytes after the 4-byte header.
    Bytes expected = write;
    expected[0] = 0xE9;
    EXPECT_EQ(reply, expected);
    EXPECT_EQ(tava.slot_record(2), Bytes(write.begin() + 4, write.end()));

    // Slot 4 is out of range and 67 bytes is one short, so each of these writes is refused.
    Bytes bad_slot = write;
    bad_slot[2] = 4;
    EXPECT_EQ(host.send(bad_slot), -1);
    Bytes short_write(write.begin(), write.begin() + 67);
    EXPECT_EQ(host.send(short_write), -1);
}

TEST_F(EmulatorUsbc, SpoiltSlotWritesAreStoredShortOrChanged) {
    HidHost host(path);
    struct Case {
        SlotFault fault;
        Bytes stored;
    };
    // The same write to slot 2 runs under each fault. DropLastByte lowers the count from 3 to 2
    // and drops 'c' but keeps the closing 0xFF. ChangeLastByte stores 'c' XOR 0xFF. Each pass
    // overwrites slot 2, so each compare sees only that pass's write.
    for (const auto& c : {Case{SlotFault::None, {3, 0xFF, 'a', 'b', 'c', 0xFF}},
                          Case{SlotFault::DropLastByte, {2, 0xFF, 'a', 'b', 0xFF}},
                          Case{SlotFault::ChangeLastByte, {3, 0xFF, 'a', 'b', 'c' ^ 0xFF, 0xFF}}}) {
        // Labels any failure with the fault's numeric value.
        SCOPED_TRACE(static_cast<int>(c.fault));
        tava.spoil_slot_writes(c.fault);
        Bytes write{0xE8, 0x44, 2, 0x00, 3, 0xFF, 'a', 'b', 'c', 0xFF};
        write.resize(68, 0);
        ASSERT_EQ(host.send(write), 68);
        Bytes expected = c.stored;
        expected.resize(64, 0);
        EXPECT_EQ(tava.slot_record(2), expected);
    }
}

TEST_F(EmulatorUsbc, SlotReadWithoutASelectedSlotIsRefused) {
    HidHost host(path);
    // A fresh unit has no slot selected, so a slot read has nothing to return and fails.
    EXPECT_EQ(host.get(68, {0xE9, 0x64}).first, -1);
}

TEST_F(EmulatorUsbc, EdidPagesAreKeptForTheNextAttachment) {
    HidHost host(path);
    // An EDID page is feature report E5 45, then the page number and 0, then 128 bytes. Pages 0
    // and 1 are filled with 0x10 and 0x11 so the 256-byte result shows which page landed where.
    for (uint16_t page : {0, 1}) {
        Bytes r{0xE5, 0x45, static_cast<uint8_t>(page), 0};
        r.resize(132, static_cast<uint8_t>(0x10 + page));
        EXPECT_EQ(host.send(r), 132);
    }
    Bytes expected(256, 0x10);
    std::fill(expected.begin() + 128, expected.end(), 0x11);
    EXPECT_EQ(tava.edid(), expected);
    Bytes page2{0xE5, 0x45, 2, 0};
    page2.resize(132);
    // Only pages 0 and 1 exist, so page 2 is refused.
    EXPECT_EQ(host.send(page2), -1);
}

TEST_F(EmulatorUsbc, FailedReportNeverReachesTheUnit) {
    HidHost host(path);
    // Counting from when it is armed, only the second report fails, with the fixed error text, and
    // its command never reaches the unit. The retry that follows goes through.
    tava.fail_report(2);
    EXPECT_EQ(host.command(0x08, 0x01, 0xFF, 0x00, 0x01), 8);
    EXPECT_EQ(host.command(0x02, 0x50), -1);
    EXPECT_EQ(host.error(), L"Emulated report failure");
    EXPECT_FALSE(tava.flash_mode());
    EXPECT_EQ(host.command(0x02, 0x50), 8) << "only the second report fails";
    EXPECT_TRUE(tava.flash_mode());
}

TEST_F(EmulatorUsbc, ShortAndEmptyRepliesFillOnlyWhatTheyCarry) {
    HidHost host(path);
    for (size_t len : {size_t{10}, size_t{0}}) {
        // short_reply(len) makes a feature read return only len bytes. The buffer past them keeps
        // what the host put there, so with len 0 byte 0 is still the request's 0xE0.
        tava.short_reply(len);
        auto [n, buf] = host.get(64, {0xE0});
        EXPECT_EQ(n, static_cast<int>(len));
        Bytes expected(64, 0);
        expected[0] = 0xE0;
        auto info = tava.device_info_bytes();
        std::copy_n(info.begin(), len, expected.begin());
        EXPECT_EQ(buf, expected);
    }
    tava.clear_faults();
    EXPECT_EQ(host.get(64, {0xE0}).first, 64);
}

TEST_F(EmulatorUsbc, AnOutputReportTakenInPartIsCountedButNotActedOn) {
    HidHost host(path);
    // The write reports 5 bytes taken, and the unit ignores the partial command: led() stays empty
    // rather than becoming Off.
    tava.short_write(5);
    EXPECT_EQ(host.write({0xE1, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}), 5);
    EXPECT_FALSE(tava.led());
    tava.clear_faults();
    EXPECT_EQ(host.write({0xE1, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}), 8);
    EXPECT_EQ(tava.led(), UsbcLed::Off);
}

TEST_F(EmulatorUsbc, UnpluggedMidUpdateTheUnitLeavesAndItsHandleFails) {
    HidHost host(path);
    // write_row sends four reports: flash on, select, row, flash off. After three the unit leaves,
    // so row 512 is already stored when the fourth report fails.
    tava.unplug_after(3);
    Bytes data(kUsbcRowSize, 0x5A);
    EXPECT_FALSE(host.write_row(512, data.data()));  // the fourth report finds no unit
    EXPECT_EQ(tava.rows_written(), std::vector<uint16_t>{512});
    EXPECT_EQ(host.error(), L"No such device");
    EXPECT_FALSE(tava.path());
    EXPECT_EQ(platform::hid::hid_enumerate(kUsbcVendorId, 0), nullptr);
    // For good: no return is pending.
    common::sleep_for(60s);
    EXPECT_FALSE(tava.path());
}

TEST_F(EmulatorUsbc, APulledCableFailsTheReportAndTheUnitComesBackUnderANewPath) {
    HidHost host(path);
    // The second report, a feature read, fails because the cable is pulled. The unit reappears
    // exactly 1500 ms later: it is still gone at 1499 ms and back at 1500 ms.
    tava.pull_at_report(2, 1500ms);
    EXPECT_EQ(host.command(0x08, 0x01, 0xFF, 0x00, 0x01), 8);
    EXPECT_EQ(host.get(64, {0xE0}).first, -1) << "the second report finds no unit";
    EXPECT_EQ(host.error(), L"No such device");
    EXPECT_FALSE(tava.path());
    common::sleep_for(1499ms);
    EXPECT_FALSE(tava.path());
    common::sleep_for(1ms);
    ASSERT_TRUE(tava.path());
    EXPECT_NE(*tava.path(), path);
    // The old handle stays dead, and the returning unit keeps its state: the LED is still on from
    // the first command and no reset is counted.
    EXPECT_EQ(host.command(0x08, 0x00), -1) << "the old handle stays dead";
    HidHost again(*tava.path());
    EXPECT_EQ(again.get(64, {0xE0}).first, 64);
    EXPECT_EQ(tava.led(), UsbcLed::On) << "what it held is kept";
    EXPECT_EQ(tava.resets(), 0u);
}

TEST_F(EmulatorUsbc, TraceRecordsEveryReportWithTimeKindBytesAndResult) {
    HidHost host(path);
    ASSERT_EQ(host.command(0x02, 0x50), 8);
    // Moves virtual time by hand, so the later entries carry 25 ms while the first carries 0.
    clock->advance(25ms);
    ASSERT_EQ(host.command(0x0A, 9), -1);
    auto [n, buf] = host.get(64, {0xE0});
    ASSERT_EQ(n, 64);
    Bytes page{0xE5, 0x45, 0, 0};
    page.resize(132, 0x77);
    ASSERT_EQ(host.send(page), 132);

    // The refused slot select (slot 9) is traced with -1. The feature read is traced with the
    // bytes it returned, and the EDID page with the bytes sent.
    auto t = tava.trace();
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0], (HidReport{0ms, ReportKind::Output, {0xE1, 0x02, 0x50, 0, 0, 0, 0, 0}, 8}));
    EXPECT_EQ(t[1], (HidReport{25ms, ReportKind::Output, {0xE1, 0x0A, 9, 0, 0, 0, 0, 0}, -1}));
    EXPECT_EQ(t[2], (HidReport{25ms, ReportKind::GetFeature, buf, 64}));
    EXPECT_EQ(t[3], (HidReport{25ms, ReportKind::SendFeature, page, 132}));
    tava.clear_trace();
    EXPECT_TRUE(tava.trace().empty());
}

}  // namespace
}  // namespace emulator
