#include "common/clock.hpp"
#include "common/thread.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace common {

namespace detail {

/// The bookkeeping behind every wait that goes through a clock: the threads
/// that take part in virtual time, the waits in progress, and the installed
/// clock. One per process, never destroyed: threads that are never joined
/// may wait until the process is gone.
class Scheduler {
public:
    /// A thread blocked in a wait or a sleep.
    struct Entry {
        const std::condition_variable* cv;  // null for a sleep
        Clock::time_point deadline;         // time_point::max(): none
        bool participant;
        bool runnable = false;
        std::condition_variable wake;
    };

    static Scheduler& get() {
        static Scheduler* s = new Scheduler;
        return *s;
    }

    std::shared_ptr<Clock> load() const { return slot_.load(); }

    std::shared_ptr<Clock> install(std::shared_ptr<Clock> c) {
        std::lock_guard g(mutex_);
        const Clock* base = c->base();
        auto previous = slot_.exchange(std::move(c));
        if (base != base_) {
            // Every wait in progress ends so its thread looks at the new clock.
            base_ = base;
            current_virtual_ = const_cast<VirtualClock*>(dynamic_cast<const VirtualClock*>(base));
            for (Entry* e : entries_) {
                make_runnable(*e);
            }
        }
        return previous;
    }

    void join() {
        std::lock_guard g(mutex_);
        ++participants_;
    }
    void leave() {
        std::lock_guard g(mutex_);
        --participants_;
        settle();
    }

    /// Blocks the calling thread (with `user` held, if any) until it is
    /// notified, `deadline` passes, or another clock is installed. `clock`
    /// is the base of the clock the caller waits on.
    void block(const Clock* clock, const std::condition_variable* cv,
               std::unique_lock<std::mutex>* user, Clock::time_point deadline);

    void notify_all(const std::condition_variable& cv) {
        std::lock_guard g(mutex_);
        for (Entry* e : entries_) {
            if (e->cv == &cv) {
                make_runnable(*e);
            }
        }
    }

    void advance_to(VirtualClock& clock, Clock::time_point t) {
        std::lock_guard g(mutex_);
        move_time(clock, t);
    }

private:
    Scheduler() : slot_(std::make_shared<RealClock>()) { base_ = slot_.load().get(); }

    void make_runnable(Entry& e) {
        if (!e.runnable) {
            e.runnable = true;
            if (e.participant) {
                --blocked_;
            }
            e.wake.notify_one();
        }
    }

    void move_time(VirtualClock& clock, Clock::time_point t) {
        int64_t target = t.time_since_epoch().count();
        if (clock.now_ns_.load() < target) {
            clock.now_ns_.store(target);
        }
        if (&clock != current_virtual_) {
            return;
        }
        auto now = clock.now();
        for (Entry* e : entries_) {
            if (e->deadline <= now) {
                make_runnable(*e);
            }
        }
    }

    /// When every participant is blocked on the virtual clock, moves it to
    /// the earliest deadline among them.
    void settle() {
        if (!current_virtual_ || participants_ == 0 || blocked_ < participants_) {
            return;
        }
        auto earliest = Clock::time_point::max();
        for (Entry* e : entries_) {
            if (!e->runnable && e->participant) {
                earliest = std::min(earliest, e->deadline);
            }
        }
        if (earliest == Clock::time_point::max()) {
            std::fprintf(stderr,
                         "VirtualClock: deadlock: every thread that takes part in virtual time "
                         "(%zu) waits with no deadline, so nothing can ever wake one\n",
                         participants_);
            std::fflush(stderr);
            std::abort();
        }
        move_time(*current_virtual_, earliest);
    }

