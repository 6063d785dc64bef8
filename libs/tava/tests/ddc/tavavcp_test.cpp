// The DDC/CI device protocol, against a scripted endpoint (exact words,
// timing and failures) and against the emulated unit.

#include "tava/device/ddc/tavavcp.hpp"

#include <gtest/gtest.h>

#include <numeric>

#include "common/clock.hpp"
#include "control.hpp"
#include "emulator/tava.hpp"
#include "quorv_logger/capture.hpp"
#include "scripted_ddc.hpp"

namespace tava::device::ddc::tavavcp {
namespace {

using namespace std::chrono_literals;
using quorv_logger::Level;
using tava::testing::ScriptedDdc;
using Access = ScriptedDdc::Access;

// The log target of the protocol code; the log assertions below look only at lines under it.
constexpr std::string_view kTarget = "tava::device::ddc::tavavcp";

// XOR of all bytes, the checksum byte of a multi-packet transfer. Example: {0x12, 0x34} gives
// 0x26.
uint8_t xor_of(const std::vector<uint8_t>& v) {
    return std::accumulate(v.begin(), v.end(), uint8_t{0},
                           [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a ^ b); });
}

// Fixture with one simulated monitor whose only physical monitor is the scripted endpoint. The
// virtual clock makes every wait exact and instant, so tests can assert elapsed times. Members are
// destroyed in reverse order, so the control goes before the machine and the clock.
class TavaVcpScripted : public ::testing::Test {
protected:
    void SetUp() override {
        script = std::make_shared<ScriptedDdc>();
        platform::sim::MonitorSetup msetup;
        msetup.physical = {script};
        // Opens the control through the physical-monitor lookup, so the protocol functions reach
        // script over the simulated DDC path.
        control = tava::testing::open_control(machine->displays().add_monitor(std::move(msetup)));
        ASSERT_NE(control, nullptr);
    }
    common::ScopedVirtualClock clock;
    platform::sim::ScopedMachine machine;
    quorv_logger::LogCapture logs;
    std::shared_ptr<ScriptedDdc> script;
    std::unique_ptr<quorv_monitor::MonitorControl> control;
};

// ---- multi-packet write ---------------------------------------------------

struct WriteCase {
    // what names the case in failure messages. data is the payload, and words lists the exact VCP
    // values expected on the wire, in order.
    const char* what;
    std::vector<uint8_t> data;
    std::vector<uint32_t> words;
};

// Produces bytes 1, 4, 7 and so on, wrapping at 256. Example: index 100 gives 301 mod 256 = 45.
std::vector<uint8_t> counting(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i] = static_cast<uint8_t>(i * 3 + 1);
    }
    return v;
}

// Expected words of a 511-byte write: the length, then 255 big-endian byte pairs, then a closing
// word holding the odd last byte high and the XOR checksum low.
std::vector<uint32_t> words_of_511() {
    auto d = counting(511);
    std::vector<uint32_t> w{511};
    for (size_t i = 0; i + 1 < 511; i += 2) {
        w.push_back(uint32_t{d[i]} << 8 | d[i + 1]);
    }
    w.push_back(uint32_t{d[510]} << 8 | xor_of(d));
    return w;
}

class TavaVcpSetMulti : public TavaVcpScripted, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(TavaVcpSetMulti, SendsTheLengthTheDataWordsAndTheClosingWordPaced) {
    const auto& c = GetParam();
    ASSERT_TRUE(set_vcp_api_multi_packet(*control, 0xE5, c.data)) << c.what;
    EXPECT_EQ(script->written_values(), c.words) << c.what;
    // 50 ms before the length word and the closing word, 25 ms before each
    // data word.
    const auto& log = script->log;
    ASSERT_EQ(log.size(), c.words.size());
    // The first word goes out 50 ms after the start, so the writer waits before sending, not
    // after.
    EXPECT_EQ(log.front().time, 50ms);
    // Only the data words, between the first and last entries, are checked for the 25 ms step.
    for (size_t i = 1; i + 1 < log.size(); ++i) {
        EXPECT_EQ(log[i].time - log[i - 1].time, 25ms) << i;
    }
    EXPECT_EQ(log.back().time - log[log.size() - 2].time, 50ms);
    for (const auto& a : log) {
        EXPECT_EQ(a.code, 0xE5);
    }
}

