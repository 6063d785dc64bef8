/*
 * Carries the unit's multi-byte VCP exchanges over single 16-bit VCP words. A write sends the
 * length, then the bytes two at a time as big-endian words, then a closing word carrying an XOR of
 * all the bytes. A read takes the length, then half that many words, then a checksum word that it
 * compares with its own XOR. `probe` reads one probe code, and `fetch_device_info` reads the
 * device info record through the multi-packet read and checks its size. Every write goes through
 * `set_vcp_single_packet`, which turns any write failure into `CommunicationError`.
 */
#include "tava/device/ddc/tavavcp.hpp"

#include <chrono>
#include <string>

#include "common/clock.hpp"
#include "common/debug.hpp"
#include "common/hex.hpp"
#include "common/io_error.hpp"
#include "quorv_logger/log.hpp"

namespace tava::device::ddc::tavavcp {

namespace {

constexpr std::string_view kLogTarget = "tava::device::ddc::tavavcp";

using namespace std::chrono_literals;
using quorv_monitor::MonitorControl;

/// The pause before each read of a multi-packet read, and before each data
/// word of a multi-packet write.
constexpr auto kWordDelay = 25ms;
/// The pause before the length word and before the closing word of a
/// multi-packet write.
constexpr auto kFrameDelay = 50ms;

uint16_t present_value(const quorv_monitor::VcpReply& reply) {
    return reply.value();
}

TavaDeviceError invalid_data(std::string message) {
    return TavaDeviceError::packet_error(
        common::IoError::custom(common::IoErrorKind::InvalidData, std::move(message)));
}

}  // namespace

// The failed code and value are logged in hex. The underlying error is only logged, and the result
// carries no detail.
[[nodiscard]] std::expected<void, TavaDeviceError> set_vcp_single_packet(MonitorControl& control,
                                                                         uint8_t code,
                                                                         uint16_t value) {
    auto written = control.set_vcp_feature(code, value);
    if (!written) {
        LOG_ERROR("Writing single data packet failed: ({}, {}): {}", common::hex_prefixed(code, 4),
                  common::hex_prefixed(value, 6), written.error().message());
        return std::unexpected(TavaDeviceError::CommunicationError{});
    }
    return {};
}

[[nodiscard]] std::expected<void, TavaDeviceError> probe(MonitorControl& control) {
    LOG_TRACE("probe");
    auto reply = control.get_vcp_feature(kProbeCode);
    if (!reply) {
        LOG_ERROR("Unable to probe device");
        return std::unexpected(TavaDeviceError::probe_error(reply.error()));
    }
    // A read that succeeds with a different answer is logged and still counts as a successful
    // probe.
    if (present_value(*reply) != kProbeAnswer) {
        LOG_WARN("Probe failed value check.");
    }
    return {};
}

[[nodiscard]] std::expected<std::vector<uint8_t>, TavaDeviceError> get_vcp_api_multi_packet(
    MonitorControl& control, uint8_t code) {
    LOG_TRACE("get_vcp_api_multi_packet");
    LOG_TRACE("opcode: {}", common::hex_prefixed(code));

    // `kWordDelay` comes before every read of the exchange: the length, each data word and the
    // checksum.
    common::sleep_for(kWordDelay);
    uint16_t packet_len = 0;
    // A failed length read leaves the length at 0, so no data words are read and only the checksum
    // word decides the outcome.
    if (auto reply = control.get_vcp_feature(code)) {
        packet_len = present_value(*reply);
    } else {
        LOG_WARN("Could not fetch packet_len: {}", reply.error().message());
    }
    if (packet_len > kMaxPayload) {
        auto message = fmt::format("Multi-packet read too large: length was: {}", packet_len);
        LOG_ERROR("{}", message);
        return std::unexpected(invalid_data(std::move(message)));
    }
    LOG_TRACE("packet_len: {}", packet_len);

    uint8_t x = 0;
    std::vector<uint8_t> buffer;
    buffer.reserve(packet_len);
    std::expected<std::vector<uint8_t>, TavaDeviceError> result;
    bool data_failed = false;
    // The word count is the length halved, rounded down. Each word gives its high byte, then its
    // low byte, and the running XOR covers every byte read.
    for (uint16_t i = 0; i < packet_len / 2; ++i) {
        LOG_TRACE("loop index: {}", i);
        common::sleep_for(kWordDelay);
        auto reply = control.get_vcp_feature(code);
        if (!reply) {
            LOG_WARN("Could not fetch vcp feature: {}", reply.error().message());
            LOG_TRACE("display_result.is_err()");
            const auto& io = reply.error().io_error();
            // A read fault keeps the reply's I/O error when it has one, otherwise it becomes an
            // `Other` I/O error with the reply's message; the loop then stops.
            result = std::unexpected(TavaDeviceError::packet_error(
                io ? *io
                   : common::IoError::custom(common::IoErrorKind::Other, reply.error().message())));
            data_failed = true;
            break;
        }
        LOG_TRACE("vcp packet value: {}", common::debug_string(*reply));
        buffer.push_back(reply->sh);
        buffer.push_back(reply->sl);
        x ^= reply->sh ^ reply->sl;
    }
    if (!data_failed) {
        LOG_TRACE("data_buffer: {}", common::debug_string(buffer));
    }

    // The checksum word is read even after a data fault, so the exchange is still read to its end.
    common::sleep_for(kWordDelay);
    uint16_t checksum_read = 0;
    if (auto reply = control.get_vcp_feature(code)) {
        checksum_read = present_value(*reply);
    } else {
        LOG_WARN("Could not fetch checksum: {}", reply.error().message());
    }
    // The expected checksum has the XOR in the high byte over 0x6A: bytes 0x01, 0x02 give 0x036A,
    // and a length of 0 gives 0x006A.
    uint16_t checksum_calculated = static_cast<uint16_t>(x << 8 | 0x6A);
    LOG_TRACE("checksum (read): {}", common::hex_prefixed(checksum_read));
    LOG_TRACE("checksum (calculated): {}", common::hex_prefixed(checksum_calculated));
    if (checksum_read != checksum_calculated) {
        auto message = fmt::format("Error, checksums don't match: {} vs calculated {}",
                                   checksum_read, checksum_calculated);
        LOG_ERROR("{}", message);
        // The payload cannot be trusted: never hand it on as good data.
        if (!data_failed) {
            return std::unexpected(invalid_data(std::move(message)));
        }
    }
    // A data fault takes precedence over a checksum mismatch.
    if (data_failed) {
        return result;
    }
    return buffer;
}

[[nodiscard]] std::expected<void, TavaDeviceError> set_vcp_api_multi_packet(
    MonitorControl& control, uint8_t code, std::vector<uint8_t> data) {
    LOG_TRACE("set_vcp_api_multi_packet");
    LOG_TRACE("opcode: {}", common::hex_prefixed(code));
    LOG_TRACE("data: {}", common::debug_string(data));
    size_t n = data.size();
    if (n > kMaxPayload) {
        auto message = fmt::format("Multi-packet write too large: length was: {}", n);
        LOG_ERROR("{}", message);
        return std::unexpected(invalid_data(std::move(message)));
    }
    bool odd = n % 2 != 0;
    LOG_TRACE("data_length: {}", n);
    LOG_TRACE("length_is_odd: {}", odd);

    size_t sent = 0;
    common::sleep_for(kFrameDelay);
    // The length word is the byte count, sent after `kFrameDelay`.
    if (auto r = set_vcp_single_packet(control, code, static_cast<uint16_t>(n)); !r) {
        return r;
    }
    sent += 2;

    uint8_t x = 0;
    // The XOR covers every byte, including an odd trailing byte.
    for (auto b : data) {
        x ^= b;
    }
    for (size_t i = 0; i < n / 2; ++i) {
        LOG_TRACE("loop index: {}", i);
        auto word = static_cast<uint16_t>(data[2 * i] << 8 | data[2 * i + 1]);
        LOG_TRACE("bytes: {}", common::hex_prefixed(word));
        common::sleep_for(kWordDelay);
        if (auto r = set_vcp_single_packet(control, code, word); !r) {
            return r;
        }
        sent += 2;
    }

    uint16_t final_word;
    // For an odd length, the last byte goes in the high byte and the XOR in the low byte: bytes 01
    // 02 03 send 0x0003, 0x0102, then 0x0300. For an even length, the XOR is the high byte over
    // 0x6A: bytes 01 02 send 0x0002, 0x0102, then 0x036A.
    if (odd) {
        LOG_TRACE("data length is odd, no padding on checksum");
        final_word = static_cast<uint16_t>(data[n - 1] << 8 | x);
    } else {
        LOG_TRACE("data length is even, padding checksum");
        final_word = static_cast<uint16_t>(x << 8 | 0x6A);
    }
    LOG_TRACE("final_data_tx: {:x}", final_word);
    common::sleep_for(kFrameDelay);
    if (auto r = set_vcp_single_packet(control, code, final_word); !r) {
        return r;
    }
    sent += 2;
    LOG_TRACE("data_sent: {:x}", sent);
    return {};
}

[[nodiscard]] std::expected<DeviceInfo, TavaDeviceError> fetch_device_info(
    MonitorControl& control) {
    LOG_TRACE("fetch_device_info");
    auto bytes = get_vcp_api_multi_packet(control, kDeviceInfoCode);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    LOG_TRACE("device_info vector: {}", common::debug_string(*bytes));
    // Any size other than exactly `DeviceInfo::kDdcSize` is `DataInvalid`, checked before
    // decoding.
    if (bytes->size() != DeviceInfo::kDdcSize) {
        LOG_ERROR("Can't build DeviceInfoDdcVcp from {} bytes, expected {} bytes", bytes->size(),
                  DeviceInfo::kDdcSize);
        return std::unexpected(TavaDeviceError::DataInvalid{});
    }
    return DeviceInfo::from_ddc_bytes(*bytes);
}

}  // namespace tava::device::ddc::tavavcp
