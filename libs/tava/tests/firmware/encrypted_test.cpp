// The encrypted container: reading and its refusals, the division of its
// payload, saving, and the file error's texts.

#include "tava/firmware/encrypted.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>
#include <vector>

#include "firmware/test_util.hpp"
#include "tava_fwmaker/maker.hpp"

namespace tava::firmware::encrypted {
namespace {

using test::put_u32_at;
using test::u32_at;

std::vector<uint8_t> sample_container() {
    tava_fwmaker::ImageSetOptions options;
    options.version = {1, 2, 3, 4};
    auto bytes = tava_fwmaker::make_container(options);
    EXPECT_TRUE(bytes.has_value());
    return bytes ? *bytes : std::vector<uint8_t>{};
}

// Puts a right CRC into a changed container.
void fix_crc(std::vector<uint8_t>& b) {
    // The CRC field is bytes 24 to 27, stored little-endian, and it covers everything after the
    // 32-byte header. Tests that change the length or payload on purpose call this, so that the
    // CRC check passes and only the check they target can refuse the file.
    put_u32_at(b, 24, static_cast<uint32_t>(::crc32_z(0L, b.data() + 32, b.size() - 32)));
}

TEST(EncryptedFirmwareRead, KeepsTheHeaderAndTheWholePayload) {
    auto bytes = sample_container();
    // The revision is the little-endian 16-bit value in bytes 14 and 15. With 0x03 then 0x01 it
    // reads 0x0103, which shows that the high byte is read too and not only the low one.
    bytes[14] = 0x03;
    bytes[15] = 0x01;  // revision 0x0103
    auto fw = EncryptedFirmware::try_from(bytes);
    ASSERT_TRUE(fw.has_value()) << fw.error().message();
    EXPECT_EQ(fw->version(), (std::array<uint32_t, 4>{1, 2, 0x0103, 4}));
    EXPECT_TRUE(fw->is_encrypted());
    // The length field counts only the payload, so it is the file size minus the 32 header bytes.
    EXPECT_EQ(fw->length, bytes.size() - 32);
    // The payload is split into image 1, which always has kImage1PayloadSize bytes, and image 2,
    // which gets whatever is left. Joining the two must give back bytes 32 to the end exactly, so
    // no byte is lost or repeated at the split.
    auto payload = fw->image1_bytes();
    EXPECT_EQ(payload.size(), kImage1PayloadSize);
    const auto tail = fw->image2_bytes();
    payload.insert(payload.end(), tail.begin(), tail.end());
    EXPECT_EQ(payload, test::slice(bytes, 32, bytes.size() - 32));
    EXPECT_EQ(fw->to_bytes(), bytes);
}

TEST(EncryptedFirmwareRead, RefusesMalformedContainers) {
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
        FileError::Kind expected;
    };
    using K = FileError::Kind;
    // Length checks come before the magic check. An empty or 3-byte file still has a right or
    // missing magic, yet it is refused for length, because it is shorter than the 32-byte header.
    // With size minus 33 or size minus 31 in the length field, the field misses the real payload
    // size by one in each direction.
    const Case cases[] = {
        {"other magic", [](auto& b) { b[3] = '!'; }, K::InvalidFileMagic},
        {"magic without its zero byte", [](auto& b) { b[3] = 'x'; }, K::InvalidFileMagic},
        {"empty", [](auto& b) { b.clear(); }, K::InvalidFileLength},
        {"three bytes of magic", [](auto& b) { b.resize(3); }, K::InvalidFileLength},
        {"header cut short", [](auto& b) { b.resize(31); }, K::InvalidFileLength},
        {"length one short",
         [](auto& b) { put_u32_at(b, 20, static_cast<uint32_t>(b.size() - 33)); },
         K::InvalidFileLength},
        {"length one over",
         [](auto& b) { put_u32_at(b, 20, static_cast<uint32_t>(b.size() - 31)); },
         K::InvalidFileLength},
        {"file cut by one byte", [](auto& b) { b.pop_back(); }, K::InvalidFileLength},
        {"flipped payload bit", [](auto& b) { b[1000] ^= 0x10; }, K::InvalidFileCrc},
        {"flipped crc bit", [](auto& b) { b[24] ^= 0x01; }, K::InvalidFileCrc},
        {"payload too short to divide",
         [](auto& b) {
             // The payload is one byte shorter than image 1's part. The length field and the CRC
             // are made to match it, so only the split step can refuse the file.
             b.resize(32 + kImage1PayloadSize - 1);
             put_u32_at(b, 20, static_cast<uint32_t>(kImage1PayloadSize - 1));
             fix_crc(b);
         },
         K::InvalidFileLength},
    };
    // Each case changes a fresh container, so no change carries over into the next case.
    for (const auto& c : cases) {
        auto bytes = sample_container();
        c.change(bytes);
        auto fw = EncryptedFirmware::try_from(bytes);
        ASSERT_FALSE(fw.has_value()) << c.what;
        EXPECT_EQ(fw.error().kind(), c.expected) << c.what;
    }
}

// The reserved word (bytes 28 to 31) and bytes 4 to 7 are not checked on read. They must survive
// the round trip through to_bytes unchanged.
TEST(EncryptedFirmwareRead, KeepsFieldsItDoesNotInterpret) {
    auto bytes = sample_container();
    put_u32_at(bytes, 28, 0xDEADBEEF);  // reserved
    // copy_n copies the four letters only, not the string's terminating zero, so byte 8 is left as
    // it was.
    std::copy_n("zzzz", 4, bytes.begin() + 4);
    auto fw = EncryptedFirmware::try_from(bytes);
    ASSERT_TRUE(fw.has_value());
    EXPECT_EQ(fw->reserved, 0xDEADBEEFu);
    EXPECT_EQ(fw->to_bytes(), bytes);
}

TEST(EncryptedFirmwareSave, WritesTheFileItWasReadFromByteForByte) {
    const auto bytes = sample_container();
    auto fw = EncryptedFirmware::try_from(bytes);
    ASSERT_TRUE(fw.has_value());
    test::ScratchDir dir;
    ASSERT_TRUE(fw->save(dir / "c.fw").has_value());
    EXPECT_EQ(test::read_bytes(dir / "c.fw"), bytes);
}

// verify is refused for an encrypted container. encrypt consumes the object and hands it back
// unchanged.
TEST(EncryptedFirmwareOps, EncryptKeepsTheContainerAndVerifyIsRefused) {
    const auto bytes = sample_container();
    auto fw = EncryptedFirmware::try_from(bytes);
    ASSERT_TRUE(fw.has_value());
    auto verified = fw->verify();
    ASSERT_FALSE(verified.has_value());
    EXPECT_EQ(verified.error().kind(), FileError::Kind::InvalidFileFormat);

    // The key's content plays no part here, because the result is only compared with the input
    // bytes.
    AesKey any{};
    auto same = std::move(*fw).encrypt(any);
    ASSERT_TRUE(same.has_value());
    // The result holds the firmware behind a pointer. The cast gives access to the container's
    // to_bytes, whose output must equal the bytes that were read.
    EXPECT_EQ(static_cast<const EncryptedFirmware&>(**same).to_bytes(), bytes);
}

TEST(FileErrorText, IsTheVariantName) {
    using K = FileError::Kind;
    const struct {
        FileError error;
        K kind;
        const char* text;
    } cases[] = {
        {FileError::InputFileNotFound{}, K::InputFileNotFound, "InputFileNotFound"},
        {FileError::InvalidFileExtension{}, K::InvalidFileExtension, "InvalidFileExtension"},
        {FileError::InvalidChecksum{}, K::InvalidChecksum, "InvalidChecksum"},
        {FileError::UnknownUnitType{}, K::UnknownUnitType, "UnknownUnitType"},
        {FileError::InvalidFileFormat{}, K::InvalidFileFormat, "InvalidFileFormat"},
        {FileError::InvalidFileMagic{}, K::InvalidFileMagic, "InvalidFileMagic"},
        {FileError::InvalidFileLength{}, K::InvalidFileLength, "InvalidFileLength"},
        {FileError::InvalidFileCrc{}, K::InvalidFileCrc, "InvalidFileCrc"},
        {FileError::InvalidFirmwareVersion{}, K::InvalidFirmwareVersion, "InvalidFirmwareVersion"},
    };
    // Every kind except the I/O one uses its variant name as its name, its message and its debug
    // text, and has no wrapped I/O error.
    for (const auto& [e, kind, text] : cases) {
        EXPECT_EQ(e.kind(), kind) << text;
        EXPECT_EQ(e.name(), text);
        EXPECT_EQ(e.message(), text);
        EXPECT_EQ(common::debug_string(e), text);
        EXPECT_EQ(e.io_error(), nullptr);
    }
    // The I/O kind's message adds the wrapped OS error's debug form after the name. Equality
    // compares the wrapped error, so codes 5 and 2 give unequal errors.
    const auto io = FileError::io(common::IoError::from_os(5));
    EXPECT_EQ(io.kind(), K::FileError);
    EXPECT_EQ(io.name(), "FileError");
    EXPECT_EQ(io.message(),
              "FileError(Os { code: 5, kind: PermissionDenied, message: \"Access is denied.\" })");
    ASSERT_NE(io.io_error(), nullptr);
    EXPECT_EQ(*io.io_error(), common::IoError::from_os(5));
    EXPECT_NE(io, FileError::io(common::IoError::from_os(2)));
}

// The I/O kind is made only with its I/O error: neither the kind's value nor
// its record without the error builds one.
static_assert(!std::is_constructible_v<FileError, FileError::Kind>);
static_assert(!std::is_default_constructible_v<FileError>);
static_assert(!std::is_constructible_v<FileError::Io>);
static_assert(std::is_constructible_v<FileError, FileError::InvalidFileCrc>);
static_assert(!std::is_constructible_v<FileError, common::IoError>,
              "an I/O error is wrapped with io, not converted");

TEST(Crc32, MatchesTheStandardCheckValue) {
    const std::string digits = "123456789";
    EXPECT_EQ(crc32(std::span(reinterpret_cast<const uint8_t*>(digits.data()), digits.size())),
              0xCBF43926u);
    // With no data the CRC stays at its initial value, 0.
    EXPECT_EQ(crc32({}), 0u);
}

}  // namespace
}  // namespace tava::firmware::encrypted
