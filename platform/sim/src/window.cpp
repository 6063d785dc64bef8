// The simulated desktop: window classes, windows, message queues, timers and
// subclass chains of the process.

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/clock.hpp"
#include "module.hpp"
#include "platform/sim/desktop.hpp"
#include "platform/window.hpp"

namespace platform {

namespace {

using namespace std::chrono_literals;

// One installed subclass procedure; the pair of `proc` and `id` identifies it, and `ref` is passed
// back to each call.
struct Subclass {
    SUBCLASSPROC proc;
    UINT_PTR id;
    DWORD_PTR ref;
};

// A repeating timer of a window; `due` is the next time it fires and moves forward by `period`
// each time it is delivered.
struct Timer {
    UINT_PTR id;
    common::Clock::duration period;
    common::Clock::time_point due;
    const common::Clock* clock;  // the base of the clock `due` was read from
};

// `thread` is the creating thread: posts to the window go to that thread's queue, and only that
// thread's GetMessageW delivers its timers.
struct Window {
    std::thread::id thread;
    WNDPROC proc;
    HWND parent;
    std::vector<Subclass> subclasses;  // in installation order
    std::vector<Timer> timers;
};

// Messages posted to a thread, delivered oldest first and always before any timer.
struct ThreadQueue {
    std::deque<MSG> posted;
    bool waiting = false;  // inside GetMessageW with nothing to deliver
};

// All desktop state; every field is read and written only while `mutex` is held.
struct Desktop {
    std::mutex mutex;
    std::condition_variable wake;  // a message was posted or a timer changed
    std::condition_variable idle;  // a message loop went idle
    std::map<std::u16string, WNDPROC> classes;
    std::map<uintptr_t, Window> windows;
    std::map<std::thread::id, ThreadQueue> queues;
    // Each new window takes this value as its handle, and the value then moves up by 4.
    uintptr_t next_window = 0x20000;
    // Each successful RegisterClassExW returns this value and then increments it.
    ATOM next_atom = 0xC000;
    // Bumped by SetTimer and KillTimer; a waiting GetMessageW compares it with its snapshot to
    // learn that it must recompute its next timer.
    uint64_t timer_changes = 0;
    // Switches set by set_window_faults that make the module-handle, class-registration and
    // window-creation calls fail.
    sim::WindowFaults faults;
    /// The process is exiting (on `exiting_thread`): any other thread that
    /// makes a window call from now on stays in it until the process is
    /// gone, so threads that are never joined stop before the exit
    /// handlers tear down what they would read.
    bool exiting = false;
    std::thread::id exiting_thread;

