// Monitor-list subscriptions against the simulated desktop, on virtual
// time: each display or device change, and the settle timer after them,
// hands every subscriber a fresh listing of the monitors.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/clock.hpp"
#include "listener_rig.hpp"
#include "platform/dxgi.hpp"
#include "platform/sim/canned.hpp"
#include "platform/sim/desktop.hpp"
#include "platform/sim/machine.hpp"
#include "platform/window.hpp"
#include "quorv_logger/capture.hpp"
#include "quorv_monitor/display_enumerator.hpp"

namespace {

using namespace std::chrono_literals;
using quorv_monitor::testing::Ms;
using Names = std::vector<std::string>;

constexpr std::string_view kTarget = "quorv_monitor::windows::enumerator_thread";

/// What a subscriber was handed: when, and the listed monitors' names.
struct Delivery {
    Ms at;
    Names monitors;
    bool operator==(const Delivery&) const = default;
};

void PrintTo(const Delivery& d, std::ostream* os) {
    *os << d.at.count() << "ms {";
    for (const auto& name : d.monitors) {
        *os << ' ' << name;
    }
    *os << " }";
}

struct Recorder {
    std::mutex mutex;
    std::vector<Delivery> deliveries;

    // The list is dropped here, on the listener thread, while the test's
    // machine is still installed.
    void record(std::vector<std::unique_ptr<quorv_monitor::Monitor>> monitors) {
        Delivery d{std::chrono::duration_cast<Ms>(common::now().time_since_epoch()), {}};
        for (const auto& m : monitors) {
            d.monitors.push_back(m->display_description());
        }
        std::lock_guard g(mutex);
        deliveries.push_back(std::move(d));
    }
    std::vector<Delivery> take() {
        std::lock_guard g(mutex);
        return std::exchange(deliveries, {});
    }
};

class MonitorListListener : public quorv_monitor::testing::ListenerRig {
protected:
    /// A subscription whose lists land in a recorder that outlives the test
    /// (the listener thread does).
    std::pair<std::shared_ptr<Recorder>, quorv_monitor::DisplayCallbackHandle> subscribe() {
        auto rec = std::make_shared<Recorder>();
        auto handle = quorv_monitor::register_monitor_list_callback(
            [rec](std::vector<std::unique_ptr<quorv_monitor::Monitor>> monitors) {
                rec->record(std::move(monitors));
            });
        return {rec, std::move(handle)};
    }
};

const Names kTwo{"\\\\.\\DISPLAY1", "\\\\.\\DISPLAY2"};

TEST_F(MonitorListListener, EachSubscriberGetsTheListOnADisplayChangeAndASecondLater) {
    platform::sim::two_monitors_negative_x(*machine_);
    auto [a, ha] = subscribe();
    auto [b, hb] = subscribe();
    settle();
    Ms t0 = now();
    broadcast(platform::kWmDisplaychange);
    run_for(3000ms);
    std::vector<Delivery> expected{{t0, kTwo}, {t0 + 1000ms, kTwo}};
    EXPECT_EQ(a->take(), expected);
    EXPECT_EQ(b->take(), expected);
}

// Each delivery lists the monitors afresh: a monitor that appears between
// two device changes is in the second list and in the settled one.
TEST_F(MonitorListListener, DeviceChangesListTheMonitorsPresentAtEachChange) {
    platform::sim::laptop_panel(*machine_);
    auto [rec, h] = subscribe();
    settle();
    Ms t0 = now();
    broadcast(platform::kWmDevicechange, platform::kDbtDevnodesChanged);
    run_for(500ms);
    machine_->add_monitor({});  // no notification of its own
    broadcast(platform::kWmDevicechange, platform::kDbtDevnodesChanged);
    run_for(3000ms);
    Names one{"\\\\.\\DISPLAY1"};
    std::vector<Delivery> expected{{t0, one}, {t0 + 500ms, kTwo}, {t0 + 1500ms, kTwo}};
    EXPECT_EQ(rec->take(), expected);
}

TEST_F(MonitorListListener, PluggingAMonitorListsItOnBothChangesAndWhenSettled) {
    platform::sim::laptop_panel(*machine_);
    auto [rec, h] = subscribe();
    settle();
    Ms t0 = now();
    machine_->plug({});
    ASSERT_TRUE(platform::sim::wait_for_message_loops_idle());
    run_for(3000ms);
    std::vector<Delivery> expected{{t0, kTwo}, {t0, kTwo}, {t0 + 1000ms, kTwo}};
    EXPECT_EQ(rec->take(), expected);
}

// A listing that fails is logged and hands nothing over. After a change it
// starts no settle timer; when the settle timer's own listing fails the
// timer is still stopped. Either way nothing follows once the fault is gone.
TEST_F(MonitorListListener, AFailedListingIsLoggedAndDeliversNothing) {
    platform::sim::laptop_panel(*machine_);
    auto [rec, h] = subscribe();
    settle();
    struct Case {
        const char* name;
        platform::UINT message;
        bool fail_on_change;  // else the settle timer's listing fails
    };
    const Case cases[] = {
        {"display change", platform::kWmDisplaychange, true},
        {"device change", platform::kWmDevicechange, true},
        {"settle after a display change", platform::kWmDisplaychange, false},
        {"settle after a device change", platform::kWmDevicechange, false},
    };
    const std::string error =
        "Failed to list monitors: Error creating DXGI factory to enumerate adapters: -2147467259";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quorv_logger::LogCapture logs;
        Ms t0 = now();
        if (c.fail_on_change) {
            machine_->dxgi_factory_error = platform::kEFail;
            broadcast(c.message);
        } else {
            broadcast(c.message);
            machine_->dxgi_factory_error = platform::kEFail;
            run_for(1000ms);  // the settle timer elapses
        }
        EXPECT_EQ(logs.count(quorv_logger::Level::Error, kTarget, error), 1u);
        machine_->dxgi_factory_error = 0;
        run_for(3000ms);
        std::vector<Delivery> expected;
        if (!c.fail_on_change) {
            expected.push_back({t0, {"\\\\.\\DISPLAY1"}});
        }
        EXPECT_EQ(rec->take(), expected);
        EXPECT_EQ(logs.count(quorv_logger::Level::Error, kTarget, error), 1u);
    }
}

