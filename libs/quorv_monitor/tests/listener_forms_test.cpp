// What both subscription forms (display events and monitor lists) do
// alike, against the simulated desktop on virtual time: each runs one
// listener for all its subscribers, passes on display and device changes at
// once and again a second after the last, treats power transitions in its
// own way, and lets a dropped subscription fall silent. Each form's own
// cases are in listener_test.cpp and monitor_list_listener_test.cpp.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "listener_rig.hpp"
#include "platform/sim/canned.hpp"
#include "platform/sim/desktop.hpp"
#include "platform/sim/machine.hpp"
#include "platform/window.hpp"
#include "quorv_logger/capture.hpp"

namespace {

using namespace std::chrono_literals;
using quorv_monitor::testing::DisplayEventForm;
using quorv_monitor::testing::Happening;
using quorv_monitor::testing::MonitorListForm;
using quorv_monitor::testing::Ms;
using quorv_monitor::testing::Names;

const Names kOne{"\\\\.\\DISPLAY1"};
const Names kTwo{"\\\\.\\DISPLAY1", "\\\\.\\DISPLAY2"};

/// What happened when, and which monitors were present then.
struct Step {
    Happening what;
    Ms at;
    Names present;
};

template <class Form>
class ListenerForms : public quorv_monitor::testing::ListenerRig {
protected:
    using Delivery = typename Form::Delivery;

    auto subscribe() { return subscribe_to<Form>(); }

    /// What a subscriber of this form is handed for `steps`, in order.
    static std::vector<Delivery> expected(const std::vector<Step>& steps) {
        std::vector<Delivery> out;
        for (const auto& s : steps) {
            if (auto d = Form::delivery(s.what, s.at, s.present)) {
                out.push_back(std::move(*d));
            }
        }
        return out;
    }
};

struct FormName {
    template <class Form>
    static std::string GetName(int) {
        return std::is_same_v<Form, DisplayEventForm> ? "DisplayEvents" : "MonitorLists";
    }
};

using Forms = ::testing::Types<DisplayEventForm, MonitorListForm>;
TYPED_TEST_SUITE(ListenerForms, Forms, FormName);

TYPED_TEST(ListenerForms, EachSubscriberGetsTheChangeAndTheSettledOneASecondLater) {
    platform::sim::two_monitors_negative_x(*this->machine_);
    // Listener windows live for the whole process: count only what these two
    // subscriptions add.
    const auto windows_before = platform::sim::window_count();
    auto [a, ha] = this->subscribe();
    auto [b, hb] = this->subscribe();
    this->settle();
    EXPECT_LE(platform::sim::window_count() - windows_before, 1u);  // one listener for both

    Ms t0 = this->now();
    this->broadcast(platform::kWmDisplaychange);
    this->run_for(3000ms);
    const auto expected = this->expected(
        {{Happening::DisplayChange, t0, kTwo}, {Happening::Settled, t0 + 1000ms, kTwo}});
    EXPECT_EQ(a->take(), expected);
    EXPECT_EQ(b->take(), expected);
}

// A burst of device changes is passed on change by change, with the monitors
// present at each (one appears after the first without a notification of
// its own), and settles once, a second after the last.
TYPED_TEST(ListenerForms, BurstOfDeviceChangesSettlesOnceASecondAfterTheLast) {
    platform::sim::laptop_panel(*this->machine_);
    auto [rec, h] = this->subscribe();
    this->settle();
    Ms t0 = this->now();
    this->broadcast(platform::kWmDevicechange, platform::kDbtDevnodesChanged);
    this->run_for(500ms);
    this->machine_->displays().add_monitor({});
    this->broadcast(platform::kWmDevicechange, platform::kDbtDevnodesChanged);
    this->run_for(500ms);
    this->broadcast(platform::kWmDevicechange, platform::kDbtDevnodesChanged);
    this->run_for(3000ms);
    EXPECT_EQ(rec->take(), this->expected({{Happening::DeviceChange, t0, kOne},
                                           {Happening::DeviceChange, t0 + 500ms, kTwo},
                                           {Happening::DeviceChange, t0 + 1000ms, kTwo},
                                           {Happening::Settled, t0 + 2000ms, kTwo}}));
}

TYPED_TEST(ListenerForms, PluggingAMonitorPassesOnTheDeviceAndTheDisplayChange) {
    platform::sim::laptop_panel(*this->machine_);
    auto [rec, h] = this->subscribe();
    this->settle();
    Ms t0 = this->now();
    this->machine_->displays().plug({});
    this->idle();
    this->run_for(3000ms);
    EXPECT_EQ(rec->take(), this->expected({{Happening::DeviceChange, t0, kTwo},
                                           {Happening::DisplayChange, t0, kTwo},
                                           {Happening::Settled, t0 + 1000ms, kTwo}}));
}

// Sleep and resume are passed on as what they are, or not at all; other
// power notifications never, and no settled delivery follows them.
TYPED_TEST(ListenerForms, PowerTransitionsAndOnlyThose) {
    platform::sim::laptop_panel(*this->machine_);
    auto [rec, h] = this->subscribe();
    this->settle();
    Ms t0 = this->now();
    this->machine_->power().suspend();
    this->idle();
    this->broadcast(platform::kWmPowerbroadcast, platform::kPbtPowersettingchange);
    this->machine_->power().resume();
    this->idle();
    this->run_for(2000ms);
    EXPECT_EQ(rec->take(),
              this->expected({{Happening::Sleep, t0, kOne}, {Happening::Resume, t0, kOne}}));
}

TYPED_TEST(ListenerForms, DroppedSubscriptionFallsSilentWithin200msAndItsIdIsNotReused) {
    platform::sim::laptop_panel(*this->machine_);
    auto [kept, hk] = this->subscribe();
    size_t dropped_id = 0;
    decltype(kept) dropped;
    {
        auto [rec, h] = this->subscribe();
        dropped = rec;
        dropped_id = h.id();
        this->settle();
    }
    this->run_for(200ms);
    Ms t0 = this->now();
    this->broadcast(platform::kWmDisplaychange);
    this->run_for(1500ms);
    EXPECT_TRUE(dropped->take().empty());
    EXPECT_EQ(kept->take(), this->expected({{Happening::DisplayChange, t0, kOne},
                                            {Happening::Settled, t0 + 1000ms, kOne}}));
    auto [next, hn] = this->subscribe();
    EXPECT_GT(hn.id(), dropped_id);
    EXPECT_GT(hn.id(), hk.id());
}

TYPED_TEST(ListenerForms, SubscriptionChangesAreLogged) {
    quorv_logger::LogCapture logs;
    constexpr std::string_view target = "quorv_monitor::windows::enumerator_thread";
    size_t id = 0;
    {
        auto [rec, h] = this->subscribe();
        id = h.id();
        this->settle();
    }
    this->settle();
    using quorv_logger::Level;
    EXPECT_TRUE(logs.contains(Level::Trace, target, "Adding display enum callback"));
    EXPECT_TRUE(
        logs.contains(Level::Trace, target, fmt::format("Hooking event callback with ID {}", id)));
    EXPECT_TRUE(logs.contains(Level::Info, target,
                              fmt::format("Removing display enumerator callback {}", id)));
    EXPECT_TRUE(logs.contains(Level::Trace, target,
                              "Display enum thread processing message Discriminant(1)"));
    EXPECT_TRUE(logs.contains(Level::Trace, target,
                              "Display enum thread processing message Discriminant(2)"));
}

}  // namespace
