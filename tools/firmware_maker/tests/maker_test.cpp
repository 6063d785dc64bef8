// The firmware-file maker: names, the image sets and containers it makes (as
// the firmware loader and an independent OpenSSL command line read them) and
// the USB-C raw flash image.

#include "tava_fwmaker/maker.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/hex.hpp"
#include "tava/firmware/decrypted.hpp"
#include "test_support/peer.hpp"
#include "test_support/scratch_dir.hpp"

namespace tava_fwmaker {
namespace {

namespace fs = std::filesystem;

// Separate copies of the little-endian read and CRC, so the checks do not go through the maker's
// own helpers.
uint32_t u32_at(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

uint32_t crc_of(std::span<const uint8_t> b) {
    return static_cast<uint32_t>(::crc32_z(0L, b.data(), b.size()));
}

using test_support::read_bytes;
using test_support::ScratchDir;
using test_support::write_bytes;

TEST(FwMakerNames, FileNamesAndArguments) {
    EXPECT_EQ(file_name(Kind::Hdmi, {1, 2, 3, 4}), "tava-hdmi-1_2_3_4.fw");
    // uint8_t fields print as numbers, not characters, and a build above the signed 32-bit range
    // prints in full.
    EXPECT_EQ(file_name(Kind::Mdp, {0, 10, 255, 4000000000u}), "tava-mdp-0_10_255_4000000000.fw");
    EXPECT_EQ(file_name(Kind::Usbc, {1, 0, 0, 0}), "tava-usbc-1_0_0_0.fw");

    EXPECT_EQ(kind_from_text("mdp"), Kind::Mdp);
    // Kind names are case-sensitive.
    EXPECT_EQ(kind_from_text("HDMI"), std::nullopt);
    // Each rejected entry trips a different check: too few fields, a fifth field, a byte field
    // over 255, an empty field, a non-digit, empty text.
    const std::pair<const char*, std::optional<Version>> versions[] = {
        {"1.2.3.4", Version{1, 2, 3, 4}},
        {"1_2_3_4", Version{1, 2, 3, 4}},
        {"255.0.0.4294967295", Version{255, 0, 0, 4294967295u}},
        {"1.2.3", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"256.0.0.0", std::nullopt},
        {"1..3.4", std::nullopt},
        {"1.2.3.x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : versions) {
        EXPECT_EQ(version_from_text(text), expected) << text;
    }
}

TEST(FwMakerImageSet, HasTheLayoutAndRightIntegrityWords) {
    ImageSetOptions options;
    options.kind = Kind::Mdp;
    options.version = {3, 1, 4, 159};
    const auto set = make_image_set(options);
    ASSERT_EQ(set.size(), kBootSize + kImage1Size + kImage2Size);
    const size_t starts[] = {0, kBootSize, kBootSize + kImage1Size};
    const size_t sizes[] = {kBootSize, kImage1Size, kImage2Size};
    for (size_t i = 0; i < 3; ++i) {
        const auto image = std::span(set).subspan(starts[i], sizes[i]);
        EXPECT_EQ(u32_at(image, kLengthOffset), sizes[i]);
        uint32_t sum = crc_of(image.subspan(32));
        // All eight words, integrity included, plus the CRC must wrap to zero.
        for (size_t w = 0; w < 8; ++w) {
            sum += u32_at(image, 4 * w);
        }
        EXPECT_EQ(sum, 0u) << "image " << i;
        // Blank pages at the end and inside, all erased bytes; no page is all
        // zero bytes (a unit would leave it erased and the image would not boot).
        EXPECT_EQ(std::vector<uint8_t>(image.end() - 128, image.end()),
                  std::vector<uint8_t>(128, 0xFF));
        // Bytes 512 to 575 are page 8, blank inside the content.
        EXPECT_EQ(std::vector<uint8_t>(image.begin() + 512, image.begin() + 576),
                  std::vector<uint8_t>(64, 0xFF));
        for (size_t p = 0; p + 64 <= image.size(); p += 64) {
            EXPECT_NE(std::vector<uint8_t>(image.begin() + p, image.begin() + p + 64),
                      std::vector<uint8_t>(64, 0x00))
                << "image " << i << " page " << p / 64;
        }
    }
    const auto image1 = std::span(set).subspan(kBootSize);
    // "tava-mdp" is eight characters, padded with two zeros to the 10-byte field.
    EXPECT_EQ(std::string(image1.begin() + kNameOffset, image1.begin() + kNameOffset + 10),
              std::string("tava-mdp\0\0", 10));
    // Major, minor and revision, then build 159 little-endian as 159, 0, 0, 0.
    EXPECT_EQ(
        std::vector<uint8_t>(image1.begin() + kVersionOffset, image1.begin() + kVersionOffset + 7),
        (std::vector<uint8_t>{3, 1, 4, 159, 0, 0, 0}));

    // The firmware library accepts the set and reads the same version from it.
    auto fw = tava::firmware::decrypted::DecryptedFirmware::try_from(set);
    ASSERT_TRUE(fw.has_value());
    EXPECT_EQ(fw->version(), (std::array<uint32_t, 4>{3, 1, 4, 159}));
    // Another seed gives other contents.
    options.seed = 2;
    EXPECT_NE(make_image_set(options), set);
}

TEST(FwMakerUsbc, RawFlashImageWithMetaRows) {
    const auto flash = make_usbc_image({{1, 4, 2, 107}, 7});
    ASSERT_EQ(flash.size(), kUsbcImageSize);
    auto rows = [&](size_t first, size_t end) {
        return std::span(flash).subspan(first * kUsbcRowSize, (end - first) * kUsbcRowSize);
    };
    const auto meta1 = read_usbc_meta_row(rows(kUsbcImage1MetaRow, kUsbcImage1MetaRow + 1));
    const auto meta2 = read_usbc_meta_row(rows(kUsbcImage2MetaRow, kUsbcImage2MetaRow + 1));
    ASSERT_TRUE(meta1 && meta2);
    EXPECT_EQ(meta1->version, (Version{1, 4, 2, 107}));
    EXPECT_EQ(meta1->crc, crc_of(rows(48, 510)));
    // 510 - 48 = 462 rows of 128 bytes; the image-2 area is 1017 - 512 = 505 rows.
    EXPECT_EQ(meta1->length, 462u * 128);
    EXPECT_EQ(meta2->version, (Version{1, 4, 2, 107}));
    EXPECT_EQ(meta2->crc, crc_of(rows(512, 1017)));
    EXPECT_EQ(meta2->length, 505u * 128);
    // The rows the update never writes are erased; a row without the magic
    // carries no meta record.
    for (size_t row : {510u, 511u, 1017u, 1021u}) {
        const auto r = rows(row, row + 1);
        EXPECT_EQ(std::vector<uint8_t>(r.begin(), r.end()), std::vector<uint8_t>(128, 0xFF));
        EXPECT_EQ(read_usbc_meta_row(r), std::nullopt);
    }
    // A 10-byte span fails the length check before the magic is compared.
    EXPECT_EQ(read_usbc_meta_row(rows(0, 1).first(10)), std::nullopt);
}

TEST(FwMakerFiles, WritesNamedFilesTheLoaderAccepts) {
    ScratchDir dir("tava-fwmaker");
    const auto out = dir.path() / "firmware";
    struct Case {
        Kind kind;
        bool plain;
        std::optional<bool> encrypted;  // none: not a file of the loader
        size_t size;
    };
    // The HDMI container holds a 32-byte header plus images 1 and 2 but no boot image; the plain
    // mDP set includes the boot image.
    const Case cases[] = {
        {Kind::Hdmi, false, true, 32 + kImage1Size + kImage2Size},
        {Kind::Mdp, true, false, kBootSize + kImage1Size + kImage2Size},
        {Kind::Usbc, false, std::nullopt, kUsbcImageSize},
    };
    // All kinds go to the same folder; the first call creates it.
    for (const auto& c : cases) {
        auto path = write_firmware_file(out, c.kind, {1, 2, 3, 4}, c.plain);
        ASSERT_TRUE(path.has_value()) << path.error().message();
        EXPECT_EQ(*path, out / file_name(c.kind, {1, 2, 3, 4}));
        EXPECT_EQ(fs::file_size(*path), c.size);
        auto fw = tava::firmware::load_firmware_file(*path);
        // The USB-C file is only checked for its name and size here.
        if (c.encrypted) {
            ASSERT_TRUE(fw.has_value()) << fw.error().message();
            EXPECT_EQ((*fw)->is_encrypted(), *c.encrypted);
            EXPECT_EQ((*fw)->version(), (std::array<uint32_t, 4>{1, 2, 3, 4}));
        }
    }
}

// The container's pages as an independent peer decrypts them: the OpenSSL
// command line, given the test key and each page's vector.
TEST(FwMakerContainer, OpenSslCommandLineDecryptsItsPages) {
    // A missing openssl fails the test rather than skipping it.
    if (!test_support::peer_available("openssl")) {
        FAIL() << "no openssl command (scripts/install-deps.sh installs it)";
    }
    ScratchDir dir("tava-fwmaker");
    ImageSetOptions options;
    options.seed = 11;
    const auto plain = make_image_set(options);
    const auto container = make_container(options);
    ASSERT_TRUE(container.has_value());
    // Past the 32-byte header, payload page k is set page k + 32, because image 1 starts at byte
    // 2048, which is page 32.
    const auto payload = std::span(*container).subspan(32);
    const std::string key = common::to_hex(kTestKey);
    // Page 32 is image 1's first page and 511 its last; 512 is image 2's first and 991 its last;
    // 0x123 lies inside image 1.
    for (size_t page : {size_t{32}, size_t{0x123}, size_t{511}, size_t{512}, size_t{991}}) {
        const auto in = dir.path() / "page.bin";
        const auto out = dir.path() / "plain.bin";
        write_bytes(in, payload.subspan((page - 32) * 64, 64));
        // The IV is the set's page number as four hex digits followed by 28 zeros, 16 bytes in
        // all. Example: page 512 gives "0200" then zeros.
        const std::string iv = fmt::format("{:04x}", page) + std::string(28, '0');
        const auto peer =
            test_support::run_peer({"openssl", "enc", "-d", "-aes-128-cbc", "-K", key, "-iv", iv,
                                    "-nopad", "-in", in.string(), "-out", out.string()});
        ASSERT_TRUE(peer.succeeded()) << peer.output;
        // The decrypted page must equal the plain set's bytes at `page * 64`.
        EXPECT_EQ(read_bytes(out),
                  std::vector<uint8_t>(plain.begin() + static_cast<ptrdiff_t>(page * 64),
                                       plain.begin() + static_cast<ptrdiff_t>(page * 64 + 64)))
            << "page " << page;
    }
}

}  // namespace
}  // namespace tava_fwmaker
