// Reading a factory slot record.

#include "tava/device/factory_slot.hpp"

#include <string_view>

#include "quorv_logger/log.hpp"

namespace tava::device::factory_slot {
namespace {

constexpr std::string_view kLogTarget = "tava::device::factory_slot";

std::unexpected<common::IoError> refuse(std::string_view message) {
    return std::unexpected(
        common::IoError::custom(common::IoErrorKind::InvalidData, std::string(message)));
}

}  // namespace

[[nodiscard]] std::expected<std::span<const uint8_t>, common::IoError> parse_factory_slot(
    std::span<const uint8_t> bytes, bool full_len_variant) {
    if (bytes.empty()) {
        return refuse("Empty data provided");
    }
    // The first byte is the payload length. In the full-length variant it counts 3 more than the
    // payload, so 5 means 2 payload bytes, and anything under 3 is refused before the subtraction.
    size_t n = bytes[0];
    if (full_len_variant) {
        if (bytes[0] < 3) {
            LOG_ERROR("Unexpectedly small full_len_variant length byte: {}", bytes[0]);
            return refuse("Factory data len too small for full_len_variant style slot");
        }
        n = bytes[0] - 3u;
    }
    if (n == 0) {
        LOG_WARN("No data found at given factory slot, len byte was 0");
        return refuse("Factory data len byte was 0");
    }
    // The record needs n + 3 bytes: the length, the opening sentinel, n payload bytes and the
    // closing sentinel at index n + 2. For example, [2, 0xFF, a, b, 0xFF] passes because size 5 >
    // 4.
    if (bytes.size() <= n + 2) {
        LOG_ERROR("{} bytes can't contain payload of {} bytes & sentinel", bytes.size(), n);
        return refuse("Factory data len too large for given data slice");
    }
    if (bytes[1] != 0xFF) {
        LOG_WARN("Invalid data found at given factory slot, wrong sentinel value: {}", bytes[1]);
        return refuse("Factory data opening sentinel value wrong");
    }
    if (bytes[n + 2] != 0xFF) {
        LOG_ERROR("Factory slot closing sentinel wrong value: {}", bytes[n + 2]);
        return refuse("Factory data closing sentinel value wrong");
    }
    // The result is a view into the caller's bytes, so it stays valid only as long as they do.
    return bytes.subspan(2, n);
}

}  // namespace tava::device::factory_slot
