// The unit's identity record read from its two wire forms: the 56-byte DDC
// block and the 64-byte USB-C feature report.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "common/debug.hpp"
#include "common/io_error.hpp"
#include "quorv_logger/capture.hpp"
#include "tava/device/info.hpp"

namespace tava::device {
namespace {

using quorv_logger::Level;
using quorv_logger::LogCapture;

// Records about DDC fields go to this target.
constexpr const char* kDdcTarget = "tava::device::ddc::tavavcp";
// Records about USB-C fields go to this target.
constexpr const char* kUsbcTarget = "tava::device::usbc";
// Records of each version field's raw bytes go to this target, for both forms.
constexpr const char* kInfoTarget = "tava::device::info";

using u128 = unsigned __int128;

// A DDC block with distinct values in every field; the last byte is not part
// of any field.
std::vector<uint8_t> ddc_sample() {
    // Layout: byte 0 image; 1-4 silicon_id; three 11-byte versions at 5, 16 and 27; tava_id at
    // 38-53; unit type at 54; byte 55 is unread. All fields are little-endian. A version is a
    // 4-byte git_sha1, then major, minor and revision bytes, then a 4-byte build; for example, 63
    // 01 00 00 is build 355.
    return {
        0x01,                                                              // image: Image1
        0x78, 0x56, 0x34, 0x12,                                            // silicon_id
        0x01, 0x00, 0x00, 0x00, 0x02, 0x03, 0x04, 0x0A, 0x00, 0x00, 0x00,  // boot 2.3.4 (10) 1
        0xAB, 0x00, 0x00, 0x00, 0x01, 0x04, 0x02, 0x6B, 0x00, 0x00, 0x00,  // fw0 1.4.2 (107) ab
        0xEF, 0xBE, 0xAD, 0xDE, 0x01, 0x04, 0x01, 0x63, 0x01, 0x00, 0x00,  // fw1 1.4.1 (355)
        0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,                    // tava_id, low half
        0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10,                    // tava_id, high half
        0x03,                                                              // unit: Hdmi
        0x99,                                                              // not read
    };
}

// A USB-C report; the bytes outside the fields hold 0xAA so that reading one
// of them by mistake shows.
std::vector<uint8_t> usbc_sample() {
    // Offsets: image byte at 4, silicon_id at 8, versions at 12, 20 and 28, and the 8-byte tava_id
    // at 44. Reads end at byte 51.
    std::vector<uint8_t> b(64, 0xAA);
    b[0] = 0xE0;
    b[4] = 0x02;  // Image2
    // A USB-C version is 4 bytes: a 16-bit little-endian build, a revision byte, and a byte whose
    // high nibble is the major and low nibble the minor. For example, 6B 00 07 12 is 1.2.7, build
    // 107.
    const std::pair<size_t, std::vector<uint8_t>> fields[] = {
        {8, {0x78, 0x56, 0x34, 0x12}},                           // silicon_id
        {12, {0x03, 0x00, 0x00, 0x10}},                          // boot 1.0.0 (3)
        {20, {0x6B, 0x00, 0x07, 0x12}},                          // fw0 1.2.7 (107)
        {28, {0x0A, 0x01, 0x04, 0x21}},                          // fw1 2.1.4 (266)
        {44, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}},  // tava_id
    };
    for (const auto& [at, bytes] : fields) {
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<ptrdiff_t>(at));
    }
    return b;
}

// Decimal list in the "[a, b, c]" form the trace records use.
std::string list(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
    std::string out = "[";
    for (size_t i = from; i < from + count; ++i) {
        out += (i == from ? "" : ", ") + std::to_string(bytes[i]);
    }
    return out + "]";
}

// The error every truncated read must equal, message included.
TavaDeviceError eof_error() {
    return TavaDeviceError::packet_error(
        common::IoError::custom(common::IoErrorKind::UnexpectedEof, "failed to fill whole buffer"));
}

TEST(DeviceInfoDdc, ReadsEveryFieldOfTheBlock) {
    const auto info = DeviceInfo::from_ddc_bytes(ddc_sample());
    ASSERT_TRUE(info.has_value()) << info.error().message();
    EXPECT_EQ(info->unit_type, UnitType::Hdmi);
    EXPECT_EQ(info->active_image, ActiveImage::Image1);
    EXPECT_EQ(info->silicon_id, 0x12345678U);
    EXPECT_EQ(info->bootloader_version, (FirmwareVersion{2, 3, 4, 10, 1}));
    EXPECT_EQ(info->bootloader_version.to_string(), "2.3.4 (10) 1");
    EXPECT_EQ(info->fw_versions[0], (FirmwareVersion{1, 4, 2, 107, 0xAB}));
    EXPECT_EQ(info->fw_versions[1], (FirmwareVersion{1, 4, 1, 355, 0xDEADBEEF}));
    // Bytes 38-45 form the low half, and bytes 46-53 the high half.
    const u128 id = (static_cast<u128>(0x100F0E0D0C0B0A09ULL) << 64) | 0x0807060504030201ULL;
    EXPECT_TRUE(info->tava_id == id);
}

