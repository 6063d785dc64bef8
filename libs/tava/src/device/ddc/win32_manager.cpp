/*
 * Builds the lists of Tava monitor candidates from the system monitor enumeration, once at start
 * and again after each display event. Each listing is handed to tava_monitor_candidates, and an
 * enumeration failure is logged rather than passed up.
 */
#include "tava/device/ddc/win32_manager.hpp"

#include "common/debug.hpp"
#include "quorv_logger/log.hpp"
#include "quorv_monitor/lib.hpp"
#include "tava/device/ddc/mod.hpp"

namespace tava::device::ddc::win32_manager {

namespace {

constexpr std::string_view kLogTarget = "tava::device::ddc::win32_manager";

}  // namespace

std::vector<DeviceCandidate> DdcLister::first_list() {
    auto monitors = quorv_monitor::enum_monitors();
    if (!monitors) {
        // The list starts empty; the next display event lists again.
        LOG_ERROR("Failed to enumerate monitors for the first list of Tava monitors: {}",
                  common::debug_string(monitors.error()));
        return {};
    }
    return tava_monitor_candidates(std::move(*monitors));
}

// Unlike first_list, a failed enumeration gives nullopt rather than an empty list, so a caller can
// tell a listing that failed from one that found no units.
std::optional<std::vector<DeviceCandidate>> DdcLister::list_after(
    quorv_monitor::DisplayEvent event) {
    auto monitors = quorv_monitor::enum_monitors();
    if (!monitors) {
        LOG_ERROR("Failed to enumerate monitors after a {} event: {}", common::debug_string(event),
                  common::debug_string(monitors.error()));
        return std::nullopt;
    }
    return tava_monitor_candidates(std::move(*monitors));
}

void DdcLister::trace_available() {
    LOG_TRACE("Checking available DDC devices");
}

}  // namespace tava::device::ddc::win32_manager
