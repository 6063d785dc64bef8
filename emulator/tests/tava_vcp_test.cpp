// The emulated unit's VCP side: codes, multi-packet framing, refusals and
// the trace.

#include <gtest/gtest.h>

#include <sstream>

#include "common/clock.hpp"
#include "emulator/tava.hpp"
#include "host.hpp"

namespace emulator {
namespace {

using platform::DWORD;
using testing::Host;

// Uses the same setup as the unit tests: a virtual clock, a simulated machine, one default unit
// plugged in and a host on its endpoint.
class EmulatorVcp : public ::testing::Test {
protected:
    void SetUp() override {
        tava.plug(machine.get());
        host.ep = tava.endpoint();
    }
    common::ScopedVirtualClock clock;
    platform::sim::ScopedMachine machine;
    Tava tava;
    Host host;
};

// Plugging adds one monitor whose only physical monitor is the unit's endpoint. Unplugging removes
// it, and the endpoint then answers kGone.
TEST_F(EmulatorVcp, PlugsInAsOneMonitorWithTheUnitAsItsOnlyPhysicalMonitor) {
    ASSERT_EQ(machine->displays().monitors().size(), 1u);
    auto msetup = machine->displays().monitor(*tava.monitor());
    ASSERT_TRUE(msetup);
    ASSERT_EQ(msetup->physical.size(), 1u);
    EXPECT_EQ(msetup->physical[0], tava.endpoint());
    tava.unplug();
    EXPECT_TRUE(machine->displays().monitors().empty());
    EXPECT_FALSE(tava.monitor());
    EXPECT_EQ(host.get(0xE0).error(), kGone);
}

TEST_F(EmulatorVcp, ProbeAnswersTheConfiguredValue) {
    // 0xE0 answers probe_answer, which is 0x0511 by default; a second unit on the same machine
    // answers its own configured value.
    EXPECT_EQ(host.get(0xE0), 0x0511);
    TavaConfig c;
    c.probe_answer = 0x0000;
    Tava other(c);
    other.plug(machine.get());
    Host h{other.endpoint()};
    EXPECT_EQ(h.get(0xE0), 0x0000);
}

TEST_F(EmulatorVcp, DeviceInformationIsTheFiftySixByteBlockInItsWireLayout) {
    auto info = host.read_multi(0xE1);
    ASSERT_TRUE(info);
    std::vector<uint8_t> expected = {
        0x01,                                                     // image 1 running
        0xDE, 0xC0, 0x17, 0x5A,                                   // silicon id
        0x01, 0xF0, 0x00, 0x0B, 1,    0,    2,    7,    0, 0, 0,  // bootloader
        0x4D, 0x3C, 0x2B, 0x1A, 1,    4,    1,    100,  0, 0, 0,  // image 1
        0xFE, 0xCA, 0xAD, 0x0B, 1,    4,    0,    90,   0, 0, 0,  // image 2
        0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11,           // tava id, low half
        0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01,           // tava id, high half
        0x03,                                                     // HDMI
        0x00};
    EXPECT_EQ(*info, expected);
    EXPECT_EQ(tava.device_info_bytes(), expected);

    // Reading 56 bytes takes 30 reads of 0xE1: the length, 56 / 2 = 28 data words and a checksum
    // word.
    auto trace = tava.trace();
    ASSERT_EQ(trace.size(), 30u);  // length, 28 data words, checksum
    EXPECT_EQ(trace.front().value, 56u);
    // Each data word carries two bytes, high byte first, so bytes 0x01 and 0xDE give 0x01DE.
    EXPECT_EQ(trace[1].value, 0x01DEu);
    for (const auto& a : trace) {
        EXPECT_EQ(a.code, 0xE1);
        EXPECT_EQ(a.direction, Direction::Read);
        EXPECT_EQ(a.result, platform::kErrorSuccess);
    }
}

TEST_F(EmulatorVcp, MiniDisplayPortUnitReportsItsUnitByte) {
    TavaConfig c;
    c.kind = UnitKind::MiniDisplayPort;
    c.running = RunningImage::Image2;
    Tava mdp(c);
    // Byte 54 is the unit byte, 2 here against 3 for the default HDMI unit. Byte 0 follows the
    // running image, and device_info_bytes needs no plug.
    EXPECT_EQ(mdp.device_info_bytes()[54], 2);
    EXPECT_EQ(mdp.device_info_bytes()[0], 2);
}

TEST_F(EmulatorVcp, SlotRecordOfOddLengthIsReadWithOneTrailingZero) {
    // Reads of 0xE8 are refused until 0xE9 selects a slot.
    EXPECT_EQ(host.get(0xE8).error(), kRefused) << "no slot selected yet";
    ASSERT_TRUE(host.set(0xE9, 0));
    auto birth = host.read_multi(0xE8);
    ASSERT_TRUE(birth);
    auto record = tava.slot_record(0);
    // Slot 0's record starts with its own length, 19, and bytes 1 and 18 are 0xFF.
    ASSERT_EQ(record.size(), 19u);
    EXPECT_EQ(record[0], 19);
    EXPECT_EQ(record[1], 0xFF);
    EXPECT_EQ(record[18], 0xFF);
    // An odd-length record is read with one zero byte appended. trace[0] is the refused read and
    // trace[1] the select, so trace[2] is the read's length word, 20.
    record.push_back(0x00);
    EXPECT_EQ(*birth, record);
    EXPECT_EQ(tava.trace()[2].value, 20u) << "the length word is even";

    ASSERT_TRUE(host.set(0xE9, 2));
    auto empty = host.read_multi(0xE8);
    ASSERT_TRUE(empty);
    // An empty slot holds {3, 0xFF, 0xFF}, which is read as four bytes.
    EXPECT_EQ(*empty, (std::vector<uint8_t>{3, 0xFF, 0xFF, 0x00}));
}

TEST_F(EmulatorVcp, SlotWriteIsKeptOnlyWhenCommitted) {
    std::vector<uint8_t> record{6, 0xFF, 'a', 'b', 'c', 0xFF};
    ASSERT_TRUE(host.set(0xE9, 1));
    // The written record stays a working copy: reading 0xE8 returns it, but selecting the slot
    // again discards it.
    ASSERT_TRUE(host.write_multi(0xE8, record));
    EXPECT_EQ(host.read_multi(0xE8), record) << "the working copy";
    ASSERT_TRUE(host.set(0xE9, 1));  // selecting again drops the working copy
    EXPECT_EQ(host.read_multi(0xE8), (std::vector<uint8_t>{3, 0xFF, 0xFF, 0x00}));

    ASSERT_TRUE(host.write_multi(0xE8, record));
    // 0xEA commits the working copy into slot 1. Selecting slot 3 and then slot 1 reads the stored
    // record back.
    ASSERT_TRUE(host.set(0xEA, 0));
    EXPECT_EQ(tava.slot_record(1), record);
    ASSERT_TRUE(host.set(0xE9, 3));
    ASSERT_TRUE(host.set(0xE9, 1));
    EXPECT_EQ(host.read_multi(0xE8), record);
}

TEST_F(EmulatorVcp, SpoiltSlotWritesAreStoredShortOrChanged) {
    struct Case {
        SlotFault fault;
        std::vector<uint8_t> stored;
    };
    // DropLastByte stores the record without the byte before its closing 0xFF and lowers the
    // length from 6 to 5. ChangeLastByte keeps the length and XORs that byte with 0xFF. Every case
    // commits to slot 2, replacing the previous case's record.
    for (const auto& c : {Case{SlotFault::None, {6, 0xFF, 'a', 'b', 'c', 0xFF}},
                          Case{SlotFault::DropLastByte, {5, 0xFF, 'a', 'b', 0xFF}},
                          Case{SlotFault::ChangeLastByte, {6, 0xFF, 'a', 'b', 'c' ^ 0xFF, 0xFF}}}) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        tava.spoil_slot_writes(c.fault);
        ASSERT_TRUE(host.set(0xE9, 2));
        ASSERT_TRUE(host.write_multi(0xE8, {6, 0xFF, 'a', 'b', 'c', 0xFF}));
        ASSERT_TRUE(host.set(0xEA, 0));
        EXPECT_EQ(tava.slot_record(2), c.stored);
    }
}

TEST_F(EmulatorVcp, StagedValuesArriveByMultiPacketWrites) {
    ASSERT_TRUE(host.write_multi(0xE4, {0x01, 0x90, 0x01, 0x2C, 0x04, 0x00, 0x03, 0x00, 0, 60}));
    ASSERT_TRUE(host.write_multi(0xEB, {0x12, 0x34, 0x56, 0x78}));
    ASSERT_TRUE(
        host.write_multi(0xEF, {'T', 'a', 'v', 'a', ' ', 'D', 'i', 's', 'p', 'l', 'a', 'y'}));
    ASSERT_TRUE(host.write_multi(0xF0, {0x00, 0x01, 0xBE, 0xEF}));
    Staged s = tava.staged();
    // The screen fields come from the ten bytes in order. The serial and product id are four bytes
    // read high first, giving 0x12345678 and 0x0001BEEF.
    EXPECT_EQ(s.screen, (Screen{400, 300, 1024, 768, 60}));
    EXPECT_EQ(s.serial, 0x12345678u);
    EXPECT_EQ(s.name, "Tava Display");
    EXPECT_EQ(s.product_id, 0x0001BEEFu);
    // Staged values wait for a reattach, so the presentation keeps its name until then.
    EXPECT_EQ(tava.presentation().name, "Tava Kelp") << "nothing changes before re-attaching";
}

TEST_F(EmulatorVcp, OddLengthWriteClosesWithTheLastByteAndTheChecksum) {
    // "Tava" plus one letter: 5 bytes, two data words and 'K' << 8 | X.
    auto words = Host::frame({'T', 'a', 'v', 'a', 'K'});
    // Pairs go high byte first, so 'T', 'a' become 0x5461. With an odd length the last byte shares
    // the closing word with the XOR checksum in its low byte. An even length instead closes with a
    // separate word, checksum << 8 | 0x6A.
    EXPECT_EQ(words,
              (std::vector<uint16_t>{5, 0x5461, 0x7661, 0x4B00 | ('T' ^ 'a' ^ 'v' ^ 'a' ^ 'K')}));
    ASSERT_TRUE(host.write_words(0xEF, words));
    EXPECT_EQ(tava.staged().name, "TavaK");
}

// A write sent word by word with set(); words after refused_at are never sent.
struct RefusedWrite {
    const char* what;
    uint8_t code;
    std::vector<uint16_t> words;
    /// Index of the word that is refused.
    size_t refused_at;
};

class EmulatorVcpRefusal : public EmulatorVcp,
                           public ::testing::WithParamInterface<RefusedWrite> {};

// Slot 1 is selected first so the 0xE8 cases have a target. Staged values, flash and slot 1 must
// be the same after the refused word as before it.
TEST_P(EmulatorVcpRefusal, IsAFailedWriteAndChangesNothing) {
    const auto& c = GetParam();
    ASSERT_TRUE(host.set(0xE9, 1));
    tava.clear_trace();
    auto before_staged = tava.staged();
    auto before_flash = tava.flash();
    for (size_t i = 0; i < c.words.size(); ++i) {
        auto r = host.set(c.code, c.words[i]);
        if (i == c.refused_at) {
            ASSERT_FALSE(r) << c.what;
            EXPECT_EQ(r.error(), kRefused);
            break;
        }
        ASSERT_TRUE(r) << c.what << " word " << i;
    }
    EXPECT_EQ(tava.staged(), before_staged);
    EXPECT_EQ(tava.flash(), before_flash);
    EXPECT_EQ(tava.slot_record(1), (std::vector<uint8_t>{3, 0xFF, 0xFF}));
    // The unit is back to idle: a correct transfer goes through.
    EXPECT_TRUE(host.write_multi(0xEB, {1, 2, 3, 4})) << c.what;
}

// Lengths refused are 8 for a screen, 64 for a page, 5 for a serial, 2 for a product id, 0 and 14
// for a name, 65 and 2 for a slot record, and 512 anywhere. For {4, 0x0102, 0x0304} the XOR is
// 1^2^3^4 = 4, so only 0x046A closes it. For 'A', 'B', 'C' the XOR is 0x40, so 0x4340 closes it.
// The slot bytes 04 FF FF 00 XOR to 4, so 0x0000 is wrong.
INSTANTIATE_TEST_SUITE_P(
    Emulator, EmulatorVcpRefusal,
    ::testing::Values(
        RefusedWrite{"screen of 8 bytes", 0xE4, {8}, 0},
        RefusedWrite{"page of 64 bytes", 0xE5, {64}, 0},
        RefusedWrite{"serial of 5 bytes", 0xEB, {5}, 0},
        RefusedWrite{"product id of 2 bytes", 0xF0, {2}, 0},
        RefusedWrite{"empty name", 0xEF, {0}, 0}, RefusedWrite{"name of 14 bytes", 0xEF, {14}, 0},
        RefusedWrite{"slot record of 65 bytes", 0xE8, {65}, 0},
        RefusedWrite{"slot record of 2 bytes", 0xE8, {2}, 0},
        RefusedWrite{"length above 511", 0xEB, {512}, 0},
        RefusedWrite{"even checksum wrong", 0xEB, {4, 0x0102, 0x0304, 0x056A}, 3},
        RefusedWrite{"even checksum without 0x6A", 0xEB, {4, 0x0102, 0x0304, 0x0400}, 3},
        RefusedWrite{"odd checksum wrong", 0xEF, {3, 0x4142, 0x4300}, 2},
        RefusedWrite{"slot record checksum wrong", 0xE8, {4, 0x04FF, 0xFF00, 0x0000}, 3},
        // A page for the running image (image 1) is refused when it closes.
        RefusedWrite{"page of the running image", 0xE5,
                     [] {
                         // A 66-byte page transfer is a length word, 33 data words and a checksum
                         // word, so index 34 is the closing word. Page 0x0020 = 32 belongs to
                         // image 1, which is running.
                         auto w = Host::frame([] {
                             std::vector<uint8_t> p{0x00, 0x20};
                             p.resize(66, 0x5A);
                             return p;
                         }());
                         return w;
                     }(),
                     34},
        RefusedWrite{"page beyond the images", 0xE5,
                     [] {
                         // Page 992 lies one past 991, the last page 0xEC accepts.
                         std::vector<uint8_t> p{0x03, 0xE0};  // 992
                         p.resize(66, 0x5A);
                         return Host::frame(p);
                     }(),
                     34}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(EmulatorVcp, WordOnAnotherCodeDropsTheTransferInProgress) {
    // A serial transfer interrupted by a product-id word: that word starts a
    // transfer of its own, and the serial's next word, taken as a new
    // length, is refused.
    ASSERT_TRUE(host.set(0xEB, 4));
    ASSERT_TRUE(host.set(0xEB, 0x0102));
    ASSERT_TRUE(host.set(0xF0, 4));
    EXPECT_EQ(host.set(0xEB, 0x0304).error(), kRefused);
    EXPECT_FALSE(tava.staged().serial);
    EXPECT_FALSE(tava.staged().product_id);
    // A read in the middle of a write drops the write too.
    tava.clear_trace();
    ASSERT_TRUE(host.set(0xEF, 2));
    ASSERT_TRUE(host.set(0xEF, 0x4142));
    ASSERT_TRUE(host.get(0xE0));
    EXPECT_EQ(host.set(0xEF, 0x006A).error(), kRefused) << "0x006A is no name length";
    EXPECT_FALSE(tava.staged().name);
}

TEST_F(EmulatorVcp, ReadInterruptedByAnotherCodeStartsAfreshNextTime) {
    // The first 0xE1 read gives the length 56 and the second gives the first data word. The next
    // read_multi starts from the length again.
    ASSERT_EQ(host.get(0xE1), 56);
    ASSERT_TRUE(host.get(0xE1));
    ASSERT_TRUE(host.get(0xE0));  // abandons the device-information read
    auto info = host.read_multi(0xE1);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->size(), 56u);
}

struct SingleWrite {
    uint8_t code;
    uint16_t value;
    DWORD result;
};

class EmulatorSingleWrite : public EmulatorVcp,
                            public ::testing::WithParamInterface<SingleWrite> {};

TEST_P(EmulatorSingleWrite, IsAcceptedOrRefused) {
    const auto& c = GetParam();
    auto r = host.set(c.code, c.value);
    EXPECT_EQ(r ? platform::kErrorSuccess : r.error(), c.result)
        << std::hex << int(c.code) << " = " << c.value;
}

// Among these values, 0xE2 accepts only 0x0064 and 0x0164, and 0xE6 and 0xE7 accept only 1. 0xE9
// accepts slots 0 to 3, and 0xEC accepts pages 512 to 991 while image 1 runs. Writes to read-only
// or unknown codes give kNotSupported.
INSTANTIATE_TEST_SUITE_P(
    Emulator, EmulatorSingleWrite,
    ::testing::Values(SingleWrite{0xE2, 0x0064, 0}, SingleWrite{0xE2, 0x0164, 0},
                      SingleWrite{0xE2, 0x0364, kRefused}, SingleWrite{0xE2, 0x0165, kRefused},
                      SingleWrite{0xE6, 1, 0}, SingleWrite{0xE6, 0, kRefused},
                      SingleWrite{0xE7, 0, kRefused}, SingleWrite{0xE7, 2, kRefused},
                      SingleWrite{0xE9, 0, 0}, SingleWrite{0xE9, 3, 0},
                      SingleWrite{0xE9, 4, kRefused}, SingleWrite{0xE9, 0x0100, kRefused},
                      SingleWrite{0xEA, 0, kRefused},  // nothing selected
                      SingleWrite{0xEC, 512, 0}, SingleWrite{0xEC, 991, 0},
                      SingleWrite{0xEC, 511, kRefused}, SingleWrite{0xEC, 32, kRefused},
                      SingleWrite{0xEC, 992, kRefused}, SingleWrite{0xEC, 5, kRefused},
                      SingleWrite{0xE0, 1, kNotSupported}, SingleWrite{0xE1, 1, kNotSupported},
                      SingleWrite{0xE3, 1, kNotSupported}, SingleWrite{0xED, 1, kNotSupported},
                      SingleWrite{0x10, 1, kNotSupported}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(EmulatorVcp, ReadsOfWriteOnlyAndUnknownCodesAreNotSupported) {
    // Reads of codes that only take writes, and of the unknown 0x14, give kNotSupported rather
    // than kRefused.
    for (uint8_t code : {0xE2, 0xE4, 0xE5, 0xE6, 0xE7, 0xE9, 0xEA, 0xEB, 0xEC, 0xEF, 0xF0, 0x14}) {
        EXPECT_EQ(host.get(code).error(), kNotSupported) << std::hex << int(code);
    }
}

TEST_F(EmulatorVcp, StandardCodesAndCapabilitiesAreAnsweredOrRefusedAsConfigured) {
    for (uint8_t code : {0x02, 0x10, 0x52, 0xC8, 0xC9, 0xDF}) {
        EXPECT_TRUE(host.get(code)) << std::hex << int(code);
    }
    // 0x10 reports a maximum of 100, and the default capabilities string contains a vcp( list.
    EXPECT_EQ(host.ep->get_vcp(0x10)->maximum, 100u);
    EXPECT_NE(host.ep->capabilities()->find("vcp("), std::string::npos);

    TavaConfig c;
    // Removing one standard code or the capabilities string changes only that answer: 0x10 becomes
    // kNotSupported and capabilities are refused, while 0xDF still answers.
    c.standard_vcp.erase(0x10);
    c.capabilities.reset();
    Tava mute(c);
    mute.plug(machine.get());
    Host h{mute.endpoint()};
    EXPECT_EQ(h.get(0x10).error(), kNotSupported);
    EXPECT_TRUE(h.get(0xDF));
    EXPECT_EQ(h.ep->capabilities().error(), kRefused);
}

TEST_F(EmulatorVcp, TraceRecordsTimeCodeDirectionValueAndResult) {
    common::sleep_for(std::chrono::milliseconds{25});
    ASSERT_TRUE(host.set(0xE9, 2));
    common::sleep_for(std::chrono::milliseconds{25});
    (void)host.get(0xE4);
    using std::chrono::milliseconds;
    // Times are virtual time since the fixture's clock started, here 25ms and 50ms. A refused read
    // is recorded with value 0 and its error.
    EXPECT_EQ(tava.trace(),
              (std::vector<VcpAccess>{
                  {milliseconds{25}, 0xE9, Direction::Write, 2, platform::kErrorSuccess},
                  {milliseconds{50}, 0xE4, Direction::Read, 0, kNotSupported}}));
    std::ostringstream text;
    text << tava.trace()[0] << "; " << tava.trace()[1];
    // Each access prints as time, direction, code, value in four hex digits, then ok or the error
    // code in hex.
    EXPECT_EQ(text.str(), "25ms write 0xe9 = 0x0002 ok; 50ms read 0xe4 = 0x0000 error 0xc01e0584");
    tava.clear_trace();
    EXPECT_TRUE(tava.trace().empty());
}

// ---- faults ---------------------------------------------------------------

TEST_F(EmulatorVcp, FailedAccessNeverReachesTheUnit) {
    // The second access from now fails with the given error, so the first read still gives the
    // length 56.
    tava.fail_access(2, platform::kErrorGraphicsI2cErrorReceivingData);
    ASSERT_EQ(host.get(0xE1), 56);
    EXPECT_EQ(host.get(0xE1).error(), platform::kErrorGraphicsI2cErrorReceivingData);
    // The trace logs the failed read with value 0 and its error.
    EXPECT_EQ(host.get(0xE1), 0x01DE) << "the failed read did not move the transfer on";
    auto t = tava.trace();
    EXPECT_EQ(t[1].result, platform::kErrorGraphicsI2cErrorReceivingData);
    EXPECT_EQ(t[1].value, 0u);
}

TEST_F(EmulatorVcp, CorruptReadChecksum) {
    tava.corrupt_read_checksum();
    std::vector<uint16_t> words;
    for (int i = 0; i < 30; ++i) {
        words.push_back(*host.get(0xE1));
    }
    uint8_t x = 0;
    // XOR of both bytes of each of the 28 data words, words 1 to 28.
    for (int i = 1; i < 29; ++i) {
        x ^= static_cast<uint8_t>(words[i] >> 8) ^ static_cast<uint8_t>(words[i]);
    }
    // Corruption changes only the checksum's high byte, and the 0x6A low byte stays.
    EXPECT_NE(words[29], (x << 8) | 0x6A);
    EXPECT_EQ(words[29] & 0xFF, 0x6A);
    tava.corrupt_read_checksum(false);
    // With corruption switched off, a full read succeeds again.
    EXPECT_TRUE(host.read_multi(0xE1));
}

TEST_F(EmulatorVcp, AnnouncedReadLengthIsSentWithAMatchingChecksum) {
    // The announced length replaces 56: 54 cuts the block, 58 adds zero bytes after it, and 0
    // gives an empty read.
    for (uint16_t len : {54, 58, 0}) {
        tava.announce_read_length(len);
        auto bytes = host.read_multi(0xE1);
        ASSERT_TRUE(bytes);
        ASSERT_EQ(bytes->size(), len);
        auto full = tava.device_info_bytes();
        for (size_t i = 0; i < len; ++i) {
            EXPECT_EQ((*bytes)[i], i < full.size() ? full[i] : 0) << i;
        }
    }
    tava.announce_read_length(57);
    // 57 is sent as the length unchanged.
    EXPECT_EQ(host.get(0xE1), 57);
    for (int i = 0; i < 29; ++i) {
        ASSERT_TRUE(host.get(0xE1));  // 29 data words for an odd length
    }
}

TEST_F(EmulatorVcp, UnplugAfterNAccessesStopsAnsweringAndLeavesTheMachine) {
    // Three accesses are answered. The fourth gets kGone, the unit leaves the machine, and later
    // time never brings it back.
    tava.unplug_after(3);
    EXPECT_TRUE(host.get(0xE0));
    EXPECT_TRUE(host.get(0xE0));
    EXPECT_TRUE(host.get(0xE0));
    EXPECT_EQ(host.get(0xE0).error(), kGone);
    EXPECT_TRUE(machine->displays().monitors().empty());
    common::sleep_for(std::chrono::seconds{60});
    EXPECT_TRUE(machine->displays().monitors().empty()) << "an unplugged unit does not come back";
}

TEST_F(EmulatorVcp, RefuseWrite) {
    // A counted refusal hits one write only, and the refused word also ends the serial transfer,
    // so a full write_multi afterwards succeeds. Without a count every write to the code is
    // refused until clear_faults.
    tava.refuse_write(0xEB, 2);  // the second write to 0xEB from now
    EXPECT_TRUE(host.set(0xEB, 4));
    EXPECT_EQ(host.set(0xEB, 0x0102).error(), kRefused);
    EXPECT_TRUE(host.write_multi(0xEB, {1, 2, 3, 4})) << "only that one write";
    tava.refuse_write(0xE6);  // every one
    EXPECT_EQ(host.set(0xE6, 1).error(), kRefused);
    EXPECT_EQ(host.set(0xE6, 1).error(), kRefused);
    tava.clear_faults();
    EXPECT_TRUE(host.set(0xE6, 1));
}

}  // namespace
}  // namespace emulator