    // Null for a handle that was never made or has been destroyed.
    Window* find(HWND h) {
        auto it = windows.find(reinterpret_cast<uintptr_t>(h));
        return it == windows.end() ? nullptr : &it->second;
    }
};

// Never destroyed: message loops of the process may run until it exits.
Desktop& desktop() {
    // Built on first use; the exit handler is registered at the same moment, so any process that
    // touches the desktop gets it.
    static Desktop* d = [] {
        auto* made = new Desktop;
        // At exit this marks the calling thread as the exiting one and wakes every waiting message
        // loop, so that each one leaves its wait and parks.
        std::atexit([] {
            auto& d = desktop();
            {
                std::lock_guard g(d.mutex);
                d.exiting = true;
                d.exiting_thread = std::this_thread::get_id();
            }
            common::notify_all(d.wake);
        });
        return made;
    }();
    return *d;
}

/// Locks the desktop for a window call; once the process is exiting, a
/// call from any thread but the exiting one never returns.
std::unique_lock<std::mutex> enter(Desktop& d) {
    std::unique_lock lock(d.mutex);
    // The exiting thread itself still gets through, so exit handlers can still make window calls.
    if (d.exiting && d.exiting_thread != std::this_thread::get_id()) {
        // The predicate is always false, so the thread never leaves this wait.
        d.idle.wait(lock, [] { return false; });  // until the process is gone
    }
    return lock;
}

/// Timers set under another clock (a test installed a new one) restart
/// their period on the current clock.
void rebase_timers(Window& w, const common::Clock& clock) {
    for (auto& t : w.timers) {
        // The clock is compared by base pointer. For example, a 100 ms timer set under clock A
        // gets due = B.now() + 100 ms the first time it is scanned under clock B, instead of being
        // compared with a time from A.
        if (t.clock != clock.base()) {
            t.clock = clock.base();
            t.due = clock.now() + t.period;
        }
    }
}

/// The earliest elapsed timer of the thread's windows.
std::pair<uintptr_t, Timer*> due_timer(Desktop& d, std::thread::id thread,
                                       const common::Clock& clock) {
    // Looks only at the thread's own windows and rebases their timers along the way. The strict
    // `<` keeps the first of equal due times in window-handle order, then in timer order. Returns
    // {0, null} when no timer has elapsed.
    auto now = clock.now();
    std::pair<uintptr_t, Timer*> best{0, nullptr};
    for (auto& [id, w] : d.windows) {
        if (w.thread != thread) {
            continue;
        }
        rebase_timers(w, clock);
        for (auto& t : w.timers) {
            if (t.due <= now && (!best.second || t.due < best.second->due)) {
                best = {id, &t};
            }
        }
    }
    return best;
}

// Used as a wait predicate with the mutex held. It is true only when every window's thread is
// blocked in GetMessageW with an empty queue and no elapsed timer, and at least `min_windows`
// windows (and at least one) exist. For example, with min_windows 2 and one idle window the result
// is false.
bool all_idle(Desktop& d, size_t min_windows) {
    auto clock = common::clock();
    size_t windows = 0;
    for (auto& [id, w] : d.windows) {
        ++windows;
        auto q = d.queues.find(w.thread);
        if (q == d.queues.end() || !q->second.waiting || !q->second.posted.empty()) {
            return false;
        }
        if (due_timer(d, w.thread, *clock).second) {
            return false;
        }
    }
    return windows >= min_windows && windows > 0;
}

// A snapshot of one dispatch's procedures; `next` is the index of the next subclass to run.
// Because it is copied under the lock, subclasses added or removed during a dispatch leave the
// running call unchanged.
struct Chain {
    HWND hwnd;
    std::vector<Subclass> subclasses;  // most recent first
    WNDPROC proc;
    size_t next = 0;
};
// A stack per thread, so a dispatch nested inside a window procedure gets its own chain;
// DefSubclassProc always continues the innermost one.
thread_local std::vector<Chain*> t_chains;

// Each call moves one step down the chain. Example: with A installed before B, the chain is [B,
// A], so B runs first; its DefSubclassProc runs A, and A's runs the window procedure, or
// DefWindowProcW when the procedure is null.
LRESULT call_next(Chain& c, UINT m, WPARAM w, LPARAM l) {
    if (c.next < c.subclasses.size()) {
        Subclass s = c.subclasses[c.next++];
        return s.proc(c.hwnd, m, w, l, s.id, s.ref);
    }
    return c.proc ? c.proc(c.hwnd, m, w, l) : DefWindowProcW(c.hwnd, m, w, l);
}

// Its address is the only cursor handle LoadCursorW returns; the value is never read.
char16_t cursor_marker;

}  // namespace

HINSTANCE GetModuleHandleW(const char16_t* module_name) {
    auto& d = desktop();
    auto g = enter(d);
    // Only a null name (the executable) is served; any named module fails, as does the fault
    // switch.
    if (d.faults.module_handle || module_name != nullptr) {
        SetLastError(kErrorFileNotFound);
        return nullptr;
    }
    return sim::executable_module();
}

HCURSOR LoadCursorW(HINSTANCE, const char16_t* cursor_name) {
    // Compares the pointer with kIdcArrow, not the string it points to.
    if (cursor_name != kIdcArrow) {
        SetLastError(kErrorFileNotFound);
        return nullptr;
    }
    return reinterpret_cast<HCURSOR>(&cursor_marker);
}

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
    auto& d = desktop();
    auto g = enter(d);
    // Fails when the struct is absent, has the wrong size, or lacks a class name or procedure.
    if (d.faults.register_class || !wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpszClassName ||
        !wc->lpfnWndProc) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    std::u16string name(wc->lpszClassName);
    // A second registration under the same full name fails and keeps the first procedure.
    if (d.classes.contains(name)) {
        SetLastError(kErrorClassAlreadyExists);
        return 0;
    }
    d.classes.emplace(std::move(name), wc->lpfnWndProc);
    return d.next_atom++;
}

HWND CreateWindowExW(DWORD, const char16_t* class_name, const char16_t*, DWORD, int, int, int, int,
                     HWND parent, HMENU, HINSTANCE, void*) {
    auto& d = desktop();
    HWND h = nullptr;
    WNDPROC proc = nullptr;
    {
        auto g = enter(d);
        // A null class name is treated like an unregistered one.
        auto it = class_name ? d.classes.find(class_name) : d.classes.end();
        if (d.faults.create_window || it == d.classes.end()) {
            SetLastError(kErrorInvalidParameter);
            return nullptr;
        }
        proc = it->second;
        uintptr_t id = d.next_window;
        d.next_window += 4;
        d.windows.emplace(id, Window{std::this_thread::get_id(), proc, parent, {}, {}});
        // Makes sure the creating thread has a queue, so that all_idle finds one for this window.
        d.queues[std::this_thread::get_id()];
        h = reinterpret_cast<HWND>(id);
    }
    // WM_CREATE is sent after the lock is released, because the procedure may itself make window
    // calls on the non-recursive mutex. It goes straight to the class procedure, since no subclass
    // can exist yet. A result of -1 destroys the window and returns null.
    if (proc(h, kWmCreate, 0, 0) == -1) {
        DestroyWindow(h);
        return nullptr;
    }
    return h;
}