// The USB-C form has no unit byte, so `unit_type` is always Usbc, and git_sha1 is always 0.
TEST(DeviceInfoUsbc, ReadsEveryFieldOfTheReport) {
    const auto info = DeviceInfo::from_usbc_bytes(usbc_sample());
    ASSERT_TRUE(info.has_value()) << info.error().message();
    EXPECT_EQ(info->unit_type, UnitType::Usbc);
    EXPECT_EQ(info->active_image, ActiveImage::Image2);
    EXPECT_EQ(info->silicon_id, 0x12345678U);
    EXPECT_EQ(info->bootloader_version, (FirmwareVersion{1, 0, 0, 3, 0}));
    EXPECT_EQ(info->fw_versions[0], (FirmwareVersion{1, 2, 7, 107, 0}));
    EXPECT_EQ(info->fw_versions[0].to_string(), "1.2.7 (107) 0");
    EXPECT_EQ(info->fw_versions[1], (FirmwareVersion{2, 1, 4, 266, 0}));
    EXPECT_TRUE(info->tava_id == 0x0807060504030201ULL);
}

// Only the 8 bytes at 44 are read, so all 0xFF gives the largest 64-bit value and the high half
// stays 0.
TEST(DeviceInfoUsbc, TavaIdNeverExceeds64Bits) {
    auto b = usbc_sample();
    std::fill(b.begin() + 44, b.end(), 0xFF);
    const auto info = DeviceInfo::from_usbc_bytes(b);
    ASSERT_TRUE(info.has_value());
    EXPECT_TRUE(info->tava_id == std::numeric_limits<uint64_t>::max());
    EXPECT_TRUE((info->tava_id >> 64) == 0);
}

// Bytes 0-2 map to Bootloader, Image1 and Image2; every other value becomes Invalid, in both
// forms.
TEST(DeviceInfo, ImageByteMapsInBothForms) {
    const std::pair<uint8_t, ActiveImage> cases[] = {
        {0, ActiveImage::Bootloader}, {1, ActiveImage::Image1},     {2, ActiveImage::Image2},
        {3, ActiveImage::Invalid},    {0xFF, ActiveImage::Invalid},
    };
    for (const auto& [byte, image] : cases) {
        auto ddc = ddc_sample();
        ddc[0] = byte;
        auto usbc = usbc_sample();
        usbc[4] = byte;
        EXPECT_EQ(DeviceInfo::from_ddc_bytes(ddc)->active_image, image) << int(byte);
        EXPECT_EQ(DeviceInfo::from_usbc_bytes(usbc)->active_image, image) << int(byte);
    }
}

// Only bytes 1-3 name a type; 0 and everything above 3 map to Unknown.
TEST(DeviceInfoDdc, UnitByteMaps) {
    const std::pair<uint8_t, UnitType> cases[] = {
        {0, UnitType::Unknown},    {1, UnitType::Usbc},    {2, UnitType::MiniDisplayPort},
        {3, UnitType::Hdmi},       {4, UnitType::Unknown}, {0x7F, UnitType::Unknown},
        {0xFF, UnitType::Unknown},
    };
    for (const auto& [byte, type] : cases) {
        auto ddc = ddc_sample();
        ddc[54] = byte;
        EXPECT_EQ(DeviceInfo::from_ddc_bytes(ddc)->unit_type, type) << int(byte);
    }
}

TEST(DeviceInfo, VersionFormsOfTheEdgeCases) {
    // DDC: 01 00 00 00 02 03 04 0A 00 00 00 is git_sha1 1, 2.3.4, build 10.
    auto ddc = ddc_sample();
    const uint8_t ddc_version[] = {0x01, 0x00, 0x00, 0x00, 0x02, 0x03,
                                   0x04, 0x0A, 0x00, 0x00, 0x00};
    // Offset 16 is the fw0 version of the DDC block.
    std::copy(std::begin(ddc_version), std::end(ddc_version), ddc.begin() + 16);
    const auto d = DeviceInfo::from_ddc_bytes(ddc);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->fw_versions[0], (FirmwareVersion{2, 3, 4, 10, 1}));
    EXPECT_EQ(d->fw_versions[0].to_string(), "2.3.4 (10) 1");

    // USB-C: the nibbles of the last byte and the widened 16-bit build.
    auto usbc = usbc_sample();
    const uint8_t usbc_version[] = {0xFF, 0xFF, 0x00, 0xF0};
    // Offset 28 is fw1 of the USB-C report: FF FF is build 65535, 00 is the revision, and F0 gives
    // major 15, minor 0.
    std::copy(std::begin(usbc_version), std::end(usbc_version), usbc.begin() + 28);
    const auto u = DeviceInfo::from_usbc_bytes(usbc);
    ASSERT_TRUE(u.has_value());
    EXPECT_EQ(u->fw_versions[1], (FirmwareVersion{15, 0, 0, 65535, 0}));
}

