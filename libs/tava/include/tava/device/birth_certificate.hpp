#pragma once
// The payload of the `Birth` factory slot (little-endian): build (u16), the
// birth time as an IEEE 754 double in seconds since 2001-01-01 00:00:00 UTC,
// and the unit's six-byte MAC address.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "common/debug.hpp"
#include "tava/device/error.hpp"

namespace tava::device::birth_certificate {

struct BirthCertificate {
    uint16_t build = 0;
    double timestamp_secs = 0.0;
    std::optional<std::array<uint8_t, 6>> mac_address;

    /// Reads the record; fewer than 10 bytes is `PacketError` ("failed to
    /// fill whole buffer"). The MAC address is present only when all six of
    /// its bytes are there; bytes from 16 on are ignored.
    [[nodiscard]] static std::expected<BirthCertificate, TavaDeviceError> from_bytes(
        std::span<const uint8_t> bytes);

    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("BirthCertificate")
            .field("build", build)
            .field("timestamp_secs", timestamp_secs)
            .field("mac_address", mac_address)
            .finish();
    }
};

}  // namespace tava::device::birth_certificate