BOOL DestroyWindow(HWND window) {
    auto& d = desktop();
    auto g = enter(d);
    // The window's timers and subclasses go with it. Messages already posted for it stay queued,
    // and DispatchMessageW later drops them because the handle is no longer found.
    if (d.windows.erase(reinterpret_cast<uintptr_t>(window)) == 0) {
        SetLastError(kErrorInvalidWindowHandle);
        return 0;
    }
    // all_idle may now hold with fewer windows, so idle waiters are woken.
    d.idle.notify_all();
    return 1;
}

BOOL GetMessageW(MSG* msg, HWND window, UINT, UINT) {
    auto& d = desktop();
    auto self = std::this_thread::get_id();
    auto lock = enter(d);
    // The window argument is only checked: messages for any of the thread's windows are delivered,
    // and the range arguments are ignored.
    if (window && !d.find(window)) {
        SetLastError(kErrorInvalidWindowHandle);
        return -1;
    }
    auto& q = d.queues[self];
    while (true) {
        if (!q.posted.empty()) {
            *msg = q.posted.front();
            q.posted.pop_front();
            // WM_QUIT is delivered like any other message, but the result is 0, which ends the
            // caller's loop.
            return msg->message == kWmQuit ? 0 : 1;
        }
        auto clock = common::clock();
        if (auto [id, timer] = due_timer(d, self, *clock); timer) {
            *msg = MSG{reinterpret_cast<HWND>(id), kWmTimer, timer->id, 0, 0, {0, 0}};
            // The timer is re-armed from now, not from its old due time. Example: a 100 ms timer
            // due at 1000 that is read at 1350 next fires at 1450, so a late loop gets one
            // WM_TIMER instead of a burst.
            timer->due = clock->now() + timer->period;
            return 1;
        }
        // Nothing to deliver: wait, through the clock, for a post, a timer
        // change or the next timer.
        auto next = common::Clock::time_point::max();
        // The earliest due time among this thread's timers; with no timers it stays at max, and
        // only a post, a timer change or exit wakes the loop.
        for (auto& [id, w] : d.windows) {
            if (w.thread == self) {
                for (const auto& t : w.timers) {
                    next = std::min(next, t.due);
                }
            }
        }
        // The flag and the idle notification let wait_for_message_loops_idle see that this loop is
        // blocked.
        q.waiting = true;
        d.idle.notify_all();
        // SetTimer and KillTimer, from any thread, change the counter so this wait ends and `next`
        // is recomputed.
        auto changes = d.timer_changes;
        clock->wait_until(d.wake, lock, next, [&] {
            return !q.posted.empty() || d.timer_changes != changes || d.exiting;
        });
        q.waiting = false;
        // Once exit has begun, every loop but the one on the exiting thread parks here for good.
        if (d.exiting && d.exiting_thread != self) {
            d.idle.wait(lock, [] { return false; });  // until the process is gone
        }
    }
}

// Always returns 0 and changes nothing.
BOOL TranslateMessage(const MSG*) {
    return 0;
}

