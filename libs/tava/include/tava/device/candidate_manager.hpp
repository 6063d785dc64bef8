#pragma once
// A device manager: the list of one transport's units present, made when the
// manager is created and made again on the display-listener thread whenever
// a display or device change is reported. The transport gives the listings
// (and logs in its own name); the manager is the same for both.

#include <concepts>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "quorv_monitor/display_enumerator.hpp"
#include "tava/device/candidate.hpp"
#include "tava/device/candidate_list.hpp"

namespace tava::device {

/// What a transport gives its manager.
template <class T>
concept CandidateLister = requires(quorv_monitor::DisplayEvent event) {
    /// The first list; a listing that fails gives an empty one.
    { T::first_list() } -> std::same_as<std::vector<DeviceCandidate>>;
    /// The list after a display or device event; none keeps the list as
    /// it is (a listing that failed).
    { T::list_after(event) } -> std::same_as<std::optional<std::vector<DeviceCandidate>>>;
    /// Logs that the device-manager thread asks for a unit.
    T::trace_available();
};

template <CandidateLister Lister>
class CandidateManager {
public:
    /// Lists the units present and subscribes to display events.
    CandidateManager() : devices_(std::make_shared<CandidateList>(Lister::first_list())) {
        callback_.emplace(quorv_monitor::register_display_callback(
            [list = devices_](quorv_monitor::DisplayEvent event) {
                on_display_event(*list, event);
            }));
    }
    CandidateManager(CandidateManager&&) noexcept = default;
    CandidateManager& operator=(CandidateManager&&) noexcept = default;

    /// A copy of the first candidate of the list, or none.
    std::optional<DeviceCandidate> available_device() const {
        Lister::trace_available();
        return devices_->first();
    }

    /// The callback's work: on a display, device or settle event, lists the
    /// units again and replaces `list`; keeps the list when the listing
    /// fails. Power events change nothing.
    static void on_display_event(CandidateList& list, quorv_monitor::DisplayEvent event) {
        using quorv_monitor::DisplayEvent;
        switch (event) {
            case DisplayEvent::Resume:
            case DisplayEvent::Sleep:
                return;
            case DisplayEvent::MonitorConfigurationChanged:
            case DisplayEvent::DeviceConfigurationChanged:
            case DisplayEvent::DisplayConfigurationLookup:
                break;
        }
        if (auto fresh = Lister::list_after(event)) {
            list.replace(std::move(*fresh));
        }
    }

    /// The list as it stands.
    const CandidateList& candidates() const { return *devices_; }

private:
    // Dropping the manager ends the subscription.
    std::optional<quorv_monitor::DisplayCallbackHandle> callback_;
    std::shared_ptr<CandidateList> devices_;
};

}  // namespace tava::device