// Closing-word rules traced. Even lengths end with checksum << 8 | 0x6A: {0x12, 0x34} gives
// 0x266A, and no data gives 0x006A. Odd lengths put the last byte high and the checksum low:
// {0x12, 0x34, 0x56} gives 0x5670, and {0xAB} gives 0xABAB because the checksum of one byte is
// that byte.
INSTANTIATE_TEST_SUITE_P(
    TavaVcp, TavaVcpSetMulti,
    ::testing::Values(WriteCase{"nothing", {}, {0, 0x006A}},
                      WriteCase{"two bytes", {0x12, 0x34}, {2, 0x1234, 0x266A}},
                      WriteCase{"three bytes", {0x12, 0x34, 0x56}, {3, 0x1234, 0x5670}},
                      WriteCase{"one byte", {0xAB}, {1, 0xABAB}},
                      WriteCase{"511 bytes", counting(511), words_of_511()}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// 511 bytes is the largest write. 512 fails with an InvalidData packet error before any word is
// sent or any wait begins.
TEST_F(TavaVcpScripted, WriteOf512BytesIsRefusedBeforeAnyTraffic) {
    auto r = set_vcp_api_multi_packet(*control, 0xE5, counting(512));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), TavaDeviceError::Kind::PacketError);
    ASSERT_NE(r.error().io_error(), nullptr);
    EXPECT_EQ(r.error().io_error()->kind(), common::IoErrorKind::InvalidData);
    EXPECT_EQ(r.error().message(),
              "Packet error reading or parsing data: Multi-packet write too large: length was: "
              "512");
    EXPECT_TRUE(
        logs.contains(Level::Error, kTarget, "Multi-packet write too large: length was: 512"));
    EXPECT_TRUE(script->log.empty());
    EXPECT_EQ(clock->elapsed(), 0ns);
}

TEST_F(TavaVcpScripted, WriteStopsAtTheFirstFailedWord) {
    // Write numbers count from 0, so write 2 is the second data word, 0x5678. The script logs it
    // before failing, so it shows among the written values, while the closing word is never sent.
    script->failing_writes[2] = platform::kErrorGraphicsI2cErrorTransmittingData;
    auto r = set_vcp_api_multi_packet(*control, 0xEB, {0x12, 0x34, 0x56, 0x78});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), TavaDeviceError(TavaDeviceError::CommunicationError{}));
    EXPECT_EQ(script->written_values(), (std::vector<uint32_t>{4, 0x1234, 0x5678}));
    auto text =
        "Writing single data packet failed: (0xeb, 0x5678): " +
        ::ddc::DdcError::from_os(platform::kErrorGraphicsI2cErrorTransmittingData).message();
    EXPECT_TRUE(logs.contains(Level::Error, kTarget, text)) << text;
}

TEST_F(TavaVcpScripted, WriteLogsItsSteps) {
    ASSERT_TRUE(set_vcp_api_multi_packet(*control, 0xEF, {0x12, 0x34, 0x56}));
    // The trace lines in exact order. Three bytes make one loop pass for the single whole pair,
    // and the odd tail goes into the closing word.
    auto texts = logs.texts(kTarget);
    std::vector<std::string> expected{"set_vcp_api_multi_packet",
                                      "opcode: 0xef",
                                      "data: [18, 52, 86]",
                                      "data_length: 3",
                                      "length_is_odd: true",
                                      "loop index: 0",
                                      "bytes: 0x1234",
                                      "data length is odd, no padding on checksum",
                                      "final_data_tx: 5670",
                                      "data_sent: 6"};
    EXPECT_EQ(texts, expected);
}