    mutable std::mutex mutex_;
    std::atomic<std::shared_ptr<Clock>> slot_;
    const Clock* base_ = nullptr;
    VirtualClock* current_virtual_ = nullptr;
    size_t participants_ = 0;
    size_t blocked_ = 0;  // participants blocked and not yet notified
    std::vector<Entry*> entries_;
};

namespace {
thread_local int t_participation = 0;
}  // namespace

void Scheduler::block(const Clock* clock, const std::condition_variable* cv,
                      std::unique_lock<std::mutex>* user, Clock::time_point deadline) {
    std::unique_lock g(mutex_);
    if (clock != base_) {
        return;  // another clock was installed: the caller looks again
    }
    bool is_virtual = clock == current_virtual_;
    if (is_virtual && deadline <= current_virtual_->now()) {
        return;
    }
    if (is_virtual && t_participation == 0) {
        std::fprintf(stderr,
                     "VirtualClock: a thread that does not take part in virtual time waits on "
                     "it; start it with common::Thread or give it a common::ClockParticipant\n");
        std::fflush(stderr);
        std::abort();
    }
    Entry e{cv, deadline, t_participation > 0, false, {}};
    entries_.push_back(&e);
    if (e.participant) {
        ++blocked_;
    }
    if (user) {
        user->unlock();
    }
    if (is_virtual) {
        settle();
        e.wake.wait(g, [&] { return e.runnable; });
    } else {
        if (deadline == Clock::time_point::max()) {
            e.wake.wait(g, [&] { return e.runnable; });
        } else {
            e.wake.wait_until(g, deadline, [&] { return e.runnable; });
        }
        make_runnable(e);
    }
    entries_.erase(std::find(entries_.begin(), entries_.end(), &e));
    g.unlock();
    if (user) {
        user->lock();
    }
}

}  // namespace detail

namespace {
using detail::Scheduler;

/// A wait on a clock whose deadlines the scheduler reads as they are (the
/// real and the virtual clock): blocked until `pred` holds, a notice comes or
/// `deadline` has passed.
bool wait_on_own_time(Clock& clock, std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                      Clock::time_point deadline, const std::function<bool()>& pred) {
    if (pred()) {
        return true;
    }
    if (clock.now() < deadline) {
        Scheduler::get().block(&clock, &cv, &lock, deadline);
    }
    return pred();
}

}  // namespace

void notify_all(std::condition_variable& cv) {
    Scheduler::get().notify_all(cv);
    cv.notify_all();
}

Clock::time_point RealClock::now() const {
    return std::chrono::time_point_cast<duration>(std::chrono::steady_clock::now());
}

std::chrono::system_clock::time_point RealClock::system_now() const {
    return std::chrono::system_clock::now();
}

void RealClock::sleep_until(time_point deadline) {
    std::this_thread::sleep_until(deadline);
}

bool RealClock::wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                           time_point deadline, const std::function<bool()>& pred) {
    return wait_on_own_time(*this, cv, lock, deadline, pred);
}

namespace {

/// Raises `value` to `to` unless it is already higher; answers the result.
int64_t raise(std::atomic<int64_t>& value, int64_t to) {
    int64_t seen = value.load();
    while (seen < to && !value.compare_exchange_weak(seen, to)) {
    }
    return std::max(seen, to);
}

}  // namespace

ScaledClock::ScaledClock(double scale)
    : scale_(scale), origin_(RealClock().now()), latest_(origin_.time_since_epoch().count()) {}

Clock::time_point ScaledClock::at(time_point real) const {
    const double counted = static_cast<double>((real - origin_).count() - overrun_.load());
    return origin_ + duration{static_cast<duration::rep>(counted * scale_)};
}

Clock::time_point ScaledClock::now() const {
    const time_point real = RealClock().now();
    return time_point{duration{raise(latest_, at(real).time_since_epoch().count())}};
}

std::chrono::system_clock::time_point ScaledClock::system_now() const {
    return std::chrono::system_clock::now();
}

Clock::time_point ScaledClock::to_real(time_point t) const {
    const time_point start = origin_ + duration{overrun_.load()};
    if (t <= origin_) {
        return start;
    }
    const double real = static_cast<double>((t - origin_).count()) / scale_;
    // A deadline that lies beyond what the real clock can name is none.
    if (real >= static_cast<double>((time_point::max() - start).count())) {
        return time_point::max();
    }
    return start + duration{static_cast<duration::rep>(real)};
}

bool ScaledClock::land(time_point deadline) {
    const int64_t latest = latest_.load();
    const time_point reached = std::max(at(RealClock().now()), time_point{duration{latest}});
    if (reached < deadline) {
        return false;
    }
    const time_point target = std::max(deadline, time_point{duration{latest}});
    // The offset at which the real clock reads `target` now. The real time
    // is read last, so the landing's own work is not charged either; an
    // offset never moves back, and `latest_` keeps `now()` from running
    // backwards for a thread that read the overshoot meanwhile.
    const double counted = static_cast<double>((target - origin_).count()) / scale_;
    const time_point real = RealClock().now();
    raise(overrun_, (real - origin_).count() - static_cast<int64_t>(counted));
    raise(latest_, target.time_since_epoch().count());
    return true;
}

