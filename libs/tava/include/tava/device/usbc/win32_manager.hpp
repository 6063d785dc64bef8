#pragma once
// The USB-C device manager: the list of the Tava's HID interfaces present,
// made when the manager is created and made again on the display-listener
// thread whenever a display or device change is reported.

#include <memory>
#include <optional>

#include "quorv_monitor/display_enumerator.hpp"
#include "tava/device/candidate.hpp"
#include "tava/device/candidate_list.hpp"

namespace tava::device::usbc::win32_manager {

class UsbcManager {
public:
    /// Lists the USB-C units present and subscribes to display events.
    UsbcManager();
    UsbcManager(UsbcManager&&) noexcept = default;
    UsbcManager& operator=(UsbcManager&&) noexcept = default;

    /// A copy of the first candidate of the list, or none.
    std::optional<DeviceCandidate> available_device() const;

    /// The callback's work: on a display, device or settle event, lists the
    /// units again and replaces `list`. Power events change nothing.
    static void on_display_event(CandidateList& list, quorv_monitor::DisplayEvent event);

    /// The list as it stands.
    const CandidateList& candidates() const { return *devices_; }

private:
    // Dropping the manager ends the subscription.
    std::optional<quorv_monitor::DisplayCallbackHandle> callback_;
    std::shared_ptr<CandidateList> devices_;
};

}  // namespace tava::device::usbc::win32_manager

namespace tava::device::usbc {
using win32_manager::UsbcManager;
}  // namespace tava::device::usbc