LRESULT DispatchMessageW(const MSG* msg) {
    // A null message, or a thread message with no window, is dropped with result 0 and nothing is
    // called.
    if (!msg || !msg->hwnd) {
        return 0;
    }
    Chain chain{msg->hwnd, {}, nullptr};
    {
        auto& d = desktop();
        auto g = enter(d);
        Window* w = d.find(msg->hwnd);
        if (!w) {
            return 0;
        }
        // Reversed so that the most recently installed subclass runs first.
        chain.subclasses.assign(w->subclasses.rbegin(), w->subclasses.rend());
        chain.proc = w->proc;
    }
    // The lock is already released here, so procedures in the chain may make window calls.
    t_chains.push_back(&chain);
    LRESULT r = call_next(chain, msg->message, msg->wParam, msg->lParam);
    t_chains.pop_back();
    return r;
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto& d = desktop();
    auto g = enter(d);
    // With a null window the message becomes a thread message on the caller's own queue.
    std::thread::id target = std::this_thread::get_id();
    if (window) {
        Window* w = d.find(window);
        if (!w) {
            SetLastError(kErrorInvalidWindowHandle);
            return 0;
        }
        target = w->thread;
    }
    // Creates the target's queue if it has none yet.
    d.queues[target].posted.push_back(MSG{window, message, wparam, lparam, 0, {0, 0}});
    common::notify_all(d.wake);
    return 1;
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse_ms, TIMERPROC) {
    auto& d = desktop();
    auto g = enter(d);
    Window* w = d.find(window);
    if (!w) {
        SetLastError(kErrorInvalidWindowHandle);
        return 0;
    }
    auto clock = common::clock();
    // Periods below 10 ms are raised to 10 ms; for example, 0 or 5 ms gives a 10 ms period.
    auto period = std::chrono::duration_cast<common::Clock::duration>(
        std::chrono::milliseconds(std::max<UINT>(elapse_ms, 10)));
    // The first firing is one period from now.
    Timer t{id, period, clock->now() + period, clock->base()};
    auto it = std::find_if(w->timers.begin(), w->timers.end(),
                           [&](const Timer& x) { return x.id == id; });
    // Setting an id the window already has replaces that timer and restarts its period.
    if (it != w->timers.end()) {
        *it = t;
    } else {
        w->timers.push_back(t);
    }
    ++d.timer_changes;
    common::notify_all(d.wake);
    // A zero id returns 1, while the timer itself stays stored under id 0.
    return id == 0 ? 1 : id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
    auto& d = desktop();
    auto g = enter(d);
    Window* w = d.find(window);
    if (!w) {
        SetLastError(kErrorInvalidWindowHandle);
        return 0;
    }
    auto it = std::find_if(w->timers.begin(), w->timers.end(),
                           [&](const Timer& x) { return x.id == id; });
    // Killing an unknown id fails with invalid-parameter and leaves the other timers alone.
    if (it == w->timers.end()) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    w->timers.erase(it);
    ++d.timer_changes;
    return 1;
}

// Returns 0 for every message.
LRESULT DefWindowProcW(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

BOOL SetWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR ref) {
    auto& d = desktop();
    auto g = enter(d);
    Window* w = d.find(window);
    // Only the window's own thread may install a subclass, and the procedure must not be null.
    if (!w || !proc || w->thread != std::this_thread::get_id()) {
        return 0;
    }
    for (auto& s : w->subclasses) {
        // Installing the same pair again only replaces its reference data and keeps its place in
        // the order.
        if (s.proc == proc && s.id == id) {
            s.ref = ref;
            return 1;
        }
    }
    w->subclasses.push_back(Subclass{proc, id, ref});
    return 1;
}

BOOL RemoveWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id) {
    auto& d = desktop();
    auto g = enter(d);
    Window* w = d.find(window);
    if (!w) {
        return 0;
    }
    // Removes the first entry matching both procedure and id; a dispatch already running keeps its
    // own snapshot.
    auto it = std::find_if(w->subclasses.begin(), w->subclasses.end(),
                           [&](const Subclass& s) { return s.proc == proc && s.id == id; });
    if (it == w->subclasses.end()) {
        return 0;
    }
    w->subclasses.erase(it);
    return 1;
}

LRESULT DefSubclassProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Outside a dispatch for this window, the call goes straight to DefWindowProcW and skips the
    // window procedure.
    if (t_chains.empty() || t_chains.back()->hwnd != window) {
        return DefWindowProcW(window, message, wparam, lparam);
    }
    return call_next(*t_chains.back(), message, wparam, lparam);
}

namespace sim {

void broadcast_message(UINT message, WPARAM wparam, LPARAM lparam) {
    auto& d = desktop();
    auto g = enter(d);
    for (auto& [id, w] : d.windows) {
        // Only windows without a parent get the message, one copy each, on the queue of the thread
        // that owns the window.
        if (w.parent == nullptr) {
            d.queues[w.thread].posted.push_back(
                MSG{reinterpret_cast<HWND>(id), message, wparam, lparam, 0, {0, 0}});
        }
    }
    common::notify_all(d.wake);
}

bool wait_for_message_loops_idle(std::chrono::milliseconds bound, size_t min_windows) {
    auto& d = desktop();
    // Locks the mutex directly instead of going through enter, so this wait never parks during
    // exit. The result says whether every loop went idle within `bound`; GetMessageW and
    // DestroyWindow wake it.
    std::unique_lock lock(d.mutex);
    return d.idle.wait_for(lock, bound, [&] { return all_idle(d, min_windows); });
}

size_t window_count() {
    auto& d = desktop();
    auto g = enter(d);
    return d.windows.size();
}

void set_window_faults(WindowFaults faults) {
    auto& d = desktop();
    auto g = enter(d);
    // The new switches apply to calls made after this one.
    d.faults = faults;
}

}  // namespace sim
}  // namespace platform
