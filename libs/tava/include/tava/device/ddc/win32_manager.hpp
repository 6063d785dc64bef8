#pragma once
// The DDC device manager: the list of Tava monitors present, made when the
// manager is created and made again on the display-listener thread whenever
// a display or device change is reported.

#include <memory>
#include <optional>

#include "quorv_monitor/display_enumerator.hpp"
#include "tava/device/candidate.hpp"
#include "tava/device/candidate_list.hpp"
#include "tava/device/error.hpp"  // before the namespace below shadows ::ddc

namespace tava::device::ddc::win32_manager {

class DdcManager {
public:
    /// Lists the Tava monitors present and subscribes to display events.
    DdcManager();
    DdcManager(DdcManager&&) noexcept = default;
    DdcManager& operator=(DdcManager&&) noexcept = default;

    /// A copy of the first candidate of the list, or none.
    std::optional<DeviceCandidate> available_device() const;

    /// The callback's work: on a display, device or settle event, lists the
    /// monitors again and replaces `list` with their Tava candidates; keeps
    /// the list when the listing fails. Power events change nothing.
    static void on_display_event(CandidateList& list, quorv_monitor::DisplayEvent event);

    /// The list as it stands.
    const CandidateList& candidates() const { return *devices_; }

private:
    // Dropping the manager ends the subscription.
    std::optional<quorv_monitor::DisplayCallbackHandle> callback_;
    std::shared_ptr<CandidateList> devices_;
};

}  // namespace tava::device::ddc::win32_manager

namespace tava::device::ddc {
using win32_manager::DdcManager;
}  // namespace tava::device::ddc
