// The encrypted firmware container.

#include "tava/firmware/encrypted.hpp"

#include <algorithm>

#include "little_endian.hpp"

namespace tava::firmware::encrypted {

using little_endian::put_u16;
using little_endian::put_u32;
using little_endian::read_u32;

std::expected<EncryptedFirmware, FileError> EncryptedFirmware::try_from(
    std::span<const uint8_t> bytes) {
    // The magic is compared only when enough bytes are present. A shorter input skips this check
    // and is refused by the length check as InvalidFileLength instead.
    if (bytes.size() >= kMagic.size() && !std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) {
        return std::unexpected(FileError::InvalidFileMagic{});
    }
    if (bytes.size() < kHeaderSize) {
        return std::unexpected(FileError::InvalidFileLength{});
    }
    EncryptedFirmware fw;
    std::copy_n(bytes.begin(), 4, fw.magic.begin());
    std::copy_n(bytes.begin() + 4, 4, fw.unit_name.begin());
    fw.info_word = read_u32(bytes, 8);
    fw.major = bytes[12];
    fw.minor = bytes[13];
    // revision is 16 bits little-endian at bytes 14 and 15; major and minor are single bytes at 12
    // and 13.
    fw.revision = static_cast<uint16_t>(bytes[14] | (bytes[15] << 8));
    fw.build = read_u32(bytes, 16);
    fw.length = read_u32(bytes, 20);
    fw.crc = read_u32(bytes, 24);
    fw.reserved = read_u32(bytes, 28);

    const auto payload = bytes.subspan(kHeaderSize);
    // The length field must equal the payload size exactly. Trailing or missing bytes both fail
    // here, before the CRC is computed.
    if (static_cast<uint64_t>(fw.length) != static_cast<uint64_t>(payload.size())) {
        return std::unexpected(FileError::InvalidFileLength{});
    }
    if (crc32(payload) != fw.crc) {
        return std::unexpected(FileError::InvalidFileCrc{});
    }
    // The first kImage1PayloadSize payload bytes are image1; all the rest, possibly none, is
    // image2.
    if (payload.size() < kImage1PayloadSize) {
        return std::unexpected(FileError::InvalidFileLength{});
    }
    fw.image1_.assign(payload.begin(), payload.begin() + kImage1PayloadSize);
    fw.image2_.assign(payload.begin() + kImage1PayloadSize, payload.end());
    return fw;
}

// Writes the stored fields back unchanged, length and CRC included, so a container read by
// try_from round-trips byte for byte.
std::vector<uint8_t> EncryptedFirmware::to_bytes() const {
    std::vector<uint8_t> out;
    out.reserve(kHeaderSize + image1_.size() + image2_.size());
    out.insert(out.end(), magic.begin(), magic.end());
    out.insert(out.end(), unit_name.begin(), unit_name.end());
    put_u32(out, info_word);
    out.push_back(major);
    out.push_back(minor);
    put_u16(out, revision);
    put_u32(out, build);
    put_u32(out, length);
    put_u32(out, crc);
    put_u32(out, reserved);
    out.insert(out.end(), image1_.begin(), image1_.end());
    out.insert(out.end(), image2_.begin(), image2_.end());
    return out;
}

std::array<uint32_t, 4> EncryptedFirmware::version() const {
    return {major, minor, revision, build};
}

std::expected<void, FileError> EncryptedFirmware::save(const std::filesystem::path& path) const {
    const auto bytes = to_bytes();
    const std::span<const uint8_t> parts[] = {bytes};
    return detail::write_file_atomically(path, parts);
}

std::expected<void, FileError> EncryptedFirmware::verify() {
    // Always fails with InvalidFileFormat; this format has no integrity words for verify to
    // recompute.
    return std::unexpected(FileError::InvalidFileFormat{});
}

std::expected<std::unique_ptr<Firmware>, FileError> EncryptedFirmware::encrypt(
    const AesKey& /*key*/) && {
    // The key is not used. The container is moved into a new object as it is, which leaves this
    // one moved-from.
    return std::make_unique<EncryptedFirmware>(std::move(*this));
}

}  // namespace tava::firmware::encrypted
