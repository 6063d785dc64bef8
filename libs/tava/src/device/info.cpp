/*
 * Decodes the device-information record a unit returns, in either its DDC or its USB-C byte
 * layout, into one DeviceInfo. A small Reader walks the input front to back; each take or skip
 * checks the bytes left before moving its position. Fixed-size chunks go to one of two per-layout
 * version decoders, which turn them into FirmwareVersion. Both parsers read fields strictly in
 * layout order and stop at the first shortage with an UnexpectedEof packet error, so a short
 * record never yields a partial DeviceInfo.
 */
#include "tava/device/info.hpp"

#include <array>
#include <cstring>
#include <string_view>

#include "common/hex.hpp"
#include "quorv_logger/log.hpp"

namespace tava::device::info {

namespace {

constexpr std::string_view kLogTarget = "tava::device::info";
constexpr std::string_view kDdcTarget = "tava::device::ddc::tavavcp";
constexpr std::string_view kUsbcTarget = "tava::device::usbc";

constexpr auto kTrace = quorv_logger::Level::Trace;

TavaDeviceError unexpected_eof() {
    return TavaDeviceError::packet_error(
        common::IoError::custom(common::IoErrorKind::UnexpectedEof, "failed to fill whole buffer"));
}

// Takes the input field by field; a field the input cannot fill is an error
// and leaves nothing read.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    template <size_t N>
    [[nodiscard]] std::expected<std::array<uint8_t, N>, TavaDeviceError> take() {
        // Comparing N against the remaining count, rather than pos_ + N against the size, cannot
        // overflow. On failure pos_ is left where it was, so nothing is consumed.
        if (bytes_.size() - pos_ < N) {
            return std::unexpected(unexpected_eof());
        }
        std::array<uint8_t, N> out;
        std::memcpy(out.data(), bytes_.data() + pos_, N);
        pos_ += N;
        return out;
    }

    [[nodiscard]] std::expected<void, TavaDeviceError> skip(size_t n) {
        if (bytes_.size() - pos_ < n) {
            return std::unexpected(unexpected_eof());
        }
        pos_ += n;
        return {};
    }

    [[nodiscard]] std::expected<uint8_t, TavaDeviceError> u8() {
        auto b = take<1>();
        if (!b) {
            return std::unexpected(b.error());
        }
        return (*b)[0];
    }

    [[nodiscard]] std::expected<uint32_t, TavaDeviceError> u32_le() {
        auto b = take<4>();
        if (!b) {
            return std::unexpected(b.error());
        }
        return le<uint32_t>(*b);
    }

    template <class T, size_t N>
    static T le(const std::array<uint8_t, N>& b, size_t at = 0) {
        T v = 0;
        for (size_t i = 0; i < sizeof(T); ++i) {
            // Little-endian: the byte at index at + i fills bits 8i and up, so bytes 0x34, 0x12
            // give 0x1234. Only sizeof(T) bytes are read, starting at at, so at + sizeof(T) must
            // not exceed N.
            v |= static_cast<T>(b[at + i]) << (8 * i);
        }
        return v;
    }

private:
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
};

// 11 bytes: git_sha1 (u32 LE), major, minor, revision, build (u32 LE).
FirmwareVersion version_from_ddc(const std::array<uint8_t, 11>& b) {
    LOG_TRACE("Parsing firmware bytes: {}", common::debug_string(b));
    FirmwareVersion v;
    v.git_sha1 = Reader::le<uint32_t>(b, 0);
    v.major = b[4];
    v.minor = b[5];
    v.revision = b[6];
    v.build = Reader::le<uint32_t>(b, 7);
    return v;
}

// 4 bytes: build (u16 LE), revision, major in the high and minor in the low
// four bits; no git hash.
FirmwareVersion version_from_usbc(const std::array<uint8_t, 4>& b) {
    LOG_TRACE("Parsing firmware bytes: {}", common::debug_string(b));
    FirmwareVersion v;
    v.build = Reader::le<uint16_t>(b, 0);
    v.revision = b[2];
    // A byte of 0x21 gives major 2 and minor 1.
    v.major = static_cast<uint8_t>(b[3] >> 4);
    v.minor = static_cast<uint8_t>(b[3] & 0x0F);
    v.git_sha1 = 0;
    return v;
}

}  // namespace

