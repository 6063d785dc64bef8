// The native crash handler on Linux: the fatal signals, caught with
// sigaction; the event is written with open/write/fsync/rename.

#include "platform/crash_handler.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace platform::crash {

namespace {

constexpr int kSignals[] = {SIGILL, SIGSEGV, SIGBUS, SIGFPE, SIGABRT};
constexpr size_t kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);

// Only the first handler run takes the event, since the exchange leaves null for any later signal
// or thread.
std::atomic<const PreparedEvent*> armed_event{nullptr};
struct sigaction previous_actions[kSignalCount];
bool installed = false;

const char* signal_name(int sig) {
    switch (sig) {
        case SIGILL:
            return "SIGILL";
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGABRT:
            return "SIGABRT";
        default:
            return "signal";
    }
}

// Stops at the first write that returns zero or less, leaving the rest unwritten.
void write_all(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w <= 0) {
            return;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
}

void on_native_crash(int sig) {
    if (const PreparedEvent* p = armed_event.exchange(nullptr)) {
        // The head, the signal name and the tail go into the temporary path, and the rename comes
        // last, so the final path appears only with the whole event.
        int fd = ::open(p->temp_path.data(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            write_all(fd, p->head.data(), p->head_len);
            const char* name = signal_name(sig);
            write_all(fd, name, std::strlen(name));
            write_all(fd, p->tail.data(), p->tail_len);
            ::fsync(fd);
            ::close(fd);
            ::rename(p->temp_path.data(), p->final_path.data());
        }
    }
    // Die by the signal itself: the default action, raised again (it is
    // delivered once this handler returns).
    struct sigaction dfl {};
    // Resetting to the default action first means the raised signal ends the process instead of
    // entering this handler again.
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
}

}  // namespace

void install_handler() {
    // The installed flag keeps a second call from saving this handler over the previous actions,
    // which remove_handler restores.
    if (installed) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = on_native_crash;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kSignalCount; ++i) {
        ::sigaction(kSignals[i], &action, &previous_actions[i]);
    }
    installed = true;
}

void remove_handler() {
    if (!installed) {
        return;
    }
    for (size_t i = 0; i < kSignalCount; ++i) {
        ::sigaction(kSignals[i], &previous_actions[i], nullptr);
    }
    installed = false;
}

// The event must stay alive while it is armed, because the handler reads it; arming null disarms.
void arm(const PreparedEvent* event) {
    armed_event.store(event);
}

const PreparedEvent* armed() {
    return armed_event.load();
}

}  // namespace platform::crash
