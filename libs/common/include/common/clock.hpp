#pragma once
// The process-wide clock. No code of the project reads the time or sleeps
// directly: it asks the installed Clock, so tests can run the protocols'
// delays (25 ms to 30 s) on virtual time that costs no real time.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace common {

class Clock {
public:
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<std::chrono::steady_clock, duration>;

    virtual ~Clock() = default;

    /// Monotonic time.
    virtual time_point now() const = 0;
    /// Wall-clock time (UTC), for dates in reports and log lines.
    virtual std::chrono::system_clock::time_point system_now() const = 0;
    /// Blocks the calling thread until `deadline`.
    virtual void sleep_until(time_point deadline) = 0;
    /// Waits on `cv` (with `lock` held) until `pred()` holds or `deadline`
    /// passes; returns the final value of `pred()`.
    virtual bool wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                            time_point deadline, const std::function<bool()>& pred) = 0;

    void sleep_for(duration d) { sleep_until(now() + d); }
    bool wait_for(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, duration d,
                  const std::function<bool()>& pred) {
        return wait_until(cv, lock, now() + d, pred);
    }
};

/// The real clock: std::chrono::steady_clock and real sleeps.
class RealClock final : public Clock {
public:
    time_point now() const override;
    std::chrono::system_clock::time_point system_now() const override;
    void sleep_until(time_point deadline) override;
    bool wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                    time_point deadline, const std::function<bool()>& pred) override;
};

/// Virtual time for tests. It starts at zero (and the wall clock at
/// `system_epoch`) and only moves forward:
/// - a sleeper moves it at once to its own wake-up time (never back), so a
///   thread that sleeps 30 s returns at once with the clock 30 s later;
/// - `advance` moves it by hand;
/// - a timed waiter wakes when another thread's sleep or `advance` passes its
///   deadline, when it is notified, or, when nothing at all happened for
///   `idle_timeout` of real time, by moving the clock to its deadline itself
///   (so a wait that nobody ends cannot hang a test).
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(
        std::chrono::system_clock::time_point system_epoch = std::chrono::system_clock::time_point{
            std::chrono::seconds{1'767'225'600}});  // 2026-01-01T00:00:00Z

    time_point now() const override;
    std::chrono::system_clock::time_point system_now() const override;
    void sleep_until(time_point deadline) override;
    bool wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                    time_point deadline, const std::function<bool()>& pred) override;

    void advance(duration d);
    void advance_to(time_point t);
    /// Virtual time since the clock was made.
    duration elapsed() const { return now().time_since_epoch(); }

    void set_idle_timeout(std::chrono::milliseconds real) { idle_timeout_ = real; }
    /// The sum of every duration that sleepers asked for (a protocol's
    /// mandated waits), whatever the overlap between threads.
    duration total_slept() const { return duration{total_slept_.load()}; }

private:
    struct Waiter {
        time_point deadline;
        std::condition_variable* cv;
    };
    void wake_due();

    std::chrono::system_clock::time_point system_epoch_;
    std::atomic<int64_t> now_ns_{0};
    std::atomic<int64_t> total_slept_{0};
    std::atomic<std::chrono::milliseconds> idle_timeout_{std::chrono::milliseconds{100}};
    mutable std::mutex waiters_mutex_;
    std::vector<Waiter*> waiters_;
};

/// The installed process-wide clock (a RealClock unless a test installed
/// another).
std::shared_ptr<Clock> clock();
/// Installs `c` and returns the clock it replaces.
std::shared_ptr<Clock> set_clock(std::shared_ptr<Clock> c);

inline Clock::time_point now() {
    return clock()->now();
}
inline void sleep_for(Clock::duration d) {
    clock()->sleep_for(d);
}

/// Installs a fresh VirtualClock for the life of the object (a test's scope)
/// and puts the previous clock back afterwards.
class ScopedVirtualClock {
public:
    ScopedVirtualClock();
    ~ScopedVirtualClock();
    ScopedVirtualClock(const ScopedVirtualClock&) = delete;
    ScopedVirtualClock& operator=(const ScopedVirtualClock&) = delete;

    VirtualClock& operator*() const { return *clock_; }
    VirtualClock* operator->() const { return clock_.get(); }
    std::shared_ptr<VirtualClock> get() const { return clock_; }

private:
    std::shared_ptr<VirtualClock> clock_;
    std::shared_ptr<Clock> previous_;
};

}  // namespace common
