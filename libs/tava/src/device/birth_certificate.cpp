// Reading the birth certificate from the `Birth` slot's payload.

#include "tava/device/birth_certificate.hpp"

#include <algorithm>
#include <bit>

namespace tava::device::birth_certificate {

std::expected<BirthCertificate, TavaDeviceError> BirthCertificate::from_bytes(
    std::span<const uint8_t> bytes) {
    if (bytes.size() < 10) {
        return std::unexpected(TavaDeviceError::packet_error(common::IoError::custom(
            common::IoErrorKind::UnexpectedEof, "failed to fill whole buffer")));
    }
    BirthCertificate cert;
    cert.build = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    uint64_t bits = 0;
    for (size_t i = 0; i < 8; ++i) {
        bits |= static_cast<uint64_t>(bytes[2 + i]) << (8 * i);
    }
    cert.timestamp_secs = std::bit_cast<double>(bits);
    // A record cut inside the MAC address has none (rather than part of one).
    if (bytes.size() >= 16) {
        std::array<uint8_t, 6> mac{};
        std::copy_n(bytes.begin() + 10, mac.size(), mac.begin());
        cert.mac_address = mac;
    }
    return cert;
}

}  // namespace tava::device::birth_certificate
