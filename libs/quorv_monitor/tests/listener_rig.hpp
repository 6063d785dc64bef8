#pragma once
// What the listener tests share: virtual time, a fresh machine, steps that
// let the listeners' message loops deliver everything due, and the two
// subscription forms, each recording what its subscribers are handed.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "../src/windows/enumerator_thread.hpp"
#include "common/clock.hpp"
#include "platform/sim/desktop.hpp"
#include "platform/sim/machine.hpp"
#include "platform/window.hpp"
#include "quorv_monitor/display_enumerator.hpp"
#include "quorv_monitor/lib.hpp"

namespace quorv_monitor::testing {

using Ms = std::chrono::milliseconds;
using Names = std::vector<std::string>;

/// The virtual time of the running test's clock, in whole milliseconds.
inline Ms now_ms() {
    return std::chrono::duration_cast<Ms>(common::now().time_since_epoch());
}

/// What the subscribers of one subscription were handed, in order. It
/// outlives the test: the listener thread holds it as long as it holds the
/// callback.
template <class Delivery>
class Recorder {
public:
    void record(Delivery d) {
        std::lock_guard g(mutex_);
        deliveries_.push_back(std::move(d));
    }
    std::vector<Delivery> take() {
        std::lock_guard g(mutex_);
        return std::exchange(deliveries_, {});
    }

private:
    std::mutex mutex_;
    std::vector<Delivery> deliveries_;
};

/// What happens on the desktop that a listener passes on (or not).
enum class Happening { DisplayChange, DeviceChange, Settled, Sleep, Resume };

/// The display-event form: a subscriber is handed the event, recorded with
/// the time it came.
struct DisplayEventForm {
    using Delivery = std::pair<DisplayEvent, Ms>;

    static DisplayCallbackHandle subscribe(std::shared_ptr<Recorder<Delivery>> rec) {
        return register_display_callback([rec](DisplayEvent e) { rec->record({e, now_ms()}); });
    }
    /// Every happening has its event.
    static std::optional<Delivery> delivery(Happening h, Ms at, const Names&) {
        switch (h) {
            case Happening::DisplayChange:
                return Delivery{DisplayEvent::MonitorConfigurationChanged, at};
            case Happening::DeviceChange:
                return Delivery{DisplayEvent::DeviceConfigurationChanged, at};
            case Happening::Settled:
                return Delivery{DisplayEvent::DisplayConfigurationLookup, at};
            case Happening::Sleep:
                return Delivery{DisplayEvent::Sleep, at};
            case Happening::Resume:
                return Delivery{DisplayEvent::Resume, at};
        }
        return std::nullopt;
    }
};

/// What a monitor-list subscriber was handed: when, and the listed
/// monitors' names.
struct ListDelivery {
    Ms at;
    Names monitors;
    bool operator==(const ListDelivery&) const = default;
};

inline void PrintTo(const ListDelivery& d, std::ostream* os) {
    *os << d.at.count() << "ms {";
    for (const auto& name : d.monitors) {
        *os << ' ' << name;
    }
    *os << " }";
}

/// The monitor-list form: a subscriber is handed the monitors present.
struct MonitorListForm {
    using Delivery = ListDelivery;

    // The list is dropped in the callback, on the listener thread, while
    // the test's machine is still installed.
    static DisplayCallbackHandle subscribe(std::shared_ptr<Recorder<Delivery>> rec) {
        return register_monitor_list_callback(
            [rec](std::vector<std::unique_ptr<Monitor>> monitors) {
                Delivery d{now_ms(), {}};
                for (const auto& m : monitors) {
                    d.monitors.push_back(m->display_description());
                }
                rec->record(std::move(d));
            });
    }
    /// Display and device changes and their settling list the monitors;
    /// power transitions hand over nothing.
    static std::optional<Delivery> delivery(Happening h, Ms at, const Names& present) {
        if (h == Happening::Sleep || h == Happening::Resume) {
            return std::nullopt;
        }
        return Delivery{at, present};
    }
};

class ListenerRig : public ::testing::Test {
protected:
    /// A subscription of `Form` whose deliveries land in the recorder.
    template <class Form>
    static std::pair<std::shared_ptr<Recorder<typename Form::Delivery>>, DisplayCallbackHandle>
    subscribe_to() {
        auto rec = std::make_shared<Recorder<typename Form::Delivery>>();
        auto handle = Form::subscribe(rec);
        return {rec, std::move(handle)};
    }

    /// Waits until every listener thread of the process has its window and
    /// waits for messages with nothing due. A thread still starting has no
    /// window yet, so the wait names how many there will be: else another
    /// listener's idle window would let it pass early.
    static void idle() {
        ASSERT_TRUE(platform::sim::wait_for_message_loops_idle(std::chrono::seconds(5),
                                                               listener_windows()));
    }

    /// Moves virtual time by `total` in 50 ms steps, letting the message
    /// loops deliver everything due after each step.
    void run_for(Ms total) {
        for (Ms t{0}; t < total; t += Ms{50}) {
            clock_->advance(Ms{50});
            idle();
        }
    }

    /// Lets the listeners take up pending subscriptions (each reads its
    /// commands after its next message, at least every 200 ms).
    void settle() {
        idle();
        run_for(Ms{250});
    }

    Ms now() const { return std::chrono::duration_cast<Ms>(clock_->elapsed()); }

    void broadcast(platform::UINT message, platform::WPARAM wparam = 0) {
        platform::sim::broadcast_message(message, wparam, 0);
        idle();
    }

    common::ScopedVirtualClock clock_;
    platform::sim::ScopedMachine machine_;

private:
    /// The windows of the listener threads started so far (each makes one
    /// and keeps it), at least one.
    static size_t listener_windows() {
        namespace et = windows::enumerator_thread;
        size_t started = 0;
        for (et::Listener* l : {&et::display_event_listener(), &et::monitor_list_listener()}) {
            std::lock_guard g(l->mutex);
            started += l->sender.has_value() ? 1 : 0;
        }
        return std::max<size_t>(started, 1);
    }
};

}  // namespace quorv_monitor::testing
