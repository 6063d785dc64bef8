#pragma once
// The DDC device manager: the list of Tava monitors present.

#include <optional>
#include <vector>

#include "quorv_monitor/display_enumerator.hpp"
#include "tava/device/candidate.hpp"
#include "tava/device/candidate_manager.hpp"
#include "tava/device/error.hpp"  // before the namespace below shadows ::ddc

namespace tava::device::ddc::win32_manager {

/// The Tava monitors among the monitors listed; a failed listing is logged.
struct DdcLister {
    static std::vector<DeviceCandidate> first_list();
    static std::optional<std::vector<DeviceCandidate>> list_after(
        quorv_monitor::DisplayEvent event);
    static void trace_available();
};

using DdcManager = CandidateManager<DdcLister>;

}  // namespace tava::device::ddc::win32_manager

namespace tava::device::ddc {
using win32_manager::DdcManager;
}  // namespace tava::device::ddc
