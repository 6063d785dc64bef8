#include "tava/device/usbc/win32_manager.hpp"

#include "quorv_logger/log.hpp"
#include "tava/device/usbc/mod.hpp"

namespace tava::device::usbc::win32_manager {

namespace {

constexpr std::string_view kLogTarget = "tava::device::usbc::win32_manager";

using quorv_monitor::DisplayEvent;

}  // namespace

UsbcManager::UsbcManager() : devices_(std::make_shared<CandidateList>(enumerate_usbc_devices())) {
    callback_.emplace(quorv_monitor::register_display_callback(
        [list = devices_](DisplayEvent event) { on_display_event(*list, event); }));
}

void UsbcManager::on_display_event(CandidateList& list, DisplayEvent event) {
    switch (event) {
        case DisplayEvent::Resume:
        case DisplayEvent::Sleep:
            return;
        case DisplayEvent::MonitorConfigurationChanged:
        case DisplayEvent::DeviceConfigurationChanged:
        case DisplayEvent::DisplayConfigurationLookup:
            break;
    }
    list.replace(enumerate_usbc_devices());
}

std::optional<DeviceCandidate> UsbcManager::available_device() const {
    LOG_TRACE("Checking available USBC devices");
    return devices_->first();
}

}  // namespace tava::device::usbc::win32_manager
