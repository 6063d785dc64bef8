#pragma once
// The Tava's DDC/CI protocol over VCP features in the manufacturer range:
// single writes, multi-packet writes and reads (a length word, 16-bit data
// words and a closing checksum word, all on one VCP code), the probe and the
// device-information fetch. Each primitive paces the link with its own waits
// on the process clock and uses the control exclusively for each access.

#include <cstdint>
#include <expected>
#include <vector>

#include "quorv_monitor/monitor_control.hpp"
#include "tava/device/error.hpp"
#include "tava/device/info.hpp"

namespace tava::device::ddc::tavavcp {

/// Probe code and its expected answer.
inline constexpr uint8_t kProbeCode = 0xE0;
inline constexpr uint16_t kProbeAnswer = 0x0511;
/// Device information: 56 bytes read on 0xE1.
inline constexpr uint8_t kDeviceInfoCode = 0xE1;
/// The largest multi-packet payload.
inline constexpr size_t kMaxPayload = 511;

/// Reads 0xE0 once. Only a failed read is an error (`ProbeError`); a wrong
/// value is a warning.
[[nodiscard]] std::expected<void, TavaDeviceError> probe(quorv_monitor::MonitorControl& control);

/// Multi-packet read of 0xE1, which must give exactly 56 bytes, read as a
/// `DeviceInfo`.
[[nodiscard]] std::expected<DeviceInfo, TavaDeviceError> fetch_device_info(
    quorv_monitor::MonitorControl& control);

/// Multi-packet read of `code`: the bytes received. A failed data read is
/// `PacketError` with the Windows error; a checksum that does not match (or
/// cannot be read) is `PacketError` too, so corrupted data never passes as
/// good. A failed length read gives an empty payload.
[[nodiscard]] std::expected<std::vector<uint8_t>, TavaDeviceError> get_vcp_api_multi_packet(
    quorv_monitor::MonitorControl& control, uint8_t code);

/// Multi-packet write of `data` (at most 511 bytes) to `code`.
[[nodiscard]] std::expected<void, TavaDeviceError> set_vcp_api_multi_packet(
    quorv_monitor::MonitorControl& control, uint8_t code, std::vector<uint8_t> data);

/// One VCP write; a failure is `CommunicationError`.
[[nodiscard]] std::expected<void, TavaDeviceError> set_vcp_single_packet(
    quorv_monitor::MonitorControl& control, uint8_t code, uint16_t value);

}  // namespace tava::device::ddc::tavavcp
