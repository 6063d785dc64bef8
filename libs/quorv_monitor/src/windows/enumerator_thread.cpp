/*
 * Runs the display listener threads: on its first command, each of the two process-wide listeners
 * starts a detached thread that owns a hidden window and takes Add and Remove commands over a
 * channel. An Add installs the listener's subclass procedure on the window under the subscription
 * id, with the callback as reference data, and a Remove takes it off. The thread reads commands
 * only after each message arrives, so a repeating wake timer keeps messages coming. The subclass
 * procedures turn display, device, timer and power messages into callback calls, and a settle
 * timer repeats the notice a second after the last change.
 */
#include "windows/enumerator_thread.hpp"

#include <mutex>
#include <optional>
#include <vector>

#include "common/thread.hpp"
#include "quorv_logger/log.hpp"
#include "quorv_monitor/lib.hpp"

namespace quorv_monitor::windows::enumerator_thread {

namespace {

constexpr std::string_view kLogTarget = "quorv_monitor::windows::enumerator_thread";
constexpr char16_t kClassName[] = u"QuorvMonitorListener";

using namespace platform;

/// Creates the channel and starts the thread; the listener's lock is held.
void start_locked(Listener& listener) {
    // The sender is made once per listener, together with its thread; the mutex held by the
    // callers keeps two first commands from starting two threads.
    if (!listener.sender) {
        auto [tx, rx] = common::channel<ListenerCommand>();
        // The thread gets the receiving end and the listener's subclass procedure; it is detached
        // and never joined.
        common::Thread(enumerator_thread_main, std::move(rx), listener.subclass_proc).detach();
        listener.sender.emplace(std::move(tx));
    }
}

void send(Listener& listener, ListenerCommand command) {
    // The lock spans both start and send, so the thread exists before the first command goes out.
    std::lock_guard g(listener.mutex);
    start_locked(listener);
    if (!listener.sender->send(std::move(command))) {
        // The listener thread has ended; nobody is left to act on it.
        LOG_WARN("Display enum thread is not running");
    }
}

/// The monitors, listed for a monitor-list subscription; none (after
/// logging why) when the listing failed.
std::optional<std::vector<std::unique_ptr<Monitor>>> list_monitors() {
    auto monitors = enum_monitors();
    if (!monitors) {
        LOG_ERROR("Failed to list monitors: {}", monitors.error().message());
        return std::nullopt;
    }
    return std::move(*monitors);
}

}  // namespace

Listener& display_event_listener() {
    // Lives as long as the thread it feeds.
    static Listener* listener = new Listener(display_change_subclass_proc);
    return *listener;
}

Listener& monitor_list_listener() {
    // Lives as long as the thread it feeds.
    static Listener* listener = new Listener(monitor_list_subclass_proc);
    return *listener;
}

void add_display_enum_callback(Listener& listener, uint32_t id,
                               std::shared_ptr<const void> callback) {
    LOG_TRACE("Adding display enum callback");
    // The callback's type must match the listener's subclass procedure: DisplayCallback for the
    // display-event listener, MonitorListCallback for the monitor-list one.
    send(listener, ListenerCommand{ListenerCommand::Kind::Add, id, std::move(callback)});
}

void remove_display_enum_callback(Listener& listener, uint32_t id) {
    LOG_INFO("Removing display enumerator callback {}", id);
    // Only the subclass is removed; the thread keeps its share of the callback.
    send(listener, ListenerCommand{ListenerCommand::Kind::Remove, id, nullptr});
}

void start_listener_thread(Listener& listener) {
    std::lock_guard g(listener.mutex);
    start_locked(listener);
}

HWND create_listener_window() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!instance) {
        LOG_ERROR("GetModuleHandleW failed");
        return nullptr;
    }
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(WNDCLASSEXW);
    wc.style = 0;
    wc.lpfnWndProc = listener_window_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, kIdcArrow);
    wc.lpszClassName = kClassName;
    ATOM atom = RegisterClassExW(&wc);
    // Both listeners register the same class name, so the second registration fails with
    // already-exists, and that failure is accepted.
    if (atom == 0 && GetLastError() != kErrorClassAlreadyExists) {
        LOG_ERROR("System class creation failed: {}", atom);
        return nullptr;
    }
    // A top-level window rather than a message-only one, so broadcast display and device changes
    // reach it; it has zero size and is not made visible.
    HWND window = CreateWindowExW(0, kClassName, u"", kWsOverlappedwindow, 0, 0, 0, 0, nullptr,
                                  nullptr, instance, nullptr);
    if (!window) {
        LOG_ERROR("Message only window creation failed");
    }
    return window;
}