void ScaledClock::sleep_until(time_point deadline) {
    if (now() >= deadline) {
        return;
    }
    // Another thread's landing moves the real deadline on: sleep again.
    do {
        std::this_thread::sleep_until(to_real(deadline));
    } while (!land(deadline));
}

bool ScaledClock::wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                             time_point deadline, const std::function<bool()>& pred) {
    if (pred()) {
        return true;
    }
    if (now() >= deadline) {
        return false;
    }
    while (true) {
        const time_point real = to_real(deadline);
        Scheduler::get().block(this, &cv, &lock, real);
        if (pred()) {
            return true;
        }
        if (RealClock().now() < real) {
            return false;  // a notice, or another clock: the caller looks again
        }
        if (land(deadline)) {
            return pred();
        }
        // Another thread's landing moved the real deadline on: wait again.
    }
}

VirtualClock::VirtualClock(std::chrono::system_clock::time_point system_epoch)
    : system_epoch_(system_epoch) {}

Clock::time_point VirtualClock::now() const {
    return time_point{duration{now_ns_.load()}};
}

std::chrono::system_clock::time_point VirtualClock::system_now() const {
    return system_epoch_ +
           std::chrono::duration_cast<std::chrono::system_clock::duration>(elapsed());
}

void VirtualClock::advance_to(time_point t) {
    Scheduler::get().advance_to(*this, t);
}

void VirtualClock::advance(duration d) {
    advance_to(now() + d);
}

void VirtualClock::sleep_until(time_point deadline) {
    auto asked = deadline - now();
    if (asked.count() > 0) {
        total_slept_ += asked.count();
    }
    while (now() < deadline) {
        if (Scheduler::get().load()->base() != this) {
            advance_to(deadline);  // a clock nobody installed: nobody else to wait for
            break;
        }
        Scheduler::get().block(this, nullptr, nullptr, deadline);
    }
}

bool VirtualClock::wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                              time_point deadline, const std::function<bool()>& pred) {
    return wait_on_own_time(*this, cv, lock, deadline, pred);
}

void wait(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
          const std::function<bool()>& pred) {
    while (!clock()->wait_until(cv, lock, Clock::time_point::max(), pred)) {
    }
}

ClockParticipant::ClockParticipant() {
    if (detail::t_participation++ == 0) {
        Scheduler::get().join();
    }
}

ClockParticipant::~ClockParticipant() {
    if (--detail::t_participation == 0) {
        Scheduler::get().leave();
    }
}

struct Thread::Done {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
};

void Thread::start(std::move_only_function<void()> body) {
    done_ = std::make_shared<Done>();
    Scheduler::get().join();  // counted before the thread can run
    try {
        thread_ = std::thread([done = done_, body = std::move(body)]() mutable {
            detail::t_participation = 1;
            struct Finish {
                Done& done;
                ~Finish() {
                    {
                        std::lock_guard g(done.mutex);
                        done.done = true;
                    }
                    // The joiner runs again before this thread stops
                    // counting, so time cannot move in between.
                    notify_all(done.cv);
                    detail::t_participation = 0;
                    Scheduler::get().leave();
                }
            } finish{*done};
            body();
        });
    } catch (...) {
        Scheduler::get().leave();
        throw;
    }
}

Thread& Thread::operator=(Thread&& other) noexcept {
    if (this != &other) {
        if (joinable()) {
            join();
        }
        done_ = std::move(other.done_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

Thread::~Thread() {
    if (joinable()) {
        join();
    }
}

void Thread::join() {
    {
        std::unique_lock lock(done_->mutex);
        wait(done_->cv, lock, [this] { return done_->done; });
    }
    thread_.join();
}

void Thread::detach() {
    thread_.detach();
}

std::shared_ptr<Clock> clock() {
    return Scheduler::get().load();
}

std::shared_ptr<Clock> set_clock(std::shared_ptr<Clock> c) {
    return Scheduler::get().install(std::move(c));
}

ScopedVirtualClock::ScopedVirtualClock()
    : clock_(std::make_shared<VirtualClock>()), previous_(set_clock(clock_)) {}

ScopedVirtualClock::~ScopedVirtualClock() {
    set_clock(previous_);
}

}  // namespace common
