#pragma once
// The listener thread of the display-event subscriptions: its commands and
// the functions that make it up.

#include <cstdint>
#include <memory>

#include "common/channel.hpp"
#include "platform/window.hpp"
#include "quorv_monitor/display_enumerator.hpp"

namespace quorv_monitor::windows::enumerator_thread {

struct ListenerCommand {
    enum class Kind : uint8_t { None = 0, Add = 1, Remove = 2 };
    Kind kind = Kind::None;
    uint32_t id = 0;
    std::shared_ptr<DisplayCallback> callback;  // Add only
};

/// Sends `Add` for the callback (starting the listener on the first command
/// of the process).
void add_display_enum_callback(uint32_t id, std::shared_ptr<DisplayCallback> callback);
/// Sends `Remove` for the id.
void remove_display_enum_callback(uint32_t id);

void start_listener_thread();
void enumerator_thread_main(common::Receiver<ListenerCommand> commands);
/// The hidden top-level window; null after logging the failure.
platform::HWND create_listener_window();
platform::LRESULT listener_window_proc(platform::HWND window, platform::UINT message,
                                       platform::WPARAM wparam, platform::LPARAM lparam);
platform::LRESULT display_change_subclass_proc(platform::HWND window, platform::UINT message,
                                               platform::WPARAM wparam, platform::LPARAM lparam,
                                               platform::UINT_PTR id, platform::DWORD_PTR ref);

inline constexpr platform::UINT_PTR kWakeTimer = 0;
inline constexpr platform::UINT kWakeMs = 200;
inline constexpr platform::UINT_PTR kSettleTimer = 100;
inline constexpr platform::UINT kSettleMs = 1000;

}  // namespace quorv_monitor::windows::enumerator_thread
