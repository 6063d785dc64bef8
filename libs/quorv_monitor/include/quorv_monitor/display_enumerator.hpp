#pragma once
// Display-event subscriptions. Windows announces display, device and power
// changes to top-level windows; a hidden listener window on a thread of its
// own turns them into `DisplayEvent` values and calls every subscriber, one
// at a time, on that thread. A second listener of the same make hands its
// subscribers the list of monitors instead.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "common/clock.hpp"
#include "common/debug.hpp"
#include "quorv_monitor/lib.hpp"

namespace quorv_monitor {

enum class DisplayEvent : uint8_t {
    Resume = 0,
    Sleep = 1,
    MonitorConfigurationChanged = 2,
    DeviceConfigurationChanged = 3,
    DisplayConfigurationLookup = 4,
};

std::string_view display_event_name(DisplayEvent event);
inline void debug_fmt(common::DebugFormatter& f, DisplayEvent event) {
    f.write(display_event_name(event));
}

/// A subscriber's callable; it runs on the listener thread and must not
/// block for long.
using DisplayCallback = std::function<void(DisplayEvent)>;

/// A monitor-list subscriber's callable: the monitors as listed after a
/// display or device change and again once the changes have settled. Like
/// a `DisplayCallback` it runs on its listener's thread.
using MonitorListCallback = std::function<void(std::vector<std::unique_ptr<Monitor>>)>;

namespace detail {
class CallbackRegistry;
}

/// A subscription. Dropping it unsubscribes; the listener stops calling the
/// callback once it has processed the removal (within about 200 ms).
class DisplayCallbackHandle {
public:
    DisplayCallbackHandle(DisplayCallbackHandle&& other) noexcept;
    DisplayCallbackHandle& operator=(DisplayCallbackHandle&& other) noexcept;
    DisplayCallbackHandle(const DisplayCallbackHandle&) = delete;
    DisplayCallbackHandle& operator=(const DisplayCallbackHandle&) = delete;
    ~DisplayCallbackHandle();

    size_t id() const { return id_; }

private:
    friend class detail::CallbackRegistry;
    DisplayCallbackHandle(detail::CallbackRegistry* registry, size_t id)
        : registry_(registry), id_(id) {}
    void release();
    detail::CallbackRegistry* registry_;  // null once released or moved from
    size_t id_;
};

/// Subscribes `callback` to display events. The first call of the process
/// starts the listener thread.
DisplayCallbackHandle register_display_callback(DisplayCallback callback);

/// Subscribes `callback` to monitor lists: on each display or device change
/// and when the changes have settled, the listener lists the monitors and
/// hands the list to the callback; power transitions give nothing, nor does
/// a listing that fails (it is logged). The first call of the process
/// starts this listener's own thread.
DisplayCallbackHandle register_monitor_list_callback(MonitorListCallback callback);

/// The process-wide flag that a display-configuration change sets while it
/// waits for Windows to act on it; every display event clears it. Waiters
/// sleep on it rather than poll.
class DisplayChangeFlag {
public:
    /// Stores `value` and returns the previous value.
    bool swap(bool value) {
        bool old;
        {
            std::lock_guard g(mutex_);
            old = value_.exchange(value);
        }
        if (!value) {
            common::notify_all(cv_);
        }
        return old;
    }
    bool load() const { return value_.load(); }
    /// Waits until the flag is false or `deadline` passes on the process
    /// clock; returns whether it was cleared.
    bool wait_cleared(common::Clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        return common::clock()->wait_until(cv_, lock, deadline, [this] { return !value_.load(); });
    }

private:
    std::atomic<bool> value_{false};
    std::mutex mutex_;
    std::condition_variable cv_;
};

/// The wait flag, made on first use together with its subscription (which
/// pauses the calling thread 500 ms once).
std::shared_ptr<DisplayChangeFlag> display_change_flag();

}  // namespace quorv_monitor