TEST_F(TavaVcpScripted, SingleWrite) {
    // A single write does not wait; it lands at time 0.
    ASSERT_TRUE(set_vcp_single_packet(*control, 0xE2, 0x0264));
    EXPECT_EQ(script->log, (std::vector<Access>{{0ns, true, 0xE2, 0x0264}}));
    // The script's write counter runs across calls, so index 1 is the next write, made by this
    // second call.
    script->failing_writes[1] = platform::kErrorGraphicsDdcciInvalidData;
    auto r = set_vcp_single_packet(*control, 0xE9, 3);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), TavaDeviceError::Kind::CommunicationError);
    auto text = "Writing single data packet failed: (0xe9, 0x0003): " +
                ::ddc::DdcError::from_os(platform::kErrorGraphicsDdcciInvalidData).message();
    EXPECT_TRUE(logs.contains(Level::Error, kTarget, text)) << text;
}

// ---- multi-packet read ------------------------------------------------------

TEST_F(TavaVcpScripted, ReadTakesLengthDataAndChecksumTwentyFiveMillisecondsApart) {
    // Length 4, two data words, then the checksum word in even form: the XOR of the data bytes
    // high and 0x6A low.
    script->reads = {4, 0x0102, 0x0304, (0x01 ^ 0x02 ^ 0x03 ^ 0x04) << 8 | 0x6A};
    auto r = get_vcp_api_multi_packet(*control, 0xE8);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (std::vector<uint8_t>{1, 2, 3, 4}));
    ASSERT_EQ(script->log.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        // Every read, the length read included, comes 25 ms after the one before it.
        EXPECT_EQ(script->log[i], (Access{25ms * (i + 1), false, 0xE8, 0}));
    }
    EXPECT_TRUE(script->reads.empty());
}

TEST_F(TavaVcpScripted, FailedLengthReadGivesAnEmptyPayloadAfterOneChecksumRead) {
    // A failed length read is treated as length 0. No data words are read, and the single checksum
    // read of 0x006A matches the empty payload, whose XOR is 0.
    script->reads = {std::unexpected(platform::kErrorGraphicsI2cErrorReceivingData), 0x006A};
    auto r = get_vcp_api_multi_packet(*control, 0xE1);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->empty());
    EXPECT_EQ(script->read_count(), 2u);
    EXPECT_TRUE(logs.contains(
        Level::Warn, kTarget,
        "Could not fetch packet_len: " +
            ::ddc::DdcError::from_os(platform::kErrorGraphicsI2cErrorReceivingData).message()));
    EXPECT_TRUE(logs.contains(Level::Trace, kTarget, "checksum (calculated): 0x6a"));
}

TEST_F(TavaVcpScripted, ReadLengthLimit) {
    // A length of 512 is refused right after the length read, with no data or checksum read.
    script->reads = {512};
    auto r = get_vcp_api_multi_packet(*control, 0xE1);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "Packet error reading or parsing data: Multi-packet read too large: length was: "
              "512");
    EXPECT_TRUE(
        logs.contains(Level::Error, kTarget, "Multi-packet read too large: length was: 512"));
    EXPECT_EQ(script->read_count(), 1u);

    // A length of 511 is accepted. 255 whole words are read, the checksum covers those 510 bytes,
    // and the last byte is never fetched.
    script->reads = {511};
    std::vector<uint8_t> expected;
    for (int i = 0; i < 255; ++i) {
        script->reads.push_back(0x0102 + i);
        expected.push_back(static_cast<uint8_t>((0x0102 + i) >> 8));
        expected.push_back(static_cast<uint8_t>(0x0102 + i));
    }
    script->reads.push_back(xor_of(expected) << 8 | 0x6A);
    auto full = get_vcp_api_multi_packet(*control, 0xE1);
    ASSERT_TRUE(full);
    EXPECT_EQ(*full, expected) << "an odd length leaves its last byte unread";
    EXPECT_TRUE(script->reads.empty());
}

