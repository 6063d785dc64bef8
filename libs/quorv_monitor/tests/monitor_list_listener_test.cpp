// What only the monitor-list form of the subscriptions does, against the
// simulated desktop on virtual time: a listing that fails, and a listener
// and ids of its own beside the display-event form's. What both forms do is
// in listener_forms_test.cpp.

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
using quorv_monitor::testing::ListDelivery;
using quorv_monitor::testing::Ms;

constexpr std::string_view kTarget = "quorv_monitor::windows::enumerator_thread";

class MonitorListListener : public quorv_monitor::testing::ListenerRig {
protected:
    auto subscribe() { return subscribe_to<quorv_monitor::testing::MonitorListForm>(); }
};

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
            machine_->displays().edit_switches(
                [](auto& s) { s.dxgi_factory_error = platform::kEFail; });
            broadcast(c.message);
        } else {
            broadcast(c.message);
            machine_->displays().edit_switches(
                [](auto& s) { s.dxgi_factory_error = platform::kEFail; });
            run_for(1000ms);  // the settle timer elapses
        }
        EXPECT_EQ(logs.count(quorv_logger::Level::Error, kTarget, error), 1u);
        machine_->displays().edit_switches([](auto& s) { s.dxgi_factory_error = 0; });
        run_for(3000ms);
        std::vector<ListDelivery> expected;
        if (!c.fail_on_change) {
            expected.push_back({t0, {"\\\\.\\DISPLAY1"}});
        }
        EXPECT_EQ(rec->take(), expected);
        EXPECT_EQ(logs.count(quorv_logger::Level::Error, kTarget, error), 1u);
    }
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
    // Settling waits for both listeners' windows before anything is
    // broadcast.
    settle();

    broadcast(platform::kWmDisplaychange);
    run_for(1500ms);
    EXPECT_EQ(rec->take().size(), 2u);
    std::lock_guard g(events->mutex);
    EXPECT_EQ(events->seen, (std::vector{DisplayEvent::MonitorConfigurationChanged,
                                         DisplayEvent::DisplayConfigurationLookup}));
}

}  // namespace