LRESULT listener_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kWmCreate) {
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT display_change_subclass_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                     UINT_PTR, DWORD_PTR ref) {
    // ref is the raw pointer from the Add command, and the thread's kept vector holds its target
    // alive.
    const auto& callback = *reinterpret_cast<const DisplayCallback*>(ref);
    switch (message) {
        case kWmDisplaychange:
            LOG_TRACE("Display change display enumeration");
            // SetTimer on an id that is already running restarts it, so a burst of changes gives
            // one lookup kSettleMs after the last: changes at 0 ms and 400 ms give a lookup at
            // 1400 ms.
            SetTimer(window, kSettleTimer, kSettleMs, nullptr);
            callback(DisplayEvent::MonitorConfigurationChanged);
            break;
        case kWmDevicechange:
            LOG_TRACE("Device change display enumeration");
            SetTimer(window, kSettleTimer, kSettleMs, nullptr);
            callback(DisplayEvent::DeviceConfigurationChanged);
            break;
        case kWmTimer:
            if (wparam == kSettleTimer) {
                LOG_TRACE("TIMER display enumeration");
                callback(DisplayEvent::DisplayConfigurationLookup);
                // Killed after one firing so the lookup is not repeated every kSettleMs.
                KillTimer(window, kSettleTimer);
            }
            break;
        case kWmPowerbroadcast:
            // Only suspend and automatic resume become events; other power notices pass through
            // unreported.
            if (wparam == kPbtApmsuspend) {
                callback(DisplayEvent::Sleep);
            } else if (wparam == kPbtApmresumeautomatic) {
                callback(DisplayEvent::Resume);
            }
            break;
        default:
            break;
    }
    // Passing every message on lets the next subscription's procedure on the same window see it
    // too.
    return DefSubclassProc(window, message, wparam, lparam);
}

LRESULT monitor_list_subclass_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                   UINT_PTR, DWORD_PTR ref) {
    const auto& callback = *reinterpret_cast<const MonitorListCallback*>(ref);
    switch (message) {
        case kWmDisplaychange:
            LOG_TRACE("Display change display enumeration");
            // Each subscription lists the monitors itself; when the listing fails there is neither
            // a callback nor a settle timer.
            if (auto monitors = list_monitors()) {
                SetTimer(window, kSettleTimer, kSettleMs, nullptr);
                callback(std::move(*monitors));
            }
            break;
        case kWmDevicechange:
            LOG_TRACE("Device change display enumeration");
            if (auto monitors = list_monitors()) {
                SetTimer(window, kSettleTimer, kSettleMs, nullptr);
                callback(std::move(*monitors));
            }
            break;
        case kWmTimer:
            if (wparam == kSettleTimer) {
                LOG_TRACE("TIMER display enumeration");
                if (auto monitors = list_monitors()) {
                    callback(std::move(*monitors));
                }
                // The timer is killed even when this listing failed, so a failed listing is not
                // retried.
                KillTimer(window, kSettleTimer);
            }
            break;
        default:
            break;
    }
    return DefSubclassProc(window, message, wparam, lparam);
}

void enumerator_thread_main(common::Receiver<ListenerCommand> commands,
                            SUBCLASSPROC subclass_proc) {
    // The window is created on this thread, so its messages arrive in this thread's queue.
    HWND window = create_listener_window();
    if (!window) {
        return;  // logged; subscribers receive no events
    }
    // Fires every kWakeMs (200 ms) so that GetMessageW returns and pending commands are read even
    // when no display message comes; its id differs from kSettleTimer, so the subclass procedures
    // ignore it.
    SetTimer(window, kWakeTimer, kWakeMs, nullptr);
    // Shares of every callback ever added: a subclass's reference data
    // stays valid for the life of the thread.
    std::vector<std::shared_ptr<const void>> kept;
    MSG msg{};
    while (true) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // Zero means WM_QUIT: the window is destroyed and the thread ends.
        if (got == 0) {
            DestroyWindow(window);
            return;
        }
        // Drains every pending command before dispatching; a disconnected channel, where every
        // sender is gone, ends the thread.
        while (true) {
            auto command = commands.try_recv();
            if (!command) {
                if (command.error() == common::TryRecvError::Disconnected) {
                    return;
                }
                break;
            }
            LOG_TRACE("Display enum thread processing message Discriminant({})",
                      static_cast<int>(command->kind));
            switch (command->kind) {
                case ListenerCommand::Kind::Add:
                    LOG_TRACE("Hooking event callback with ID {}", command->id);
                    // An Add whose id is already installed replaces that subscription's reference
                    // data, and the older share stays in kept.
                    SetWindowSubclass(window, subclass_proc, command->id,
                                      reinterpret_cast<DWORD_PTR>(command->callback.get()));
                    kept.push_back(std::move(command->callback));
                    break;
                case ListenerCommand::Kind::Remove:
                    RemoveWindowSubclass(window, subclass_proc, command->id);
                    break;
                case ListenerCommand::Kind::None:
                    return;
            }
        }
        if (got == -1) {
            // GetMessageW failed: commands were still drained, but msg holds nothing to dispatch.
            continue;  // nothing to dispatch
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace quorv_monitor::windows::enumerator_thread