TEST_F(TavaVcpScripted, OddLengthReadsTheWholeWordsOnlyAndChecksTheEvenForm) {
    // Length 5 reads two words, not three, and expects the even-form checksum of the four bytes
    // read.
    script->reads = {5, 0x4142, 0x4344, (0x41 ^ 0x42 ^ 0x43 ^ 0x44) << 8 | 0x6A};
    auto r = get_vcp_api_multi_packet(*control, 0xE8);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (std::vector<uint8_t>{0x41, 0x42, 0x43, 0x44}));
    EXPECT_EQ(script->read_count(), 4u);
}

TEST_F(TavaVcpScripted, DataReadFailingAtWordThreeStillReadsTheChecksum) {
    // Length 8 means four data words; the fourth read fails after three succeed.
    script->reads = {8,
                     0x0102,
                     0x0304,
                     0x0506,
                     std::unexpected(platform::kErrorGraphicsI2cErrorReceivingData),
                     0x1234};
    auto r = get_vcp_api_multi_packet(*control, 0xE1);
    ASSERT_FALSE(r);
    // The error is a packet error wrapping the OS code of the failed read.
    EXPECT_EQ(r.error(), TavaDeviceError::packet_error(common::IoError::from_os(
                             platform::kErrorGraphicsI2cErrorReceivingData)));
    // The checksum is still read after the failure, and the logged calculated value covers only
    // bytes 1 to 6.
    EXPECT_EQ(script->read_count(), 6u) << "length, three words, the failed one, checksum";
    EXPECT_TRUE(script->reads.empty());
    EXPECT_TRUE(logs.contains(Level::Trace, kTarget, "display_result.is_err()"));
    EXPECT_TRUE(logs.contains(Level::Error, kTarget,
                              fmt::format("Error, checksums don't match: {} vs calculated {}",
                                          0x1234, (1 ^ 2 ^ 3 ^ 4 ^ 5 ^ 6) << 8 | 0x6A)));
}

struct ChecksumCase {
    const char* what;
    // The answer for the checksum read: either a word, or the error code the read fails with.
    std::expected<uint16_t, platform::DWORD> checksum;
};

class TavaVcpReadChecksum : public TavaVcpScripted,
                            public ::testing::WithParamInterface<ChecksumCase> {};

TEST_P(TavaVcpReadChecksum, UntrustworthyDataIsAPacketError) {
    // The data 0x12, 0x34 has XOR 0x26, so 0x266A is the only accepted checksum. The cases differ
    // from it in the high byte, in the low byte, or by failing. A failed read is compared as 0.
    const auto& c = GetParam();
    script->reads = {2, 0x1234, c.checksum};
    auto r = get_vcp_api_multi_packet(*control, 0xE8);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().kind(), TavaDeviceError::Kind::PacketError);
    uint16_t read = c.checksum ? *c.checksum : 0;
    auto message = fmt::format("Error, checksums don't match: {} vs calculated {}", read, 0x266A);
    EXPECT_TRUE(logs.contains(Level::Error, kTarget, message)) << message;
    ASSERT_NE(r.error().io_error(), nullptr);
    EXPECT_EQ(r.error().io_error()->kind(), common::IoErrorKind::InvalidData);
    // The logged mismatch text is also the I/O error's message.
    EXPECT_EQ(r.error().io_error()->message(), message);
    if (!c.checksum) {
        auto warning =
            "Could not fetch checksum: " + ::ddc::DdcError::from_os(c.checksum.error()).message();
        EXPECT_TRUE(logs.contains(Level::Warn, kTarget, warning)) << warning;
    }
}

