#pragma once
// The unit's identity record and its two wire forms: the 56-byte block a DDC
// unit gives for VCP code 0xE1, and the 64-byte device-information feature
// report (id 0xE0) of a USB-C unit.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "common/debug.hpp"
#include "tava/device/error.hpp"
#include "tava/device/types.hpp"

namespace tava::device::info {

struct DeviceInfo {
    /// Length of the DDC block.
    static constexpr size_t kDdcSize = 56;
    /// Length of the USB-C feature report, its id byte included.
    static constexpr size_t kUsbcSize = 64;

    UnitType unit_type = UnitType::Unknown;
    ActiveImage active_image = ActiveImage::Invalid;
    uint32_t silicon_id = 0;
    FirmwareVersion bootloader_version;
    /// Index 0 for Image 1, index 1 for Image 2.
    std::array<FirmwareVersion, 2> fw_versions{};
    unsigned __int128 tava_id = 0;

    /// Reads the DDC block (all numbers little-endian). Input that ends
    /// before a field gives `PacketError` (unexpected end of file).
    [[nodiscard]] static std::expected<DeviceInfo, TavaDeviceError> from_ddc_bytes(
        std::span<const uint8_t> bytes);
    /// Reads the USB-C feature report, report id at offset 0. `unit_type` is
    /// `Usbc` and only the low 64 bits of `tava_id` are set. Input that ends
    /// before a field gives `PacketError` (unexpected end of file).
    [[nodiscard]] static std::expected<DeviceInfo, TavaDeviceError> from_usbc_bytes(
        std::span<const uint8_t> bytes);

    /// The version of image slot `idx` (0 for Image 1, 1 for Image 2); none
    /// for any other index.
    std::optional<FirmwareVersion> fw_version(size_t idx) const {
        if (idx >= fw_versions.size()) {
            return std::nullopt;
        }
        return fw_versions[idx];
    }

    bool operator==(const DeviceInfo&) const = default;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("DeviceInfo")
            .field("unit_type", unit_type)
            .field("active_image", active_image)
            .field("silicon_id", silicon_id)
            .field("bootloader_version", bootloader_version)
            .field("fw_version", fw_versions)
            .field("tava_id", tava_id)
            .finish();
    }
};

}  // namespace tava::device::info

namespace tava::device {
using info::DeviceInfo;
}  // namespace tava::device