TEST(DeviceInfo, EveryTruncationGivesPacketError) {
    const auto ddc = ddc_sample();
    for (size_t n = 0; n < ddc.size(); ++n) {
        // A buffer of exactly n bytes, so that a read past its end is caught
        // by the sanitizers.
        const std::vector<uint8_t> cut(ddc.begin(), ddc.begin() + static_cast<ptrdiff_t>(n));
        const auto r = DeviceInfo::from_ddc_bytes(cut);
        // Bytes 0-54 are all needed, so 55 bytes is the shortest block that reads.
        if (n < 55) {
            ASSERT_FALSE(r.has_value()) << n;
            EXPECT_EQ(r.error(), eof_error()) << n;
            EXPECT_EQ(r.error().message(),
                      "Packet error reading or parsing data: failed to fill whole buffer");
        } else {
            EXPECT_TRUE(r.has_value()) << n;  // the last byte is not read
        }
    }
    const auto usbc = usbc_sample();
    for (size_t n = 0; n <= usbc.size(); ++n) {
        const std::vector<uint8_t> cut(usbc.begin(), usbc.begin() + static_cast<ptrdiff_t>(n));
        const auto r = DeviceInfo::from_usbc_bytes(cut);
        // Bytes 0-51 are needed; from 52 bytes on, the result equals that of the full report.
        if (n < 52) {
            ASSERT_FALSE(r.has_value()) << n;
            EXPECT_EQ(r.error(), eof_error()) << n;
        } else {
            ASSERT_TRUE(r.has_value()) << n;  // bytes 52-63 are not read
            EXPECT_EQ(*r, *DeviceInfo::from_usbc_bytes(usbc));
        }
    }
}

// Trailing bytes after the fields change nothing.
TEST(DeviceInfo, LongerInputReadsTheSameFields) {
    auto ddc = ddc_sample();
    const auto expected = *DeviceInfo::from_ddc_bytes(ddc);
    ddc.resize(200, 0x55);
    EXPECT_EQ(*DeviceInfo::from_ddc_bytes(ddc), expected);
}

// Each version field logs its raw bytes under the info target just before the DDC record of its
// value. DDC silicon_id is padded to 16 hex digits, and tava_id is shown as one 128-bit hex
// number.
TEST(DeviceInfoDdc, TraceRecordsOfARead) {
    const auto b = ddc_sample();
    LogCapture capture;
    ASSERT_TRUE(DeviceInfo::from_ddc_bytes(b).has_value());
    using R = std::pair<std::string, std::string>;
    const std::vector<R> expected = {
        {kDdcTarget, "Attempting to form DeviceInfo from bytes"},
        {kDdcTarget, "Raw bytes (56): " + list(b, 0, 56)},
        {kDdcTarget, "active_image_byte: 1"},
        {kDdcTarget, "active_image: Image 1"},
        {kDdcTarget, "silicon_id: 0x0000000012345678"},
        {kInfoTarget, "Parsing firmware bytes: [1, 0, 0, 0, 2, 3, 4, 10, 0, 0, 0]"},
        {kDdcTarget, "bootloader_version: 2.3.4 (10) 1"},
        {kInfoTarget, "Parsing firmware bytes: [171, 0, 0, 0, 1, 4, 2, 107, 0, 0, 0]"},
        {kDdcTarget, "fw_version[0]: 1.4.2 (107) ab"},
        {kInfoTarget, "Parsing firmware bytes: [239, 190, 173, 222, 1, 4, 1, 99, 1, 0, 0]"},
        {kDdcTarget, "fw_version[1]: 1.4.1 (355) deadbeef"},
        {kDdcTarget, "tava_id: 0x100f0e0d0c0b0a090807060504030201"},
        {kDdcTarget, "unit_type: 3"},
    };
    std::vector<R> got;
    for (const auto& r : capture.records()) {
        EXPECT_EQ(r.level, Level::Trace) << r.text;
        got.emplace_back(r.target, r.text);
    }
    EXPECT_EQ(got, expected);
}

