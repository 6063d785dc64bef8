#pragma once
// The simulated desktop behind the window-message family: the process's
// window classes, windows, per-thread message queues and timers. It is
// process-wide (as a Windows desktop session is) and outlives the machines
// that tests install, so a message loop started by one test keeps running.
// Timers run on the process clock (common/clock.hpp).

#include <chrono>
#include <cstddef>

#include "platform/window.hpp"

namespace platform::sim {

/// Posts a message to every top-level window of the process, as Windows
/// does with display, device and power notifications.
void broadcast_message(UINT message, WPARAM wparam, LPARAM lparam);

/// Blocks, for at most `bound` of real time, until at least `min_windows`
/// windows exist (one at the least) and every thread that owns one waits in
/// GetMessageW with nothing to deliver (no posted message, no elapsed
/// timer). False when the bound passed first. A test that starts several
/// message loops names how many windows it expects, so a loop still starting
/// is not missed.
bool wait_for_message_loops_idle(std::chrono::milliseconds bound = std::chrono::seconds(5),
                                 size_t min_windows = 1);

/// Live windows of the process.
size_t window_count();

/// Makes the next calls of the listed kind fail (GetModuleHandleW,
/// RegisterClassExW, CreateWindowExW) while set.
struct WindowFaults {
    bool module_handle = false;
    bool register_class = false;
    bool create_window = false;
};
void set_window_faults(WindowFaults faults);

}  // namespace platform::sim
