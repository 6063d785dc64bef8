#pragma once
// The listener threads of the display subscriptions: their commands and the
// functions that make them up. Both forms of the listener (display events
// and monitor lists) run the same thread, window and command handling; they
// differ only in the subclass procedure that each subscription installs.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "common/channel.hpp"
#include "platform/window.hpp"
#include "quorv_monitor/display_enumerator.hpp"

namespace quorv_monitor::windows::enumerator_thread {

struct ListenerCommand {
    enum class Kind : uint8_t { None = 0, Add = 1, Remove = 2 };
    Kind kind = Kind::None;
    uint32_t id = 0;
    /// Add only: a share of the callback, of the type the listener's
    /// subclass procedure expects as its reference data.
    std::shared_ptr<const void> callback;
};

/// One listener: the subclass procedure through which each of its
/// subscriptions sees the window's messages, and the process-wide slot of
/// its command channel's sending end, made together with its thread on the
/// first command.
struct Listener {
    explicit Listener(platform::SUBCLASSPROC proc) : subclass_proc(proc) {}
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    const platform::SUBCLASSPROC subclass_proc;
    std::mutex mutex;
    std::optional<common::Sender<ListenerCommand>> sender;
};

/// The listener of the `DisplayEvent` subscriptions.
Listener& display_event_listener();
/// The listener of the monitor-list subscriptions.
Listener& monitor_list_listener();

/// Sends `Add` for the callback (starting the listener's thread on its
/// first command).
void add_display_enum_callback(Listener& listener, uint32_t id,
                               std::shared_ptr<const void> callback);
/// Sends `Remove` for the id.
void remove_display_enum_callback(Listener& listener, uint32_t id);
/// Starts the listener's thread unless it runs already.
void start_listener_thread(Listener& listener);

/// The thread of a listener: its window, the wake timer, the message loop
/// and the commands, each `Add` installing `subclass_proc`.
void enumerator_thread_main(common::Receiver<ListenerCommand> commands,
                            platform::SUBCLASSPROC subclass_proc);
/// The hidden top-level window; null after logging the failure.
platform::HWND create_listener_window();
platform::LRESULT listener_window_proc(platform::HWND window, platform::UINT message,
                                       platform::WPARAM wparam, platform::LPARAM lparam);
/// Reference data: a `DisplayCallback`.
platform::LRESULT display_change_subclass_proc(platform::HWND window, platform::UINT message,
                                               platform::WPARAM wparam, platform::LPARAM lparam,
                                               platform::UINT_PTR id, platform::DWORD_PTR ref);
/// Reference data: a `MonitorListCallback`.
platform::LRESULT monitor_list_subclass_proc(platform::HWND window, platform::UINT message,
                                             platform::WPARAM wparam, platform::LPARAM lparam,
                                             platform::UINT_PTR id, platform::DWORD_PTR ref);

inline constexpr platform::UINT_PTR kWakeTimer = 0;
inline constexpr platform::UINT kWakeMs = 200;
inline constexpr platform::UINT_PTR kSettleTimer = 100;
inline constexpr platform::UINT kSettleMs = 1000;

}  // namespace quorv_monitor::windows::enumerator_thread
