// Starts both display listeners and returns from main at once, while their
// threads (never joined) are still starting: creating their windows, setting
// their timers, logging, listing monitors. Whatever those threads read must
// outlive the exit handlers, and their window calls must stop once the
// process is exiting. Run under the sanitizers, a use after free fails it.

#include "quorv_logger/capture.hpp"
#include "quorv_monitor/display_enumerator.hpp"

// Every record of the listeners goes somewhere, up to the process's end: the
// capture is never destroyed, and this pointer keeps it reachable.
quorv_logger::LogCapture* g_capture = nullptr;

int main() {
    g_capture = new quorv_logger::LogCapture;
    auto events = quorv_monitor::register_display_callback([](quorv_monitor::DisplayEvent) {});
    auto lists = quorv_monitor::register_monitor_list_callback([](auto) {});
    return 0;
}
