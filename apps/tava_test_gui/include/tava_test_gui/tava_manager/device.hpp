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
    struct Unconnected {
        static constexpr std::string_view kName = "Unconnected";
    };
    struct StartSearch {
        static constexpr std::string_view kName = "StartSearch";
        EventSender sender;
    };
    struct Searching {
        static constexpr std::string_view kName = "Searching";
        EventSender sender;
    };
    struct Connecting {
        static constexpr std::string_view kName = "Connecting";
        EventSender sender;
        tava::device::DeviceCandidate candidate;
    };
    struct Ready {
        static constexpr std::string_view kName = "Ready";
        EventSender sender;
        tava::device::TavaDevice device;
    };
    struct Testing {
        static constexpr std::string_view kName = "Testing";
        EventSender sender;
        tava::device::TavaDevice device;
    };
    struct Reporting {
        static constexpr std::string_view kName = "Reporting";
        EventSender sender;
    };
    struct Done {
        static constexpr std::string_view kName = "Done";
        EventSender sender;
    };
    /// The kinds; `Kind` numbers each by its place here.
    using Variant = std::variant<Unconnected, StartSearch, Searching, Connecting, Ready, Testing,
                                 Reporting, Done>;
    enum class Kind : uint8_t {
        Unconnected = common::index_of<Unconnected, Variant>,
        StartSearch = common::index_of<StartSearch, Variant>,
        Searching = common::index_of<Searching, Variant>,
        Connecting = common::index_of<Connecting, Variant>,
        Ready = common::index_of<Ready, Variant>,
        Testing = common::index_of<Testing, Variant>,
        Reporting = common::index_of<Reporting, Variant>,
        Done = common::index_of<Done, Variant>,
    };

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