INSTANTIATE_TEST_SUITE_P(
    TavaVcp, TavaVcpReadChecksum,
    ::testing::Values(ChecksumCase{"wrong checksum byte", 0x276A},
                      ChecksumCase{"checksum without 0x6A", 0x2600},
                      ChecksumCase{"failed checksum read",
                                   std::unexpected(platform::kErrorGraphicsDdcciInvalidData)}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(TavaVcpScripted, ReadLogsItsSteps) {
    script->reads = {2, 0x1234, 0x266A};
    ASSERT_TRUE(get_vcp_api_multi_packet(*control, 0xE8));
    auto texts = logs.texts(kTarget);
    // A two-byte read gives eight trace lines: entry, opcode, length, one loop pass, the raw
    // value, the buffer, and both checksums.
    ASSERT_EQ(texts.size(), 8u);
    EXPECT_EQ(texts[0], "get_vcp_api_multi_packet");
    EXPECT_EQ(texts[1], "opcode: 0xe8");
    EXPECT_EQ(texts[2], "packet_len: 2");
    EXPECT_EQ(texts[3], "loop index: 0");
    // Only the prefix is checked; the rest depends on how the raw VCP value is formatted.
    EXPECT_EQ(texts[4].rfind("vcp packet value: ", 0), 0u);
    EXPECT_EQ(texts[5], "data_buffer: [18, 52]");
    EXPECT_EQ(texts[6], "checksum (read): 0x266a");
    EXPECT_EQ(texts[7], "checksum (calculated): 0x266a");
}

// ---- probe -------------------------------------------------------------------

TEST_F(TavaVcpScripted, Probe) {
    // Three probes take one answer each: 0x0511 passes quietly, 0x0000 passes with a warning, and
    // a read error fails the probe.
    script->reads = {0x0511, 0x0000,
                     std::unexpected(platform::kErrorGraphicsI2cErrorReceivingData)};
    EXPECT_TRUE(probe(*control));
    EXPECT_FALSE(logs.contains(Level::Warn, kTarget, "Probe failed value check."));
    EXPECT_TRUE(probe(*control)) << "a wrong answer is only a warning";
    EXPECT_TRUE(logs.contains(Level::Warn, kTarget, "Probe failed value check."));
    auto r = probe(*control);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), TavaDeviceError::probe_error(::ddc::DdcError::from_os(
                             platform::kErrorGraphicsI2cErrorReceivingData)));
    EXPECT_TRUE(logs.contains(Level::Error, kTarget, "Unable to probe device"));
    // Each probe traces one entry line, and every access reads code 0xE0.
    EXPECT_EQ(logs.count(Level::Trace, kTarget, "probe"), 3u);
    for (const auto& a : script->log) {
        EXPECT_EQ(a.code, 0xE0);
    }
    EXPECT_EQ(clock->elapsed(), 0ns) << "the probe does not wait";
}

// ---- against the emulated unit -------------------------------------------

class TavaVcpOnEmulator : public ::testing::Test {
protected:
    void SetUp() override {
        // Plugs the emulated unit into the simulated machine and opens its monitor the same way as
        // the scripted fixture.
        control = tava::testing::open_control(unit.plug(machine.get()));
        ASSERT_NE(control, nullptr);
    }
    common::ScopedVirtualClock clock;
    platform::sim::ScopedMachine machine;
    quorv_logger::LogCapture logs;
    emulator::Tava unit;
    std::unique_ptr<quorv_monitor::MonitorControl> control;
};

TEST_F(TavaVcpOnEmulator, FetchDeviceInfoReadsTheUnitsIdentityInSevenHundredFiftyMilliseconds) {
    auto info = fetch_device_info(*control);
    ASSERT_TRUE(info) << info.error().message();
    // The expected values come from a default-built TavaConfig.
    emulator::TavaConfig c;
    EXPECT_EQ(info->unit_type, UnitType::Hdmi);
    EXPECT_EQ(info->active_image, ActiveImage::Image1);
    EXPECT_EQ(info->silicon_id, c.silicon_id);
    EXPECT_EQ(info->tava_id, c.tava_id);
    EXPECT_EQ(
        info->fw_versions[0],
        (FirmwareVersion{c.fw_version[0].major, c.fw_version[0].minor, c.fw_version[0].revision,
                         c.fw_version[0].build, c.fw_version[0].git_sha1}));
    EXPECT_EQ(info->bootloader_version.build, c.bootloader_version.build);
    // 30 accesses at 25 ms each give 750 ms. That matches one length read, 28 data words for the
    // 56-byte record and one checksum read.
    EXPECT_EQ(clock->elapsed(), 750ms);
    EXPECT_EQ(unit.trace().size(), 30u);
    EXPECT_TRUE(logs.contains(Level::Trace, kTarget, "fetch_device_info"));
}

