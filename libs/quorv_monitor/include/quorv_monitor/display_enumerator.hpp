#pragma once
// Display-event subscriptions. Windows announces display, device and power
// changes to top-level windows; a hidden listener window on a thread of its
// own turns them into `DisplayEvent` values and calls every subscriber, one
// at a time, on that thread.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "common/clock.hpp"
#include "common/debug.hpp"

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
    friend DisplayCallbackHandle register_display_callback(std::function<void(DisplayEvent)>);
    explicit DisplayCallbackHandle(size_t id) : id_(id) {}
    void release();
    size_t id_;
    bool live_ = true;
};

/// Subscribes `callback` to display events. The first call of the process
/// starts the listener thread.
DisplayCallbackHandle register_display_callback(DisplayCallback callback);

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
            cv_.notify_all();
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
