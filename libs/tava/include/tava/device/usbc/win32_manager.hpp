#pragma once
// The USB-C device manager: the list of the Tava's HID interfaces present.

#include <optional>
#include <vector>

#include "quorv_monitor/display_enumerator.hpp"
#include "tava/device/candidate.hpp"
#include "tava/device/candidate_manager.hpp"

namespace tava::device::usbc::win32_manager {

/// The Tava's HID interfaces present.
struct UsbcLister {
    static std::vector<DeviceCandidate> first_list();
    static std::optional<std::vector<DeviceCandidate>> list_after(
        quorv_monitor::DisplayEvent event);
    static void trace_available();
};

using UsbcManager = CandidateManager<UsbcLister>;

}  // namespace tava::device::usbc::win32_manager

namespace tava::device::usbc {
using win32_manager::UsbcManager;
}  // namespace tava::device::usbc
