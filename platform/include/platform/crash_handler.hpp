#pragma once
// The native crash handler behind the program's crash reporter. A backend
// of the seam catches the process's fatal faults (illegal instruction,
// segmentation fault, bus error, arithmetic fault, abort) and, while the
// process dies, writes the event armed beforehand: its head, the fault's
// name, its tail, into the temporary path, flushed to disk, then renamed to
// the final path. The process then dies of the fault itself, as it would
// have without the handler. The handler uses async-signal-safe calls only,
// so everything it writes is prepared before the fault, in fixed buffers.

#include <array>
#include <cstddef>

namespace platform::crash {

/// An event ready to be written by the handler; the paths end with '\0'.
struct PreparedEvent {
    std::array<char, 16384> head{};
    size_t head_len = 0;
    std::array<char, 16384> tail{};
    size_t tail_len = 0;
    std::array<char, 4096> temp_path{};
    std::array<char, 4096> final_path{};
};

/// Catches the faults from now on; what caught them before is kept.
void install_handler();
/// Gives the faults back to what caught them before `install_handler`.
void remove_handler();
/// The event the handler writes (null: none). It is disarmed when a fault
/// takes it, so it is written at most once; the caller keeps it alive and
/// unchanged while armed.
void arm(const PreparedEvent* event);
const PreparedEvent* armed();

}  // namespace platform::crash
