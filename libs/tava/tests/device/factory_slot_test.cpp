// Factory slot records in both styles, and the birth certificate.

#include "tava/device/factory_slot.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "quorv_logger/capture.hpp"
#include "tava/device/birth_certificate.hpp"

namespace tava::device {
namespace {

using quorv_logger::Level;
using Bytes = std::vector<uint8_t>;
// Target of the parser's log records, checked for each refusal that logs.
constexpr std::string_view kTarget = "tava::device::factory_slot";

// One input to `parse_factory_slot`, with either the accepted payload or the refusal's text and
// the log record it leaves.
struct SlotCase {
    const char* what;
    Bytes bytes;
    // Plain style: byte 0 is the payload length. Full-length style: byte 0 counts the length byte
    // and both sentinels as well, so the payload is byte0-3; for example, 6 means 3 payload bytes.
    bool full_len_variant;
    std::optional<Bytes> payload;  // none: refused
    std::string message;           // the refusal's message
    std::optional<Level> level;    // the one log record's level, none: no record
    // Exact text of the one log record, when `level` is set.
    std::string record;
};

TEST(ParseFactorySlot, FollowsTheChecksInOrder) {
    // Check order: empty input; a full-length byte below 3; a payload of 0; input too short for
    // length byte, sentinel, payload and sentinel (payload+3); the opening 0xFF; the closing 0xFF.
    // A record needs only the bytes up to its closing sentinel, and any bytes after that are
    // ignored.
    const SlotCase cases[] = {
        {"plain record with trailing report bytes",
         {0x03, 0xFF, 0x41, 0x42, 0x43, 0xFF, 0x00, 0x00},
         false,
         Bytes{0x41, 0x42, 0x43},
         "",
         std::nullopt,
         ""},
        {"full-length record",
         {0x06, 0xFF, 0x41, 0x42, 0x43, 0xFF},
         true,
         Bytes{0x41, 0x42, 0x43},
         "",
         std::nullopt,
         ""},
        {"plain record of 61 bytes",
         [] {
             // Length 61, opening 0xFF, 61 bytes of 0x5A, closing 0xFF: 64 bytes in all.
             Bytes b{61, 0xFF};
             b.resize(63, 0x5A);
             b.push_back(0xFF);
             return b;
         }(),
         false, Bytes(61, 0x5A), "", std::nullopt, ""},
        {"nothing", {}, false, std::nullopt, "Empty data provided", std::nullopt, ""},
        {"nothing, full-length", {}, true, std::nullopt, "Empty data provided", std::nullopt, ""},
        {"full-length byte 3 is an empty slot",
         {0x03, 0xFF, 0x41, 0x42, 0x43, 0xFF, 0x00, 0x00},
         true,
         std::nullopt,
         "Factory data len byte was 0",
         Level::Warn,
         "No data found at given factory slot, len byte was 0"},
        {"plain length 0",
         {0x00, 0xFF, 0xFF},
         false,
         std::nullopt,
         "Factory data len byte was 0",
         Level::Warn,
         "No data found at given factory slot, len byte was 0"},
        {"full-length byte below 3",
         {0x02, 0xFF, 0xFF},
         true,
         std::nullopt,
         "Factory data len too small for full_len_variant style slot",
         Level::Error,
         "Unexpectedly small full_len_variant length byte: 2"},
        {"full-length byte 0",
         {0x00},
         true,
         std::nullopt,
         "Factory data len too small for full_len_variant style slot",
         Level::Error,
         "Unexpectedly small full_len_variant length byte: 0"},
        {"payload longer than the bytes",
         {0x05, 0xFF, 0x41, 0x42, 0x43, 0xFF},
         false,
         std::nullopt,
         "Factory data len too large for given data slice",
         Level::Error,
         "6 bytes can't contain payload of 5 bytes & sentinel"},
        {"closing sentinel missing",
         {0x01, 0xFF, 0x41},
         false,
         std::nullopt,
         "Factory data len too large for given data slice",
         Level::Error,
         "3 bytes can't contain payload of 1 bytes & sentinel"},
        {"length byte alone",
         {0xFF},
         false,
         std::nullopt,
         "Factory data len too large for given data slice",
         Level::Error,
         "1 bytes can't contain payload of 255 bytes & sentinel"},
        {"full-length byte 255 on a short read",
         {0xFF, 0xFF, 0x00},
         true,
         std::nullopt,
         "Factory data len too large for given data slice",
         Level::Error,
         "3 bytes can't contain payload of 252 bytes & sentinel"},
        {"wrong opening sentinel",
         {0x01, 0xFE, 0x41, 0xFF},
         false,
         std::nullopt,
         "Factory data opening sentinel value wrong",
         Level::Warn,
         "Invalid data found at given factory slot, wrong sentinel value: 254"},
        {"wrong closing sentinel",
         {0x01, 0xFF, 0x41, 0x00},
         false,
         std::nullopt,
         "Factory data closing sentinel value wrong",
         Level::Error,
         "Factory slot closing sentinel wrong value: 0"},
        {"both sentinels wrong: the opening one decides",
         {0x04, 0x00, 0x41, 0x00},
         true,
         std::nullopt,
         "Factory data opening sentinel value wrong",
         Level::Warn,
         "Invalid data found at given factory slot, wrong sentinel value: 0"},
    };
    // Only "Empty data provided" leaves no log record. A zero payload and a wrong opening sentinel
    // log at Warn; the other refusals log at Error.
    for (const auto& c : cases) {
        // A new capture per case, so each case sees only its own records.
        quorv_logger::LogCapture capture;
        const auto result = factory_slot::parse_factory_slot(c.bytes, c.full_len_variant);
        if (c.payload) {
            ASSERT_TRUE(result.has_value()) << c.what << ": " << result.error().message();
            EXPECT_EQ(Bytes(result->begin(), result->end()), *c.payload) << c.what;
            // A view into the given bytes, just after the sentinel.
            EXPECT_EQ(result->data(), c.bytes.data() + 2) << c.what;
        } else {
            ASSERT_FALSE(result.has_value()) << c.what;
            // Every refusal is an InvalidData IoError whose custom message is the case's text.
            EXPECT_EQ(result.error().kind(), common::IoErrorKind::InvalidData) << c.what;
            EXPECT_EQ(result.error().message(), c.message) << c.what;
            EXPECT_EQ(common::debug_string(result.error()),
                      "Custom { kind: InvalidData, error: \"" + c.message + "\" }")
                << c.what;
        }
        const auto records = capture.records();
        if (c.level) {
            ASSERT_EQ(records.size(), 1u) << c.what;
            EXPECT_EQ(records[0].level, *c.level) << c.what;
            EXPECT_EQ(records[0].target, kTarget) << c.what;
            EXPECT_EQ(records[0].text, c.record) << c.what;
        } else {
            EXPECT_TRUE(records.empty()) << c.what;
        }
    }
}

// ---- birth certificate -----------------------------------------------------------

using birth_certificate::BirthCertificate;

// Build 42 as two little-endian bytes, then an eight-byte little-endian double for 1.0, then six
// MAC bytes: 16 bytes in all.
const Bytes kBirth = {0x2A, 0x00, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 1, 2, 3, 4, 5, 6};

TEST(BirthCertificate, ReadsBuildTimeAndMacAddress) {
    // Bytes past the sixteenth are ignored.
    for (size_t extra : {0u, 5u}) {
        Bytes bytes = kBirth;
        bytes.resize(bytes.size() + extra, 0xEE);
        const auto cert = BirthCertificate::from_bytes(bytes);
        ASSERT_TRUE(cert.has_value());
        EXPECT_EQ(cert->build, 42);
        EXPECT_EQ(cert->timestamp_secs, 1.0);
        EXPECT_EQ(cert->mac_address, (std::array<uint8_t, 6>{1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(common::debug_string(*cert),
                  "BirthCertificate { build: 42, timestamp_secs: 1.0, mac_address: Some([1, 2, 3, "
                  "4, 5, 6]) }");
    }
}

// 0x34 0x12 gives build 0x1234. The double bytes, ending F8 7F, form an IEEE 754 NaN, which is
// accepted as it is.
TEST(BirthCertificate, ReadsLittleEndianFieldsAndAnyDouble) {
    const Bytes bytes = {0x34, 0x12, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                         0xF8, 0x7F, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    const auto cert = BirthCertificate::from_bytes(bytes);
    ASSERT_TRUE(cert.has_value());
    EXPECT_EQ(cert->build, 0x1234);
    EXPECT_TRUE(std::isnan(cert->timestamp_secs));
    EXPECT_EQ(cert->mac_address, (std::array<uint8_t, 6>{0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}));
}

// Under 10 bytes, the build or time is cut short and the read fails with UnexpectedEof wrapped as
// a PacketError. From 10 to 15 bytes the MAC is partial and becomes none, and the read still
// succeeds.
TEST(BirthCertificate, ShortRecords) {
    for (size_t len = 0; len < kBirth.size(); ++len) {
        // Only the bytes given are readable: a copy of exactly `len` bytes.
        const Bytes bytes(kBirth.begin(), kBirth.begin() + static_cast<ptrdiff_t>(len));
        const auto cert = BirthCertificate::from_bytes(bytes);
        if (len < 10) {
            ASSERT_FALSE(cert.has_value()) << len;
            EXPECT_EQ(cert.error().kind(), TavaDeviceError::Kind::PacketError);
            ASSERT_NE(cert.error().io_error(), nullptr);
            EXPECT_EQ(cert.error().io_error()->kind(), common::IoErrorKind::UnexpectedEof);
            EXPECT_EQ(cert.error().message(),
                      "Packet error reading or parsing data: failed to fill whole buffer");
        } else {
            // Build and time are there; a MAC address cut short is none at all.
            ASSERT_TRUE(cert.has_value()) << len;
            EXPECT_EQ(cert->build, 42);
            EXPECT_EQ(cert->timestamp_secs, 1.0);
            EXPECT_EQ(cert->mac_address, std::nullopt) << len;
            EXPECT_EQ(common::debug_string(*cert),
                      "BirthCertificate { build: 42, timestamp_secs: 1.0, mac_address: None }");
        }
    }
}

}  // namespace
}  // namespace tava::device
