/*
 * Chooses which discovered unit to use across the DDC and USB-C managers. It also polls the list
 * of monitors with the Tava vendor id until one with the wanted serial appears or the time runs
 * out.
 */
#include "tava/device/managers.hpp"

#include "common/clock.hpp"
#include "common/debug.hpp"
#include "quorv_logger/log.hpp"
#include "tava/device/ddc/mod.hpp"

namespace tava::device {

namespace {

constexpr std::string_view kLogTarget = "tava::device";

using namespace std::chrono_literals;

}  // namespace

std::optional<DeviceCandidate> DeviceManagers::available_device() const {
    auto from_ddc = ddc.available_device();
    auto from_usbc = usbc.available_device();
    // Both managers are queried every time; a USB-C candidate wins over a DDC one when both exist.
    if (from_usbc) {
        return from_usbc;
    }
    return from_ddc;
}

[[nodiscard]] std::expected<std::unique_ptr<quorv_monitor::Monitor>, MonitorSearchError>
find_tava_monitor(std::optional<uint32_t> serial, std::chrono::nanoseconds timeout) {
    const auto start = common::now();
    // Each pass returns the first listed monitor whose serial matches, or simply the first monitor
    // when no serial is given.
    while (true) {
        auto listed = quorv_monitor::enum_monitors_with_vendor(std::string(ddc::kTavaVendorId));
        if (!listed) {
            // Counted as an empty listing: the search goes on until its time.
            LOG_WARN("Failed to list monitors while searching for the Tava: {}",
                     common::debug_string(listed.error()));
        } else {
            for (auto& monitor : *listed) {
                if (!serial || monitor->vendor_info().serial == *serial) {
                    return std::move(monitor);
                }
            }
        }
        // The timeout is checked after each pass, so at least one listing always happens. The
        // search can overrun the timeout by up to one 500 ms sleep plus one listing.
        if (common::now() - start > timeout) {
            return std::unexpected(MonitorSearchError{});
        }
        common::sleep_for(500ms);
    }
}

}  // namespace tava::device
