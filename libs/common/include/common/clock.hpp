#pragma once
// The process-wide clock. No code of the project reads the time or sleeps
// directly: it asks the installed Clock, so tests can run the protocols'
// delays (25 ms to 30 s) on virtual time that costs no real time.
//
// Waits that other threads end go through the clock too: a thread waits with
// `Clock::wait_until` (or `common::wait`) and whoever changes what it waits
// for calls `common::notify_all` on the same condition variable.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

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
    /// passes (`time_point::max()`: no deadline); returns the final value of
    /// `pred()`. The wait also ends early, with whatever `pred()` says, when
    /// another clock is installed, so a caller that loops looks again.
    /// Only `common::notify_all(cv)` wakes it.
    virtual bool wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                            time_point deadline, const std::function<bool()>& pred) = 0;
    /// The clock that keeps the time behind this one (a clock that only
    /// wraps another answers the wrapped clock's base).
    virtual const Clock* base() const { return this; }

    void sleep_for(duration d) { sleep_until(now() + d); }
    bool wait_for(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, duration d,
                  const std::function<bool()>& pred) {
        return wait_until(cv, lock, now() + d, pred);
    }
};

/// Wakes every wait on `cv` that went through a clock. Call it after
/// changing what the waiters look at (with or without their mutex held).
void notify_all(std::condition_variable& cv);

/// The real clock: std::chrono::steady_clock and real sleeps.
class RealClock final : public Clock {
public:
    time_point now() const override;
    std::chrono::system_clock::time_point system_now() const override;
    void sleep_until(time_point deadline) override;
    bool wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                    time_point deadline, const std::function<bool()>& pred) override;
};

/// Real time run faster by a factor, for a simulation that a person watches
/// (a 7-minute firmware update in seconds): from the moment the clock is
/// made, `now()` advances `scale` times as fast as the real monotonic clock,
/// and every sleep or timed wait lasts 1/scale of its length in real time.
/// A wake-up comes a little late in real time (timer slack, scheduling),
/// which the scale would multiply: a sleep or a timed wait that runs out
/// lands the clock's time on its deadline instead, and the real time it
/// overran is carried as an offset that no thread is charged for. So a run
/// of waits costs what they asked plus the program's own work. The time is
/// one value for every thread: `now()` never goes backwards, also while
/// another thread lands on a deadline earlier than what was already read.
/// Waits are woken by `notify_all` as under the real clock. The wall clock
/// (`system_now`) stays real, so dates in logs and reports are true ones.
class ScaledClock final : public Clock {
public:
    /// `scale` must be positive and finite.
    explicit ScaledClock(double scale);

    double scale() const { return scale_; }

    time_point now() const override;
    std::chrono::system_clock::time_point system_now() const override;
    void sleep_until(time_point deadline) override;
    bool wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                    time_point deadline, const std::function<bool()>& pred) override;

private:
    /// The clock's time at the real monotonic time `real`, before it is
    /// held to what was already read.
    time_point at(time_point real) const;
    /// The real monotonic time at which this clock reads `t`, as things
    /// stand (a later landing moves it on).
    time_point to_real(time_point t) const;
    /// After a wait for `deadline`: once the clock's time has reached it,
    /// puts it back to the deadline (or to the latest time already read, if
    /// that is later) and answers true; false while it lies ahead.
    bool land(time_point deadline);

    double scale_;
    time_point origin_;                    // real and scaled time agree here
    std::atomic<int64_t> overrun_{0};      // real nanoseconds that count for nothing
    mutable std::atomic<int64_t> latest_;  // the latest time `now()` gave
};

namespace detail {
class Scheduler;
}

/// Virtual time for tests. It starts at zero (and the wall clock at
/// `system_epoch`) and only moves forward, in two ways:
/// - by hand (`advance`, `advance_to`);
/// - when every thread that takes part (see `ClockParticipant`) is blocked
///   on the clock (a sleep, or a timed or untimed wait through it), time
///   jumps to the earliest deadline among them and those threads wake.
///   A thread counts as running from the moment it is notified, so a
///   notified thread that has not run yet holds time up. When every
///   participant waits with no deadline at all, nothing can ever wake them:
///   the process ends with a message naming the deadlock.
/// Real time never moves it.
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

    /// The sum of every duration that sleepers asked for (a protocol's
    /// mandated waits), whatever the overlap between threads.
    duration total_slept() const { return duration{total_slept_.load()}; }

private:
    friend class detail::Scheduler;

    std::chrono::system_clock::time_point system_epoch_;
    std::atomic<int64_t> now_ns_{0};
    std::atomic<int64_t> total_slept_{0};
};

/// Makes the calling thread take part in virtual time for the guard's life:
/// virtual time waits for it to block on the clock before it moves. A thread
/// that waits on a virtual clock without taking part ends the process (its
/// wait could never be accounted for). Guards nest. Under the real clock
/// taking part changes nothing.
class ClockParticipant {
public:
    ClockParticipant();
    ~ClockParticipant();
    ClockParticipant(const ClockParticipant&) = delete;
    ClockParticipant& operator=(const ClockParticipant&) = delete;
};

/// Waits on `cv` through the process clock until `pred()` holds, however
/// often the clock is replaced meanwhile.
void wait(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
          const std::function<bool()>& pred);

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
/// and puts the previous clock back afterwards. The thread that makes it
/// takes part in virtual time meanwhile.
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
    ClockParticipant participant_;
    std::shared_ptr<VirtualClock> clock_;
    std::shared_ptr<Clock> previous_;
};

}  // namespace common