TEST_F(TavaVcpOnEmulator, FetchDeviceInfoRefusesAnyOtherLength) {
    // Only 56 bytes build the record; 54 gives DataInvalid rather than a packet error.
    unit.announce_read_length(54);
    auto r = fetch_device_info(*control);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), TavaDeviceError(TavaDeviceError::DataInvalid{}));
    EXPECT_TRUE(logs.contains(Level::Error, kTarget,
                              "Can't build DeviceInfoDdcVcp from 54 bytes, expected 56 bytes"));
}

TEST_F(TavaVcpOnEmulator, CorruptedDeviceInfoNeverPassesAsGood) {
    // A bad checksum must surface as a packet error, never as parsed info.
    unit.corrupt_read_checksum();
    auto r = fetch_device_info(*control);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), TavaDeviceError::Kind::PacketError);
}

TEST_F(TavaVcpOnEmulator, FailedLengthReadOnTheUnitIsNotTakenForAnEmptyPayload) {
    // The unit never saw the failed read, so the "checksum" read gets its
    // length word: the mismatch makes it a packet error.
    unit.fail_access(1, platform::kErrorGraphicsI2cErrorReceivingData);
    auto r = get_vcp_api_multi_packet(*control, 0xE1);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), TavaDeviceError::Kind::PacketError);
}

TEST_F(TavaVcpOnEmulator, PageWriteLandsInTheAlternateImageInNineHundredTwentyFiveMilliseconds) {
    ASSERT_TRUE(set_vcp_single_packet(*control, 0xE6, 1));
    // The first two bytes are the page number big-endian, so 0x0200 is page 512; 64 data bytes
    // follow.
    std::vector<uint8_t> packet{0x02, 0x00};  // page 512
    for (int i = 0; i < 64; ++i) {
        packet.push_back(static_cast<uint8_t>(i));
    }
    auto start = clock->elapsed();
    ASSERT_TRUE(set_vcp_api_multi_packet(*control, 0xE5, packet));
    // 66 bytes make 33 data words. 50 ms before the length word, 33 times 25 ms, and 50 ms before
    // the closing word give 925 ms.
    EXPECT_EQ(clock->elapsed() - start, 925ms);
    EXPECT_EQ(unit.page(512), std::vector<uint8_t>(packet.begin() + 2, packet.end()));

    packet[0] = 0x00;
    // 0x0020 is page 32. That write fails, and the page stays all 0xFF.
    packet[1] = 0x20;  // page 32: the running image
    auto r = set_vcp_api_multi_packet(*control, 0xE5, packet);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), TavaDeviceError::Kind::CommunicationError);
    EXPECT_EQ(unit.page(32), std::vector<uint8_t>(64, 0xFF));
}

TEST_F(TavaVcpOnEmulator, SlotRecordRoundTrip) {
    // A six-byte record written to slot 2, between the 0xE9 and 0xEA single writes, must read back
    // unchanged from the unit.
    std::vector<uint8_t> record{6, 0xFF, 'a', 'b', 'c', 0xFF};
    ASSERT_TRUE(set_vcp_single_packet(*control, 0xE9, 2));
    ASSERT_TRUE(set_vcp_api_multi_packet(*control, 0xE8, record));
    ASSERT_TRUE(set_vcp_single_packet(*control, 0xEA, 0));
    EXPECT_EQ(unit.slot_record(2), record);
    // After selecting slot 0, reading 0xE8 gives a 20-byte record whose first byte is 19 and whose
    // last byte is 0.
    ASSERT_TRUE(set_vcp_single_packet(*control, 0xE9, 0));
    auto birth = get_vcp_api_multi_packet(*control, 0xE8);
    ASSERT_TRUE(birth);
    ASSERT_EQ(birth->size(), 20u);
    EXPECT_EQ((*birth)[0], 19);
    EXPECT_EQ(birth->back(), 0x00);
}

}  // namespace
}  // namespace tava::device::ddc::tavavcp