TEST_F(MonitorListListener, PowerTransitionsAreIgnored) {
    platform::sim::laptop_panel(*machine_);
    auto [rec, h] = subscribe();
    settle();
    machine_->suspend();
    ASSERT_TRUE(platform::sim::wait_for_message_loops_idle());
    broadcast(platform::kWmPowerbroadcast, platform::kPbtPowersettingchange);
    machine_->resume();
    ASSERT_TRUE(platform::sim::wait_for_message_loops_idle());
    run_for(2000ms);  // nor does a settle listing follow
    EXPECT_TRUE(rec->take().empty());
}

TEST_F(MonitorListListener, DroppedSubscriptionFallsSilentWithin200msAndItsIdIsNotReused) {
    platform::sim::laptop_panel(*machine_);
    auto [kept, hk] = subscribe();
    size_t dropped_id = 0;
    std::shared_ptr<Recorder> dropped;
    {
        auto [rec, h] = subscribe();
        dropped = rec;
        dropped_id = h.id();
        settle();
    }
    run_for(200ms);
    broadcast(platform::kWmDisplaychange);
    run_for(1500ms);
    EXPECT_TRUE(dropped->take().empty());
    EXPECT_EQ(kept->take().size(), 2u);
    auto [next, hn] = subscribe();
    EXPECT_GT(hn.id(), dropped_id);
    EXPECT_GT(hn.id(), hk.id());
}

// A monitor-list subscription has a listener and ids of its own: dropping
// a handle of one kind ends no subscription of the other kind with the same
// id, and display-event subscribers go on receiving events.
TEST_F(MonitorListListener, RunsBesideTheDisplayEventListener) {
    using quorv_monitor::DisplayEvent;
    using quorv_monitor::register_display_callback;
    platform::sim::laptop_panel(*machine_);
    struct Events {
        std::mutex mutex;
        std::vector<DisplayEvent> seen;
    };
    auto events = std::make_shared<Events>();
    auto ignore = [](DisplayEvent) {};

    // Line the two registries up so that their next ids are equal (other
    // tests of this process may have subscribed before).
    size_t list_id = subscribe().second.id();
    size_t event_id = register_display_callback(ignore).id();
    for (; list_id < event_id; ++list_id) {
        subscribe();
    }
    for (; event_id < list_id; ++event_id) {
        register_display_callback(ignore);
    }
    auto eh = register_display_callback([events](DisplayEvent e) {
        std::lock_guard g(events->mutex);
        events->seen.push_back(e);
    });
    ASSERT_EQ(subscribe().second.id(), eh.id());  // dropped at once
    auto [rec, h] = subscribe();
    ASSERT_EQ(register_display_callback(ignore).id(), h.id());  // dropped at once
    // Both listeners' windows exist before anything is broadcast.
    ASSERT_TRUE(platform::sim::wait_for_message_loops_idle(std::chrono::seconds(5), 2));
    settle();

    broadcast(platform::kWmDisplaychange);
    run_for(1500ms);
    EXPECT_EQ(rec->take().size(), 2u);
    std::lock_guard g(events->mutex);
    EXPECT_EQ(events->seen, (std::vector{DisplayEvent::MonitorConfigurationChanged,
                                         DisplayEvent::DisplayConfigurationLookup}));
}

}  // namespace
