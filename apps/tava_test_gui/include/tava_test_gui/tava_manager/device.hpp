#pragma once
// The device-manager thread's body: it finds a unit, opens and identifies
// it, announces its plan, runs the plan when told to and reports the run.
// It loops: one command without waiting; with none, a sleep (100 ms while
// searching, 500 ms otherwise) and the current state's step; with one, the
// command and then the step at once. It returns when the command channel
// is closed, or when the window's event channel is gone.

#include <optional>
#include <variant>

#include "tava/device/candidate.hpp"
#include "tava/device/tava_device.hpp"
#include "tava/device/test/screen_config.hpp"
#include "tava_test_gui/tava_manager.hpp"

namespace tava_test_gui::tava_manager {

/// The thread's states, in the order a run goes through them. Every state
/// but `Unconnected` holds the current event sender (declared first, so it
/// is released last).
class ManagerState {
public:
    enum class Kind : uint8_t {
        Unconnected = 0,
        StartSearch = 1,
        Searching = 2,
        Connecting = 3,
        Ready = 4,
        Testing = 5,
        Reporting = 6,
        Done = 7,
    };

    struct Unconnected {};
    struct StartSearch {
        EventSender sender;
    };
    struct Searching {
        EventSender sender;
    };
    struct Connecting {
        EventSender sender;
        tava::device::DeviceCandidate candidate;
    };
    struct Ready {
        EventSender sender;
        tava::device::TavaDevice device;
    };
    struct Testing {
        EventSender sender;
        tava::device::TavaDevice device;
    };
    struct Reporting {
        EventSender sender;
    };
    struct Done {
        EventSender sender;
    };
    using Variant = std::variant<Unconnected, StartSearch, Searching, Connecting, Ready, Testing,
                                 Reporting, Done>;

    template <common::AlternativeOf<Variant> V>
    ManagerState(V&& kind) : variant_(std::forward<V>(kind)) {}  // NOLINT: implicit

    Kind kind() const { return static_cast<Kind>(variant_.index()); }
    Variant& variant() { return variant_; }
    /// "Unconnected", "StartSearch", ...
    std::string_view name() const;
    /// The current event sender; null in `Unconnected`.
    const EventSender* sender() const;
    EventSender* sender();

private:
    Variant variant_;
};

/// Runs the thread until the command channel closes.
void manager_thread_body(CommandReceiver commands, tava::device::test::TestMode mode);

}  // namespace tava_test_gui::tava_manager
