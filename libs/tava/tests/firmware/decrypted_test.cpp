// The plain image set: reading and its refusals, integrity words, saving and
// conversion into a container.

#include "tava/firmware/decrypted.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "firmware/test_util.hpp"
#include "quorv_logger/capture.hpp"
#include "tava/firmware/encrypted.hpp"
#include "tava_fwmaker/maker.hpp"
#include "test_support/expected.hpp"

namespace tava::firmware::decrypted {
namespace {

using quorv_logger::Level;
using test::put_u32_at;
using test::u32_at;

// The images' byte offsets in a set made by tava_fwmaker. Tests patch fields at these offsets plus
// an offset into each image's info block.
constexpr size_t kImg1 = tava_fwmaker::kBootSize;            // 2048
constexpr size_t kImg2 = kImg1 + tava_fwmaker::kImage1Size;  // 32768
constexpr size_t kEnd = kImg2 + tava_fwmaker::kImage2Size;   // 63488
constexpr std::string_view kTarget = "tava::firmware::decrypted";

// Makes a complete plain image set, with an optional version and name for image 1.
std::vector<uint8_t> sample_set(tava_fwmaker::Version v = {1, 2, 3, 4}, std::string name = {}) {
    tava_fwmaker::ImageSetOptions options;
    options.version = v;
    options.name = std::move(name);
    return tava_fwmaker::make_image_set(options);
}

// Reads the set, or fails the test with that description.
DecryptedFirmware load(const std::vector<uint8_t>& bytes) {
    return test_support::unwrap(DecryptedFirmware::try_from(bytes), "reading the image set");
}

// ---- reading ------------------------------------------------------------------

TEST(DecryptedFirmwareRead, ReadsTheThreeImagesOfAMadeSet) {
    // Start pages are byte offsets divided by 64: 2048 / 64 = 32 and 32768 / 64 = 512.
    const auto bytes = sample_set();
    const auto fw = load(bytes);
    EXPECT_EQ(fw.version(), (std::array<uint32_t, 4>{1, 2, 3, 4}));
    EXPECT_FALSE(fw.is_encrypted());
    EXPECT_EQ(fw.boot.start_page, 0u);
    EXPECT_EQ(fw.image1.start_page, 32u);
    EXPECT_EQ(fw.image2.start_page, 512u);
    EXPECT_EQ(fw.image1_bytes(), test::slice(bytes, kImg1, kImg2 - kImg1));
    EXPECT_EQ(fw.image2_bytes(), test::slice(bytes, kImg2, kEnd - kImg2));
    // Word 7 sits at byte 28 of an image, and info_word sits at byte 192.
    EXPECT_EQ(fw.image1.meta[7], u32_at(bytes, kImg1 + 28));
    EXPECT_EQ(fw.image1.info_word, u32_at(bytes, kImg1 + 192));
    EXPECT_EQ(std::string(fw.image1.name.begin(), fw.image1.name.begin() + 9), "tava-hdmi");
    EXPECT_EQ(fw.meta(), (DecryptedFirmwareMeta{0, kImg1, kImg1, kImg2, kImg2, kEnd}));
}

// Each image logs its start, length and end at Trace, followed by the image offsets and the input
// length. The boot image is 2048 bytes, and each of the two images is 30720 bytes.
TEST(DecryptedFirmwareRead, LogsEachImageAndTheOffsets) {
    quorv_logger::LogCapture capture;
    load(sample_set());
    const std::vector<std::string> expected = {
        "try_from: DecryptedFirmware",
        "start: 0",
        "fw_length: 2048",
        "end: 2048",
        "start: 2048",
        "fw_length: 30720",
        "end: 32768",
        "start: 32768",
        "fw_length: 30720",
        "end: 63488",
        "img1_start: 2048",
        "img2_start: 32768",
        "_end: 63488",
        "bytes.len(): 63488",
    };
    EXPECT_EQ(capture.texts(kTarget), expected);
    EXPECT_EQ(capture.count(Level::Trace, kTarget, "start: 2048"), 1u);
}

// Each image's length is a 32-bit field at byte 218 of its info block, which ends at byte 222.
// Every change here gives a length that is zero, shorter than that block, wrapping, or reaching
// past the data, and each must be refused as InvalidFileLength.
TEST(DecryptedFirmwareRead, RefusesLengthsThatDoNotFitTheData) {
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
    };
    const Case cases[] = {
        {"no data", [](auto& b) { b.clear(); }},
        {"shorter than a boot info block", [](auto& b) { b.resize(221); }},
        {"image 2 cut short", [](auto& b) { b.resize(kEnd - 1); }},
        {"image 2 info block cut", [](auto& b) { b.resize(kImg2 + 221); }},
        {"image 1 runs past the end", [](auto& b) { put_u32_at(b, kImg1 + 218, 0x10000); }},
        {"boot length zero", [](auto& b) { put_u32_at(b, 218, 0); }},
        {"boot length below its info block", [](auto& b) { put_u32_at(b, 218, 221); }},
        {"image 2 length zero", [](auto& b) { put_u32_at(b, kImg2 + 218, 0); }},
        {"length that would wrap 32 bits",
         [](auto& b) { put_u32_at(b, kImg1 + 218, 0xFFFFFFFFu); }},
        {"boot length that puts image 1 past the end",
         [](auto& b) { put_u32_at(b, 218, static_cast<uint32_t>(kEnd - 100)); }},
    };
    for (const auto& c : cases) {
        auto bytes = sample_set();
        c.change(bytes);
        auto fw = DecryptedFirmware::try_from(bytes);
        ASSERT_FALSE(fw.has_value()) << c.what;
        EXPECT_EQ(fw.error().kind(), FileError::Kind::InvalidFileLength) << c.what;
    }
}

// The version bytes sit at 196 (major), 197 (minor), 198 (revision) and from 199 (build, through
// 202). Images 1 and 2 must agree on them, while the boot image's version and image 2's name are
// not compared.
TEST(DecryptedFirmwareRead, ImagesOneAndTwoMustCarryTheSameVersion) {
    struct Case {
        const char* what;
        size_t offset;  // into image 2's info block
        bool accepted;
    };
    const Case cases[] = {
        {"major", kImg2 + 196, false},           {"minor", kImg2 + 197, false},
        {"revision", kImg2 + 198, false},        {"build", kImg2 + 199, false},
        {"build high byte", kImg2 + 202, false}, {"boot version", 196, true},
        {"image 2 name", kImg2 + 208, true},
    };
    for (const auto& c : cases) {
        auto bytes = sample_set();
        // Flipping the low bit makes a single-field difference.
        bytes[c.offset] ^= 0x01;
        auto fw = DecryptedFirmware::try_from(bytes);
        EXPECT_EQ(fw.has_value(), c.accepted) << c.what;
        // The check is skipped when the case was wrongly accepted, since there is no error to
        // read.
        if (!c.accepted && !fw) {
            EXPECT_EQ(fw.error().kind(), FileError::Kind::InvalidFirmwareVersion) << c.what;
        }
    }
}

// Trailing bytes are ignored: image 2's size comes from its length field, and save writes only the
// three images.
TEST(DecryptedFirmwareRead, ExtraBytesAreNeitherReturnedNorSaved) {
    const auto plain = sample_set();
    auto bytes = plain;
    bytes.insert(bytes.end(), 100, 0xAB);
    const auto fw = load(bytes);
    EXPECT_EQ(fw.image2_bytes().size(), tava_fwmaker::kImage2Size);

    test::ScratchDir dir;
    ASSERT_TRUE(fw.save(dir / "out.fw").has_value());
    EXPECT_EQ(test::read_bytes(dir / "out.fw"), plain);
}

// ---- integrity words -------------------------------------------------------------

TEST(DecryptedFirmwareVerify, MakesEachImageSumToZero) {
    // verify rewrites word 7 of images 1 and 2 so that each image's integrity sum is zero. The
    // boot image's word is left alone.
    auto bytes = sample_set();
    // Spoil image 1's word 7, and image 2's content after its integrity was set.
    put_u32_at(bytes, kImg1 + 28, 0);
    bytes[kImg2 + 500] ^= 0xFF;
    const uint32_t boot_word = u32_at(bytes, 28);
    auto fw = load(bytes);
    ASSERT_NE(test::integrity_sum(fw.image1_bytes()), 0u);
    ASSERT_NE(test::integrity_sum(fw.image2_bytes()), 0u);

    quorv_logger::LogCapture capture;
    ASSERT_TRUE(fw.verify().has_value());
    const auto image1 = fw.image1_bytes();
    EXPECT_EQ(test::integrity_sum(image1), 0u);
    EXPECT_EQ(test::integrity_sum(fw.image2_bytes()), 0u);
    EXPECT_EQ(u32_at(image1, 28), fw.image1.meta[7]);
    EXPECT_EQ(fw.boot.meta[7], boot_word);

    EXPECT_TRUE(capture.contains(Level::Info, kTarget, "img integrity before: 0"));
    EXPECT_TRUE(capture.contains(Level::Info, kTarget,
                                 fmt::format("img integrity after: {}", fw.image1.meta[7])));
    // The logged CRC covers each image from byte 32 on, after the eight meta words, and the Trace
    // lines show it before the new word is derived.
    const uint32_t crc =
        static_cast<uint32_t>(::crc32_z(0L, image1.data() + 32, image1.size() - 32));
    EXPECT_TRUE(capture.contains(Level::Trace, kTarget, fmt::format("input crc: {}", crc)));
    EXPECT_TRUE(capture.contains(Level::Trace, kTarget, fmt::format("wrapping_crc: {}", crc)));
    EXPECT_TRUE(
        capture.contains(Level::Trace, kTarget, fmt::format("twos_calc: {}", fw.image1.meta[7])));
}

// verify leaves an already correct image unchanged, and a later save writes the meta words and the
// new integrity words.
TEST(DecryptedFirmwareVerify, KeepsARightWordAndSavesTheNewOnes) {
    const auto bytes = sample_set();
    auto fw = load(bytes);
    ASSERT_TRUE(fw.verify().has_value());
    EXPECT_EQ(fw.image1_bytes(), test::slice(bytes, kImg1, kImg2 - kImg1));

    // Word 3 is at byte 12 of image 2.
    fw.image2.meta[3] += 5;  // a changed meta word needs a new integrity word
    ASSERT_TRUE(fw.verify().has_value());
    test::ScratchDir dir;
    ASSERT_TRUE(fw.save(dir / "v.fw").has_value());
    const auto saved = test::read_bytes(dir / "v.fw");
    ASSERT_EQ(saved.size(), kEnd);
    EXPECT_EQ(u32_at(saved, kImg2 + 12), u32_at(bytes, kImg2 + 12) + 5);
    EXPECT_EQ(test::integrity_sum(std::span(saved).subspan(kImg2)), 0u);
}

// ---- saving ------------------------------------------------------------------------------

TEST(DecryptedFirmwareSave, ReplacesAnExistingFileWhole) {
    // A larger existing file is replaced completely, with none of its 100000 bytes left behind.
    test::ScratchDir dir;
    test::write_bytes(dir / "fw.fw", std::vector<uint8_t>(100000, 0x11));
    const auto bytes = sample_set();
    ASSERT_TRUE(load(bytes).save(dir / "fw.fw").has_value());
    EXPECT_EQ(test::read_bytes(dir / "fw.fw"), bytes);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

// The missing-folder error reports the operating system's error as text.
TEST(DecryptedFirmwareSave, AFailedSaveLeavesNothingBehind) {
    test::ScratchDir dir;
    const auto fw = load(sample_set());

    auto missing = fw.save(dir / "no-such-folder" / "fw.fw");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind(), FileError::Kind::FileError);
    EXPECT_EQ(missing.error().message(),
              "FileError(Os { code: 2, kind: NotFound, message: \"The system cannot find the file "
              "specified.\" })");

    // A folder in the file's place: the write succeeds, the replacement fails.
    std::filesystem::create_directory(dir / "taken.fw");
    // save fails, the folder in the way stays, and the directory still holds one entry, so no
    // temporary file is left.
    auto taken = fw.save(dir / "taken.fw");
    ASSERT_FALSE(taken.has_value());
    EXPECT_EQ(taken.error().kind(), FileError::Kind::FileError);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.fw"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

// ---- encryption -----------------------------------------------------------------------

// Decrypts one 64-byte page as the unit does, independently of the code
// under test: AES-128-CBC, no padding, the page's own vector.
std::vector<uint8_t> decrypt_page(std::span<const uint8_t> cipher, const AesKey& key,
                                  std::array<uint8_t, 16> iv) {
    // 16 bytes beyond the page give OpenSSL room on update, and with padding off exactly 64 bytes
    // come out.
    std::vector<uint8_t> out(64 + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    int m = 0;
    EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key.data(), iv.data());
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_DecryptUpdate(ctx, out.data(), &n, cipher.data(), 64);
    EVP_DecryptFinal_ex(ctx, out.data() + n, &m);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(n + m));
    return out;
}

// Reads the container bytes back by treating encrypt's result as an EncryptedFirmware.
std::vector<uint8_t> container_bytes(std::unique_ptr<Firmware>& fw) {
    return static_cast<const encrypted::EncryptedFirmware&>(*fw).to_bytes();
}

// The 32-byte header holds "kvr\0", then the unit name, image 1's info_word, then major, minor,
// revision and a zero byte followed by the build in little-endian order (0x01020304 becomes
// 4,3,2,1). Then come the payload length, the CRC of the payload, and a zero word.
TEST(DecryptedFirmwareEncrypt, BuildsTheHeaderFromImageOne) {
    auto bytes = sample_set({1, 2, 3, 0x01020304});
    auto fw = load(bytes);
    quorv_logger::LogCapture capture;
    auto result = std::move(fw).encrypt(tava_fwmaker::kTestKey);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_TRUE((*result)->is_encrypted());
    EXPECT_EQ((*result)->version(), (std::array<uint32_t, 4>{1, 2, 3, 0x01020304}));
    const auto file = container_bytes(*result);
    // The payload holds images 1 and 2 only: 63488 - 2048 = 61440 bytes after the header.
    ASSERT_EQ(file.size(), 32 + (kEnd - kImg1));
    EXPECT_EQ(test::slice(file, 0, 8),
              (std::vector<uint8_t>{'k', 'v', 'r', 0, 'h', 'd', 'm', 'i'}));
    EXPECT_EQ(u32_at(file, 8), u32_at(bytes, kImg1 + 192));
    EXPECT_EQ(test::slice(file, 12, 8), (std::vector<uint8_t>{1, 2, 3, 0, 4, 3, 2, 1}));
    EXPECT_EQ(u32_at(file, 20), kEnd - kImg1);
    EXPECT_EQ(u32_at(file, 24),
              static_cast<uint32_t>(::crc32_z(0L, file.data() + 32, file.size() - 32)));
    EXPECT_EQ(u32_at(file, 28), 0u);
    EXPECT_TRUE(capture.contains(
        Level::Trace, kTarget,
        "img_meta: DecryptedFirmwareMeta { boot_start_address: 0, boot_end_address: 2048, "
        "img1_start_address: 2048, img1_end_address: 32768, img2_start_address: 32768, "
        "img2_end_address: 63488 }"));
}

// Image 1's name picks the unit field by exact, case-sensitive match. "tava-hdmi" gives hdmi,
// "tava-mdp" and "V5E" give mdp, and anything else gives "none".
TEST(DecryptedFirmwareEncrypt, UnitNameFollowsImageOnesName) {
    struct Case {
        std::string name;
        std::array<uint8_t, 4> unit;
    };
    const Case cases[] = {
        {"tava-hdmi", {'h', 'd', 'm', 'i'}}, {"tava-mdp", {'m', 'd', 'p', 0}},
        {"V5E", {'m', 'd', 'p', 0}},         {"TAVA-HDMI", {'n', 'o', 'n', 'e'}},
        {"tava-hdm", {'n', 'o', 'n', 'e'}},  {"tava-hdmi2", {'n', 'o', 'n', 'e'}},
        {"", {'n', 'o', 'n', 'e'}},
    };
    for (const auto& c : cases) {
        auto bytes = sample_set({1, 0, 0, 0}, "x");
        // Clears the 10-byte name field before writing the new name, then recomputes image 1's
        // integrity word over the changed bytes.
        std::fill_n(bytes.begin() + kImg1 + 208, 10, 0);
        std::copy(c.name.begin(), c.name.end(), bytes.begin() + kImg1 + 208);
        tava_fwmaker::set_integrity(std::span(bytes).subspan(kImg1, kImg2 - kImg1));
        auto result = load(bytes).encrypt(tava_fwmaker::kTestKey);
        ASSERT_TRUE(result.has_value()) << c.name;
        const auto file = container_bytes(*result);
        EXPECT_EQ(test::slice(file, 4, 4), std::vector<uint8_t>(c.unit.begin(), c.unit.end()))
            << c.name;
    }
}

TEST(DecryptedFirmwareEncrypt, NameIsTrimmedOfZerosAtBothEnds) {
    auto bytes = sample_set();
    std::fill_n(bytes.begin() + kImg1 + 208, 10, 0);
    const std::string name = "tava-mdp";
    // The name is written one byte in, so a zero byte comes before it. It still maps to mdp.
    std::copy(name.begin(), name.end(), bytes.begin() + kImg1 + 209);  // a leading zero byte
    auto result = load(bytes).encrypt(tava_fwmaker::kTestKey);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(test::slice(container_bytes(*result), 4, 4),
              (std::vector<uint8_t>{'m', 'd', 'p', 0}));
}

// Each 64-byte page is encrypted alone. Its vector is the page's number counted from the start of
// the set, big-endian in the first two bytes, with the rest zero.
TEST(DecryptedFirmwareEncrypt, EachPageIsEncryptedWithItsOwnVector) {
    const auto bytes = sample_set();
    auto fw = load(bytes);
    auto result = std::move(fw).encrypt(tava_fwmaker::kTestKey);
    ASSERT_TRUE(result.has_value());
    const auto file = container_bytes(*result);
    std::vector<uint8_t> payload = (*result)->image1_bytes();
    const auto tail = (*result)->image2_bytes();
    payload.insert(payload.end(), tail.begin(), tail.end());
    // On the encrypted firmware, image1_bytes and image2_bytes return ciphertext, which together
    // equal the container's payload.
    ASSERT_EQ(payload, test::slice(file, 32, file.size() - 32));

    for (size_t page :
         {size_t{32}, size_t{33}, size_t{0x123}, size_t{511}, size_t{512}, size_t{991}}) {
        std::array<uint8_t, 16> iv{};
        iv[0] = static_cast<uint8_t>(page >> 8);
        iv[1] = static_cast<uint8_t>(page);
        // The payload starts at page 32 (byte 2048), so page p is at (p - 32) * 64. Page 0x123 has
        // the vector bytes 0x01, 0x23, pages 511 and 512 lie on either side of the image boundary,
        // and 991 is the last of 63488 / 64 = 992 pages.
        const auto cipher = std::span(payload).subspan((page - 32) * 64, 64);
        EXPECT_EQ(decrypt_page(cipher, tava_fwmaker::kTestKey, iv),
                  test::slice(bytes, page * 64, 64))
            << "page " << page;
    }
    // Equal plain pages (the blank tail pages) still differ once encrypted.
    EXPECT_NE(test::slice(payload, (510 - 32) * 64, 64), test::slice(payload, (511 - 32) * 64, 64));
}

// encrypt refuses image lengths that are not a multiple of 64 with InvalidFileLength.
TEST(DecryptedFirmwareEncrypt, RefusesImagesThatAreNotWholePages) {
    tava_fwmaker::ImageSetOptions options;
    options.image2_size = 30000;  // 468.75 pages
    auto fw = load(tava_fwmaker::make_image_set(options));
    auto result = std::move(fw).encrypt(tava_fwmaker::kTestKey);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), FileError::Kind::InvalidFileLength);
}

// Flipping one bit of the key changes image 1's ciphertext.
TEST(DecryptedFirmwareEncrypt, AnotherKeyGivesAnotherPayload) {
    AesKey other = tava_fwmaker::kTestKey;
    other[15] ^= 1;
    auto a = load(sample_set()).encrypt(tava_fwmaker::kTestKey);
    auto b = load(sample_set()).encrypt(other);
    ASSERT_TRUE(a && b);
    EXPECT_NE((*a)->image1_bytes(), (*b)->image1_bytes());
}

}  // namespace
}  // namespace tava::firmware::decrypted
