#include "common/clock.hpp"

#include <algorithm>
#include <thread>

namespace common {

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
    return cv.wait_until(lock, deadline, pred);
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
    int64_t target = t.time_since_epoch().count();
    int64_t cur = now_ns_.load();
    while (cur < target && !now_ns_.compare_exchange_weak(cur, target)) {
    }
    wake_due();
}

void VirtualClock::advance(duration d) {
    advance_to(now() + d);
}

void VirtualClock::sleep_until(time_point deadline) {
    auto asked = deadline - now();
    if (asked.count() > 0) {
        total_slept_ += asked.count();
    }
    advance_to(deadline);
    std::this_thread::yield();
}

void VirtualClock::wake_due() {
    std::lock_guard g(waiters_mutex_);
    auto t = now();
    for (Waiter* w : waiters_) {
        if (w->deadline <= t) {
            w->cv->notify_all();
        }
    }
}

bool VirtualClock::wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                              time_point deadline, const std::function<bool()>& pred) {
    Waiter self{deadline, &cv};
    {
        std::lock_guard g(waiters_mutex_);
        waiters_.push_back(&self);
    }
    bool result = false;
    while (true) {
        if (pred()) {
            result = true;
            break;
        }
        if (now() >= deadline) {
            result = pred();
            break;
        }
        auto before = now();
        if (cv.wait_for(lock, idle_timeout_.load()) == std::cv_status::timeout && now() == before &&
            !pred()) {
            // Nothing happened for a while: this wait is what holds time up.
            lock.unlock();
            advance_to(deadline);
            lock.lock();
        }
    }
    {
        std::lock_guard g(waiters_mutex_);
        waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &self));
    }
    return result;
}

namespace {
std::atomic<std::shared_ptr<Clock>>& clock_slot() {
    static std::atomic<std::shared_ptr<Clock>> slot{std::make_shared<RealClock>()};
    return slot;
}
}  // namespace

std::shared_ptr<Clock> clock() {
    return clock_slot().load();
}

std::shared_ptr<Clock> set_clock(std::shared_ptr<Clock> c) {
    return clock_slot().exchange(std::move(c));
}

ScopedVirtualClock::ScopedVirtualClock()
    : clock_(std::make_shared<VirtualClock>()), previous_(set_clock(clock_)) {}

ScopedVirtualClock::~ScopedVirtualClock() {
    set_clock(previous_);
}

}  // namespace common
