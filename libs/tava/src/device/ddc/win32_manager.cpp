#include "tava/device/ddc/win32_manager.hpp"

#include "common/debug.hpp"
#include "quorv_logger/log.hpp"
#include "quorv_monitor/lib.hpp"
#include "tava/device/ddc/mod.hpp"

namespace tava::device::ddc::win32_manager {

namespace {

constexpr std::string_view kLogTarget = "tava::device::ddc::win32_manager";

using quorv_monitor::DisplayEvent;

}  // namespace

DdcManager::DdcManager() {
    std::vector<DeviceCandidate> first;
    if (auto monitors = quorv_monitor::enum_monitors()) {
        first = tava_monitor_candidates(std::move(*monitors));
    } else {
        // The list starts empty; the next display event lists again.
        LOG_ERROR("Failed to enumerate monitors for the first list of Tava monitors: {}",
                  common::debug_string(monitors.error()));
    }
    devices_ = std::make_shared<CandidateList>(std::move(first));
    callback_.emplace(quorv_monitor::register_display_callback(
        [list = devices_](DisplayEvent event) { on_display_event(*list, event); }));
}

void DdcManager::on_display_event(CandidateList& list, DisplayEvent event) {
    switch (event) {
        case DisplayEvent::Resume:
        case DisplayEvent::Sleep:
            return;
        case DisplayEvent::MonitorConfigurationChanged:
        case DisplayEvent::DeviceConfigurationChanged:
        case DisplayEvent::DisplayConfigurationLookup:
            break;
    }
    auto monitors = quorv_monitor::enum_monitors();
    if (!monitors) {
        LOG_ERROR("Failed to enumerate monitors after a {} event: {}", common::debug_string(event),
                  common::debug_string(monitors.error()));
        return;
    }
    list.replace(tava_monitor_candidates(std::move(*monitors)));
}

std::optional<DeviceCandidate> DdcManager::available_device() const {
    LOG_TRACE("Checking available DDC devices");
    return devices_->first();
}

}  // namespace tava::device::ddc::win32_manager
