#pragma once
// The encrypted firmware container: a 32-byte header (little-endian) and the
// payload, the AES-128-CBC ciphertext of the pages of image 1 and image 2.
//
//   0 magic "kvr\0" | 4 unit name | 8 info word | 12 major | 13 minor |
//   14 revision (u16) | 16 build | 20 payload length | 24 CRC-32 of the
//   payload | 28 reserved

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "tava/firmware/firmware.hpp"

namespace tava::firmware::encrypted {

inline constexpr size_t kHeaderSize = 32;
inline constexpr std::array<uint8_t, 4> kMagic = {'k', 'v', 'r', 0};
/// Where the payload is divided between image 1 and image 2: the
/// size of image 1's area on the unit (480 pages of 64 bytes). A payload
/// shorter than this cannot be divided and is refused.
inline constexpr size_t kImage1PayloadSize = 480 * 64;

class EncryptedFirmware final : public Firmware {
public:
    std::array<uint8_t, 4> magic{};
    std::array<uint8_t, 4> unit_name{};
    uint32_t info_word = 0;
    uint8_t major = 0;
    uint8_t minor = 0;
    uint16_t revision = 0;
    uint32_t build = 0;
    uint32_t length = 0;
    uint32_t crc = 0;
    uint32_t reserved = 0;

    /// Reads a container: magic, then length, then CRC. Copies what it keeps.
    [[nodiscard]] static std::expected<EncryptedFirmware, FileError> try_from(
        std::span<const uint8_t> bytes);

    /// The file's bytes as `save` writes them: the header, then the payload.
    std::vector<uint8_t> to_bytes() const;

    std::array<uint32_t, 4> version() const override;
    [[nodiscard]] std::expected<void, FileError> save(
        const std::filesystem::path& path) const override;
    /// A container's images are encrypted: their integrity words cannot be
    /// recomputed, and this gives `InvalidFileFormat`.
    [[nodiscard]] std::expected<void, FileError> verify() override;
    /// The same container, unchanged.
    [[nodiscard]] std::expected<std::unique_ptr<Firmware>, FileError> encrypt(const AesKey& key) &&
        override;
    std::vector<uint8_t> image1_bytes() const override { return image1_; }
    std::vector<uint8_t> image2_bytes() const override { return image2_; }
    bool is_encrypted() const override { return true; }

private:
    std::vector<uint8_t> image1_;
    std::vector<uint8_t> image2_;
};

}  // namespace tava::firmware::encrypted
