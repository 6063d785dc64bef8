/*
 * Lists USB-C device candidates for the Win32 manager. The first listing and every listing after a
 * display event both re-enumerate all USB-C devices, so list_after never returns nullopt. The
 * availability check only writes a trace line.
 */
#include "tava/device/usbc/win32_manager.hpp"

#include "quorv_logger/log.hpp"
#include "tava/device/usbc/mod.hpp"

namespace tava::device::usbc::win32_manager {

namespace {

constexpr std::string_view kLogTarget = "tava::device::usbc::win32_manager";

}  // namespace

std::vector<DeviceCandidate> UsbcLister::first_list() {
    return enumerate_usbc_devices();
}

std::optional<std::vector<DeviceCandidate>> UsbcLister::list_after(quorv_monitor::DisplayEvent) {
    return enumerate_usbc_devices();
}

void UsbcLister::trace_available() {
    LOG_TRACE("Checking available USBC devices");
}

}  // namespace tava::device::usbc::win32_manager
