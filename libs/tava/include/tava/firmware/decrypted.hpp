#pragma once
// The plain firmware image set: the boot image, image 1 and image 2, one
// after the other. Every image starts with the same layout (little-endian,
// offsets relative to the image):
//
//   0 meta block, eight u32 words (word 7: integrity) | 192 info word |
//   196 major | 197 minor | 198 revision | 199 build (u32) | 203..207 kept |
//   208 name (10 bytes, zero-padded) | 218 fw_length (u32, the whole image)

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "common/debug.hpp"
#include "tava/firmware/firmware.hpp"

namespace tava::firmware::decrypted {

inline constexpr size_t kPageSize = 64;
inline constexpr size_t kMetaSize = 32;
inline constexpr size_t kInfoOffset = 192;
/// The end of the info block: no image is shorter.
inline constexpr size_t kInfoEnd = 222;

/// Byte offsets of the three images in the image set.
struct DecryptedFirmwareMeta {
    uint64_t boot_start_address = 0;
    uint64_t boot_end_address = 0;
    uint64_t img1_start_address = 0;
    uint64_t img1_end_address = 0;
    uint64_t img2_start_address = 0;
    uint64_t img2_end_address = 0;

    bool operator==(const DecryptedFirmwareMeta&) const = default;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("DecryptedFirmwareMeta")
            .field("boot_start_address", boot_start_address)
            .field("boot_end_address", boot_end_address)
            .field("img1_start_address", img1_start_address)
            .field("img1_end_address", img1_end_address)
            .field("img2_start_address", img2_start_address)
            .field("img2_end_address", img2_end_address)
            .finish();
    }
};

/// One image of the set.
struct DecryptedImage {
    /// The image's file offset divided by 64.
    uint64_t start_page = 0;
    /// All `fw_length` bytes of the image, its meta block included.
    std::vector<uint8_t> bytes;
    /// The working copy of the meta block; word 7 is the integrity word.
    std::array<uint32_t, 8> meta{};
    uint32_t info_word = 0;
    uint8_t major = 0;
    uint8_t minor = 0;
    uint8_t revision = 0;
    uint32_t build = 0;
    uint32_t kept_word = 0;
    uint8_t kept_byte = 0;
    std::array<uint8_t, 10> name{};
    uint32_t fw_length = 0;

    /// The image's bytes with the current meta words written over the first 32.
    std::vector<uint8_t> formed_bytes() const;
};

class DecryptedFirmware final : public Firmware {
public:
    DecryptedImage boot;
    DecryptedImage image1;
    DecryptedImage image2;

    /// Reads the three images; bytes after image 2 are ignored.
    [[nodiscard]] static std::expected<DecryptedFirmware, FileError> try_from(
        std::span<const uint8_t> bytes);

    /// The three images' offsets.
    DecryptedFirmwareMeta meta() const;

    std::array<uint32_t, 4> version() const override;
    [[nodiscard]] std::expected<void, FileError> save(
        const std::filesystem::path& path) const override;
    [[nodiscard]] std::expected<void, FileError> verify() override;
    /// The container of image 1 and image 2, each 64-byte page encrypted by
    /// itself (AES-128-CBC, no padding, the vector is the page number as a
    /// big-endian u16 and 14 zero bytes). The boot image and both images must
    /// be whole pages long, else `InvalidFileLength`.
    [[nodiscard]] std::expected<std::unique_ptr<Firmware>, FileError> encrypt(const AesKey& key) &&
        override;
    std::vector<uint8_t> image1_bytes() const override { return image1.formed_bytes(); }
    std::vector<uint8_t> image2_bytes() const override { return image2.formed_bytes(); }
    bool is_encrypted() const override { return false; }
};

}  // namespace tava::firmware::decrypted
