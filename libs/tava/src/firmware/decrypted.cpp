// The plain firmware image set: reading, integrity words, saving and
// conversion into an encrypted container.

#include "tava/firmware/decrypted.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <string_view>

#include "little_endian.hpp"
#include "quorv_logger/log.hpp"
#include "tava/firmware/encrypted.hpp"

namespace tava::firmware::decrypted {
namespace {

constexpr std::string_view kLogTarget = "tava::firmware::decrypted";

using little_endian::read_u32;
using little_endian::write_u32;

// Reads the image that starts at offset `p`.
[[nodiscard]] std::expected<DecryptedImage, FileError> read_image(std::span<const uint8_t> data,
                                                                  uint64_t p) {
    LOG_TRACE("start: {}", p);
    // Every length is checked in 64 bits before it is used, so no sum wraps
    // and nothing is read outside the data.
    if (p > data.size() || data.size() - p < kInfoEnd) {
        // Testing p > data.size() first keeps the unsigned subtraction from wrapping. An offset
        // exactly at the end passes that test, then fails the kInfoEnd one, since zero bytes
        // remain.
        return std::unexpected(FileError::InvalidFileLength{});
    }
    const auto image = data.subspan(static_cast<size_t>(p));
    DecryptedImage img;
    // The little-endian word at byte 218 is the image's whole length, header included, because the
    // image is taken to end at p + fw_length.
    img.fw_length = read_u32(image, 218);
    LOG_TRACE("fw_length: {}", img.fw_length);
    const uint64_t end = p + img.fw_length;
    LOG_TRACE("end: {}", end);
    // Example: p = 0x2000, fw_length = 0x4000 and a 0x5000-byte file give end 0x6000, past the
    // data, so the image is refused. A length below kInfoEnd would cut off the info block that the
    // fixed offsets below read.
    if (img.fw_length < kInfoEnd || end > data.size()) {
        return std::unexpected(FileError::InvalidFileLength{});
    }
    // Integer division gives the page that holds the image's first byte.
    img.start_page = p / kPageSize;
    img.bytes.assign(image.begin(), image.begin() + img.fw_length);
    for (size_t w = 0; w < img.meta.size(); ++w) {
        // The meta block is the first meta.size() little-endian words of the image.
        img.meta[w] = read_u32(image, 4 * w);
    }
    // Info block layout from byte 192: the info word, then the major, minor and revision bytes,
    // the build as an unaligned word at 199, a kept word and a kept byte, then the ten name bytes
    // at 208 to 217, ending just before the length word at 218.
    img.info_word = read_u32(image, 192);
    img.major = image[196];
    img.minor = image[197];
    img.revision = image[198];
    img.build = read_u32(image, 199);
    img.kept_word = read_u32(image, 203);
    img.kept_byte = image[207];
    std::copy_n(image.begin() + 208, img.name.size(), img.name.begin());
    return img;
}

// Appends v low byte first. put_u32 does the same for four bytes, so 0x12345678 becomes 78 56 34
// 12.
void put_u16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

// The unit kind named by image 1's name.
std::array<uint8_t, 4> unit_name_of(const std::array<uint8_t, 10>& name) {
    // The name is trimmed of NUL bytes at both ends before the comparison, so padding on either
    // side still matches.
    std::string_view text(reinterpret_cast<const char*>(name.data()), name.size());
    const auto first = text.find_first_not_of('\0');
    // An all-NUL name leaves an empty view, which matches no name and falls through to none.
    text = first == std::string_view::npos
               ? std::string_view()
               : text.substr(first, text.find_last_not_of('\0') - first + 1);
    if (text == "tava-hdmi") {
        return {'h', 'd', 'm', 'i'};
    }
    if (text == "tava-mdp" || text == "V5E") {
        // Three letters in a four-byte field: padded with a zero byte.
        return {'m', 'd', 'p', 0};
    }
    return {'n', 'o', 'n', 'e'};
}

// Lets unique_ptr free the OpenSSL context on every return path of encrypt.
struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

}  // namespace

std::vector<uint8_t> DecryptedImage::formed_bytes() const {
    // Works on a copy, so the raw bytes stay as read. Meta words set by verify appear only in this
    // formed form, which save and encrypt write.
    std::vector<uint8_t> out = bytes;
    // Images are never shorter than their info block, so the meta block fits.
    for (size_t w = 0; w < meta.size() && 4 * w + 4 <= out.size(); ++w) {
        write_u32(out.data() + 4 * w, meta[w]);
    }
    return out;
}

// Parses three images packed back to back: boot at offset 0, image1 at boot's length, and image2
// right after image1. Example: a boot image of 0x2000 bytes and an image1 of 0x8000 bytes put
// image1 at 0x2000 and image2 at 0xA000.
std::expected<DecryptedFirmware, FileError> DecryptedFirmware::try_from(
    std::span<const uint8_t> bytes) {
    LOG_TRACE("try_from: DecryptedFirmware");
    DecryptedFirmware fw;
    auto boot = read_image(bytes, 0);
    if (!boot) {
        return std::unexpected(boot.error());
    }
    fw.boot = std::move(*boot);
    const uint64_t img1_start = fw.boot.fw_length;
    auto image1 = read_image(bytes, img1_start);
    if (!image1) {
        return std::unexpected(image1.error());
    }
    fw.image1 = std::move(*image1);
    const uint64_t img2_start = img1_start + fw.image1.fw_length;
    auto image2 = read_image(bytes, img2_start);
    if (!image2) {
        return std::unexpected(image2.error());
    }
    fw.image2 = std::move(*image2);
    // Bytes past image2's end are only logged; they do not cause a failure.
    const uint64_t end = img2_start + fw.image2.fw_length;
    LOG_TRACE("img1_start: {}", img1_start);
    LOG_TRACE("img2_start: {}", img2_start);
    LOG_TRACE("_end: {}", end);
    LOG_TRACE("bytes.len(): {}", bytes.size());

    // image1 and image2 must carry the same major, minor, revision and build. The boot image's
    // version is not compared.
    if (fw.image1.major != fw.image2.major || fw.image1.minor != fw.image2.minor ||
        fw.image1.revision != fw.image2.revision || fw.image1.build != fw.image2.build) {
        return std::unexpected(FileError::InvalidFirmwareVersion{});
    }
    return fw;
}

DecryptedFirmwareMeta DecryptedFirmware::meta() const {
    const uint64_t b = boot.fw_length;
    const uint64_t i1 = image1.fw_length;
    const uint64_t i2 = image2.fw_length;
    // Start and end byte offsets of boot, image1 and image2, each end being the next start. With
    // the example above this gives 0, 0x2000, 0x2000, 0xA000, 0xA000, and 0xA000 plus image2's
    // length.
    return {0, b, b, b + i1, b + i1, b + i1 + i2};
}

std::array<uint32_t, 4> DecryptedFirmware::version() const {
    return {image1.major, image1.minor, image1.revision, image1.build};
}

std::expected<void, FileError> DecryptedFirmware::save(const std::filesystem::path& path) const {
    // Uses the formed bytes, so integrity words recomputed by verify are what reaches the file.
    // The three parts are written in load order.
    const auto b = boot.formed_bytes();
    const auto i1 = image1.formed_bytes();
    const auto i2 = image2.formed_bytes();
    const std::span<const uint8_t> parts[] = {b, i1, i2};
    return detail::write_file_atomically(path, parts);
}

// Only image1 and image2 are changed; the boot image is left as it is. meta[7] is set so that the
// CRC-32 of the formed image past its first kMetaSize bytes, plus all eight meta words, sums to
// zero modulo 2^32. Example: a CRC plus words 0 to 6 totalling 5 gives meta[7] = 0xFFFFFFFB.
std::expected<void, FileError> DecryptedFirmware::verify() {
    for (DecryptedImage* img : {&image1, &image2}) {
        const auto formed = img->formed_bytes();
        // An image no longer than kMetaSize leaves an empty span, whose CRC-32 is 0.
        const auto content = formed.size() > kMetaSize
                                 ? std::span<const uint8_t>(formed).subspan(kMetaSize)
                                 : std::span<const uint8_t>();
        const uint32_t crc = crc32(content);
        LOG_INFO("img integrity before: {}", img->meta[7]);
        LOG_TRACE("input crc: {}", crc);
        LOG_TRACE("wrapping_crc: {}", crc);
        uint32_t sum = crc;
        for (size_t w = 0; w < 7; ++w) {
            sum += img->meta[w];
        }
        // This is the two's complement in unsigned arithmetic; the sums above wrap modulo 2^32.
        const uint32_t twos = ~sum + 1u;
        LOG_TRACE("twos_calc: {}", twos);
        img->meta[7] = twos;
        LOG_INFO("img integrity after: {}", twos);
    }
    return {};
}

std::expected<std::unique_ptr<Firmware>, FileError> DecryptedFirmware::encrypt(
    const AesKey& key) && {
    const DecryptedFirmwareMeta m = meta();
    LOG_TRACE("img_meta: {}", common::debug_string(m));
    const auto unit_name = unit_name_of(image1.name);

    // The unit takes whole pages: an image that does not end on a page
    // boundary would lose its tail, so such a set is refused. The vector
    // holds the page number in 16 bits, which bounds the set's size.
    const uint64_t b = boot.fw_length;
    const uint64_t i1 = image1.fw_length;
    const uint64_t i2 = image2.fw_length;
    if (b % kPageSize != 0 || i1 % kPageSize != 0 || i2 % kPageSize != 0 ||
        m.img2_end_address / kPageSize > 0x10000) {
        return std::unexpected(FileError::InvalidFileLength{});
    }

    // Joins the formed images in load order, so an offset from meta() is also an index into set.
    std::vector<uint8_t> set;
    set.reserve(static_cast<size_t>(m.img2_end_address));
    for (const DecryptedImage* img : {&boot, &image1, &image2}) {
        const auto formed = img->formed_bytes();
        set.insert(set.end(), formed.begin(), formed.end());
    }

    // Encryption starts at the first page after the boot image. The boot image stays out of the
    // payload, which holds only image1 and image2.
    const uint64_t first_page = b / kPageSize;
    const uint64_t end_page = m.img2_end_address / kPageSize;
    std::vector<uint8_t> payload(static_cast<size_t>((end_page - first_page) * kPageSize));

    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctx(EVP_CIPHER_CTX_new());
    auto crypto_failed = [] {
        return std::unexpected(FileError::io(
            common::IoError::custom(common::IoErrorKind::Other, "AES-128-CBC encryption failed")));
    };
    // The key is set once, with no IV. Padding is off so each page-sized input yields exactly that
    // many output bytes, which the check below confirms.
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key.data(), nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
        return crypto_failed();
    }
    for (uint64_t page = first_page; page < end_page; ++page) {
        // Each page is chained on its own: the IV holds the page number big-endian in its first
        // two bytes and zeros elsewhere. Example: page 0x0123 gives an IV starting 01 23.
        std::array<uint8_t, 16> iv{};
        iv[0] = static_cast<uint8_t>(page >> 8);
        iv[1] = static_cast<uint8_t>(page);
        uint8_t* out = payload.data() + (page - first_page) * kPageSize;
        int written = 0;
        int final_written = 0;
        // Passing a null cipher and key keeps the key from the first init and only resets the IV
        // for this page.
        if (EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, nullptr, iv.data()) != 1 ||
            EVP_EncryptUpdate(ctx.get(), out, &written, set.data() + page * kPageSize,
                              static_cast<int>(kPageSize)) != 1 ||
            EVP_EncryptFinal_ex(ctx.get(), out + written, &final_written) != 1 ||
            written + final_written != static_cast<int>(kPageSize)) {
            return crypto_failed();
        }
    }

    std::vector<uint8_t> file;
    // Writes the header fields in the order EncryptedFirmware::try_from reads them: magic, unit
    // name, info word, major, minor, revision widened to 16 bits, build, payload length, payload
    // CRC-32 and a zero reserved word.
    file.reserve(encrypted::kHeaderSize + payload.size());
    file.insert(file.end(), encrypted::kMagic.begin(), encrypted::kMagic.end());
    file.insert(file.end(), unit_name.begin(), unit_name.end());
    put_u32(file, image1.info_word);
    file.push_back(image1.major);
    file.push_back(image1.minor);
    put_u16(file, image1.revision);
    put_u32(file, image1.build);
    put_u32(file, static_cast<uint32_t>(payload.size()));
    put_u32(file, crc32(payload));
    put_u32(file, 0);
    file.insert(file.end(), payload.begin(), payload.end());

    // Parsing the built file back runs the same length, CRC and image1-size checks that a loaded
    // container goes through.
    auto container = encrypted::EncryptedFirmware::try_from(file);
    if (!container) {
        return std::unexpected(container.error());
    }
    return std::make_unique<encrypted::EncryptedFirmware>(std::move(*container));
}

}  // namespace tava::firmware::decrypted