// With almost every byte 0, the records show zero padding. The raw unit byte 7 is logged even
// though it maps to Unknown, and image byte 0 is logged as Bootloader.
TEST(DeviceInfoDdc, NumbersArePaddedInTheTraceRecords) {
    std::vector<uint8_t> b(56, 0);
    b[1] = 0x2A;
    b[38] = 0x2A;
    b[54] = 0x07;
    LogCapture capture;
    ASSERT_TRUE(DeviceInfo::from_ddc_bytes(b).has_value());
    EXPECT_TRUE(capture.contains(Level::Trace, kDdcTarget, "silicon_id: 0x000000000000002a"));
    EXPECT_TRUE(
        capture.contains(Level::Trace, kDdcTarget, "tava_id: 0x00000000000000000000000000002a"));
    EXPECT_TRUE(capture.contains(Level::Trace, kDdcTarget, "unit_type: 7"));
    EXPECT_TRUE(capture.contains(Level::Trace, kDdcTarget, "active_image: Bootloader"));
}

TEST(DeviceInfoDdc, TruncatedReadLogsOnlyTheFieldsItRead) {
    const auto b = ddc_sample();
    // 20 bytes cover the bootloader version (5-15) but end inside fw0 (16-26).
    const std::vector<uint8_t> cut(b.begin(), b.begin() + 20);  // ends inside fw_version[0]
    LogCapture capture;
    ASSERT_FALSE(DeviceInfo::from_ddc_bytes(cut).has_value());
    EXPECT_TRUE(capture.contains(Level::Trace, kDdcTarget, "Raw bytes (20): " + list(b, 0, 20)));
    EXPECT_TRUE(capture.contains(Level::Trace, kDdcTarget, "bootloader_version: 2.3.4 (10) 1"));
    // Only the bootloader's raw-byte record appears, so a version's bytes are logged only after
    // they have all been read.
    EXPECT_EQ(capture.texts(kInfoTarget).size(), 1U);
    for (const auto& t : capture.texts(kDdcTarget)) {
        EXPECT_EQ(t.rfind("fw_version", 0), std::string::npos) << t;
    }
}

// The USB-C records show silicon_id in 8 hex digits, print the raw bytes without a count, and have
// no tava_id or unit_type record.
TEST(DeviceInfoUsbc, TraceRecordsOfARead) {
    const auto b = usbc_sample();
    LogCapture capture;
    ASSERT_TRUE(DeviceInfo::from_usbc_bytes(b).has_value());
    using R = std::pair<std::string, std::string>;
    const std::vector<R> expected = {
        {kUsbcTarget, "Attempting to form DeviceInfo from bytes"},
        {kUsbcTarget, "Raw bytes: " + list(b, 0, 64)},
        {kUsbcTarget, "active_image_byte: 2"},
        {kUsbcTarget, "active_image: Image 2"},
        {kUsbcTarget, "silicon_id: 0x12345678"},
        {kInfoTarget, "Parsing firmware bytes: [3, 0, 0, 16]"},
        {kUsbcTarget, "bootloader_version: 1.0.0 (3) 0"},
        {kInfoTarget, "Parsing firmware bytes: [107, 0, 7, 18]"},
        {kUsbcTarget, "fw_version[0]: 1.2.7 (107) 0"},
        {kInfoTarget, "Parsing firmware bytes: [10, 1, 4, 33]"},
        {kUsbcTarget, "fw_version[1]: 2.1.4 (266) 0"},
    };
    std::vector<R> got;
    for (const auto& r : capture.records()) {
        EXPECT_EQ(r.level, Level::Trace) << r.text;
        got.emplace_back(r.target, r.text);
    }
    EXPECT_EQ(got, expected);
}

// Only indexes 0 and 1 hold a version; any larger index, up to SIZE_MAX, gives nullopt.
TEST(DeviceInfo, FwVersionByIndexIsBoundsChecked) {
    const auto info = *DeviceInfo::from_ddc_bytes(ddc_sample());
    EXPECT_EQ(info.fw_version(0), info.fw_versions[0]);
    EXPECT_EQ(info.fw_version(1), info.fw_versions[1]);
    EXPECT_EQ(info.fw_version(2), std::nullopt);
    EXPECT_EQ(info.fw_version(std::numeric_limits<size_t>::max()), std::nullopt);
}

TEST(DeviceInfo, DebugTextListsTheSixFieldsInOrder) {
    const auto info = *DeviceInfo::from_usbc_bytes(usbc_sample());
    // Numbers in the debug text are decimal: 305419896 is 0x12345678 and 578437695752307201 is
    // 0x0807060504030201.
    EXPECT_EQ(common::debug_string(info),
              "DeviceInfo { unit_type: Usbc, active_image: Image2, silicon_id: 305419896, "
              "bootloader_version: FirmwareVersion { major: 1, minor: 0, revision: 0, build: 3, "
              "git_sha1: 0 }, fw_version: [FirmwareVersion { major: 1, minor: 2, revision: 7, "
              "build: 107, git_sha1: 0 }, FirmwareVersion { major: 2, minor: 1, revision: 4, "
              "build: 266, git_sha1: 0 }], tava_id: 578437695752307201 }");
}

}  // namespace
}  // namespace tava::device