std::expected<DeviceInfo, TavaDeviceError> DeviceInfo::from_ddc_bytes(
    std::span<const uint8_t> bytes) {
    QLOG(kTrace, kDdcTarget, "Attempting to form DeviceInfo from bytes");
    QLOG(kTrace, kDdcTarget, "Raw bytes ({}): {}", bytes.size(), common::debug_string(bytes));
    // Fields are read in this order: the active-image byte, the silicon id (u32 LE), the 11-byte
    // bootloader version, one 11-byte version for each fw_versions entry, the 16-byte id and the
    // unit-type byte. Any bytes after these are not read.
    Reader r(bytes);
    DeviceInfo info;

    auto image = r.u8();
    if (!image) {
        return std::unexpected(image.error());
    }
    QLOG(kTrace, kDdcTarget, "active_image_byte: {}", *image);
    // Bytes other than 0, 1 and 2 become ActiveImage::Invalid rather than an error.
    info.active_image = active_image_from_byte(*image);
    QLOG(kTrace, kDdcTarget, "active_image: {}", info.active_image);

    auto silicon = r.u32_le();
    if (!silicon) {
        return std::unexpected(silicon.error());
    }
    info.silicon_id = *silicon;
    QLOG(kTrace, kDdcTarget, "silicon_id: {}", common::hex_prefixed(info.silicon_id, 18));

    auto boot = r.take<11>();
    if (!boot) {
        return std::unexpected(boot.error());
    }
    info.bootloader_version = version_from_ddc(*boot);
    QLOG(kTrace, kDdcTarget, "bootloader_version: {}", info.bootloader_version);

    for (size_t i = 0; i < info.fw_versions.size(); ++i) {
        auto fw = r.take<11>();
        if (!fw) {
            return std::unexpected(fw.error());
        }
        info.fw_versions[i] = version_from_ddc(*fw);
        QLOG(kTrace, kDdcTarget, "fw_version[{}]: {}", i, info.fw_versions[i]);
    }

    auto id = r.take<16>();
    if (!id) {
        return std::unexpected(id.error());
    }
    // All 16 id bytes form one little-endian 128-bit value.
    info.tava_id = Reader::le<unsigned __int128>(*id);
    QLOG(kTrace, kDdcTarget, "tava_id: {}", common::hex_prefixed(info.tava_id, 32));

    auto unit = r.u8();
    if (!unit) {
        return std::unexpected(unit.error());
    }
    QLOG(kTrace, kDdcTarget, "unit_type: {}", *unit);
    // An unknown unit byte maps to UnitType::Unknown rather than failing the parse.
    info.unit_type = unit_type_from_byte(*unit);
    return info;
}

std::expected<DeviceInfo, TavaDeviceError> DeviceInfo::from_usbc_bytes(
    std::span<const uint8_t> bytes) {
    QLOG(kTrace, kUsbcTarget, "Attempting to form DeviceInfo from bytes");
    QLOG(kTrace, kUsbcTarget, "Raw bytes: {}", common::debug_string(bytes));
    // The USB-C layout is read as: a leading byte, 3 skipped, the image byte, 3 skipped, the
    // silicon id and a 4-byte bootloader version. Then, for each version, 4 bytes are skipped and
    // 4 read, and finally 12 are skipped and an 8-byte id is read.
    Reader r(bytes);
    DeviceInfo info;
    // The unit type is not read from the bytes; this layout always yields Usbc.
    info.unit_type = UnitType::Usbc;

    auto report_id = r.u8();
    if (!report_id) {
        return std::unexpected(report_id.error());
    }

    if (auto s = r.skip(3); !s) {
        return std::unexpected(s.error());
    }
    auto image = r.u8();
    if (!image) {
        return std::unexpected(image.error());
    }
    QLOG(kTrace, kUsbcTarget, "active_image_byte: {}", *image);
    info.active_image = active_image_from_byte(*image);
    QLOG(kTrace, kUsbcTarget, "active_image: {}", info.active_image);

    if (auto s = r.skip(3); !s) {
        return std::unexpected(s.error());
    }
    auto silicon = r.u32_le();
    if (!silicon) {
        return std::unexpected(silicon.error());
    }
    info.silicon_id = *silicon;
    QLOG(kTrace, kUsbcTarget, "silicon_id: {}", common::hex_prefixed(info.silicon_id, 10));

    auto boot = r.take<4>();
    if (!boot) {
        return std::unexpected(boot.error());
    }
    info.bootloader_version = version_from_usbc(*boot);
    QLOG(kTrace, kUsbcTarget, "bootloader_version: {}", info.bootloader_version);

    for (size_t i = 0; i < info.fw_versions.size(); ++i) {
        // The 4 bytes before each version are skipped, and the version's own 4 bytes follow.
        if (auto s = r.skip(4); !s) {
            return std::unexpected(s.error());
        }
        auto fw = r.take<4>();
        if (!fw) {
            return std::unexpected(fw.error());
        }
        info.fw_versions[i] = version_from_usbc(*fw);
        QLOG(kTrace, kUsbcTarget, "fw_version[{}]: {}", i, info.fw_versions[i]);
    }

    if (auto s = r.skip(12); !s) {
        return std::unexpected(s.error());
    }
    auto id = r.take<8>();
    if (!id) {
        return std::unexpected(id.error());
    }
    // Only 8 id bytes exist in this layout, so the upper half of the value stays zero, unlike the
    // 16-byte DDC id.
    info.tava_id = Reader::le<uint64_t>(*id);
    return info;
}

}  // namespace tava::device::info
