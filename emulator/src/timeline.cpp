/*
 * Runs scheduled callbacks by swapping in a clock wrapper for the process-wide clock. The wrapper
 * passes time through to the clock it replaced, and after every sleep or timed wait it runs each
 * event that is due, earliest first. schedule_at installs the wrapper on first use while holding
 * install_mutex(). run_due takes the wrapper out again once no events remain and it is still the
 * installed clock. Callers who don't sleep can drive events with run_due_events and count them
 * with pending_events.
 */
#include "emulator/timeline.hpp"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace emulator {

namespace {

std::mutex& install_mutex() {
    static std::mutex m;
    return m;
}

/// The process clock while events are pending: the clock it replaced, plus
/// the events, run after every sleep and timed wait.
class EventClock final : public common::Clock {
public:
    explicit EventClock(std::shared_ptr<common::Clock> inner) : inner_(std::move(inner)) {}

    time_point now() const override { return inner_->now(); }
    std::chrono::system_clock::time_point system_now() const override {
        return inner_->system_now();
    }
    const common::Clock* base() const override { return inner_->base(); }
    // Events run only after the inner sleep returns, so an event due mid-sleep waits until the
    // deadline.
    void sleep_until(time_point deadline) override {
        inner_->sleep_until(deadline);
        run_due();
    }
    bool wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                    time_point deadline, const std::function<bool()>& pred) override {
        // After the inner wait, due events run with the caller's lock released, and pred is
        // evaluated again because the events may have changed what it tests.
        bool result = inner_->wait_until(cv, lock, deadline, pred);
        if (has_due()) {
            lock.unlock();
            run_due();
            lock.lock();
            result = pred();
        }
        return result;
    }

    // Called with install_mutex() held.
    void add(time_point at, std::function<void()> action) {
        std::lock_guard g(mutex_);
        events_.push_back({at, std::move(action)});
    }
    size_t pending() const {
        std::lock_guard g(mutex_);
        return events_.size();
    }

    void run_due() {
        // Per thread: an event that sleeps or waits does not start running further events inside
        // itself.
        thread_local bool running = false;
        if (running) {
            return;  // an event's own clock use does not run further events
        }
        running = true;
        // Each action runs without mutex_, so an action may schedule more events. Those run in
        // this same loop if they are already due.
        while (auto action = take_due()) {
            (*action)();
        }
        running = false;
        // Both locks are held so that schedule_at cannot add an event to a wrapper that is being
        // removed. The wrapper restores the inner clock only if it is still the installed clock.
        std::lock_guard install(install_mutex());
        std::lock_guard g(mutex_);
        if (events_.empty() && common::clock().get() == this) {
            common::set_clock(inner_);
        }
    }

private:
    struct Event {
        time_point at;
        std::function<void()> action;
    };

    bool has_due() const {
        std::lock_guard g(mutex_);
        auto t = inner_->now();
        return std::any_of(events_.begin(), events_.end(),
                           [&](const Event& e) { return e.at <= t; });
    }

    std::optional<std::function<void()>> take_due() {
        std::lock_guard g(mutex_);
        auto t = inner_->now();
        // Earliest event first. Events with equal times run in the order they were added.
        auto it = std::min_element(events_.begin(), events_.end(),
                                   [](const Event& a, const Event& b) { return a.at < b.at; });
        if (it == events_.end() || it->at > t) {
            return std::nullopt;
        }
        auto action = std::move(it->action);
        events_.erase(it);
        return action;
    }

    std::shared_ptr<common::Clock> inner_;
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

}  // namespace

void schedule_at(common::Clock::time_point at, std::function<void()> action) {
    std::lock_guard install(install_mutex());
    auto current = common::clock();
    // The wrapper is detected by its type, so nested calls reuse one wrapper rather than stacking
    // them.
    auto events = std::dynamic_pointer_cast<EventClock>(current);
    if (!events) {
        events = std::make_shared<EventClock>(current);
        common::set_clock(events);
    }
    events->add(at, std::move(action));
}

void run_due_events() {
    if (auto events = std::dynamic_pointer_cast<EventClock>(common::clock())) {
        events->run_due();
    }
}

size_t pending_events() {
    auto events = std::dynamic_pointer_cast<EventClock>(common::clock());
    return events ? events->pending() : 0;
}

}  // namespace emulator
