// Display-event subscriptions against the simulated desktop, on virtual
// time: the test moves the clock in small steps and lets the listener's
// message loop settle after each.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "common/clock.hpp"
#include "listener_rig.hpp"
#include "platform/sim/desktop.hpp"
#include "platform/sim/machine.hpp"
#include "platform/window.hpp"
#include "quorv_logger/capture.hpp"
#include "quorv_monitor/display_enumerator.hpp"

namespace {

using namespace std::chrono_literals;
using quorv_monitor::DisplayEvent;
using quorv_monitor::testing::Ms;

struct Recorder {
    std::mutex mutex;
    std::vector<std::pair<DisplayEvent, Ms>> events;

    void record(DisplayEvent e) {
        auto t = std::chrono::duration_cast<Ms>(common::now().time_since_epoch());
        std::lock_guard g(mutex);
        events.emplace_back(e, t);
    }
    std::vector<std::pair<DisplayEvent, Ms>> take() {
        std::lock_guard g(mutex);
        return std::exchange(events, {});
    }
};

class Listener : public quorv_monitor::testing::ListenerRig {
protected:
    /// A subscription whose events land in a recorder that outlives the
    /// test (the listener thread does).
    std::pair<std::shared_ptr<Recorder>, quorv_monitor::DisplayCallbackHandle> subscribe() {
        auto rec = std::make_shared<Recorder>();
        auto handle =
            quorv_monitor::register_display_callback([rec](DisplayEvent e) { rec->record(e); });
        return {rec, std::move(handle)};
    }
};

TEST_F(Listener, EachSubscriberGetsOneChangeAndOneSettleEventASecondLater) {
    // Listener windows live for the whole process: count only what these two
    // subscriptions add.
    const auto windows_before = platform::sim::window_count();
    auto [a, ha] = subscribe();
    auto [b, hb] = subscribe();
    settle();
    EXPECT_GE(platform::sim::window_count(), 1u);
    EXPECT_LE(platform::sim::window_count() - windows_before, 1u);  // one listener for both

    Ms t0 = now();
    broadcast(platform::kWmDisplaychange);
    run_for(3000ms);
    std::vector<std::pair<DisplayEvent, Ms>> expected{
        {DisplayEvent::MonitorConfigurationChanged, t0},
        {DisplayEvent::DisplayConfigurationLookup, t0 + 1000ms}};
    EXPECT_EQ(a->take(), expected);
    EXPECT_EQ(b->take(), expected);
}

TEST_F(Listener, BurstOfDeviceChangesGivesOneSettleEventAfterTheLast) {
    auto [rec, h] = subscribe();
    settle();
    Ms t0 = now();
    for (int i = 0; i < 3; ++i) {
        broadcast(platform::kWmDevicechange, platform::kDbtDevnodesChanged);
        if (i < 2) {
            run_for(500ms);
        }
    }
    run_for(3000ms);
    std::vector<std::pair<DisplayEvent, Ms>> expected{
        {DisplayEvent::DeviceConfigurationChanged, t0},
        {DisplayEvent::DeviceConfigurationChanged, t0 + 500ms},
        {DisplayEvent::DeviceConfigurationChanged, t0 + 1000ms},
        {DisplayEvent::DisplayConfigurationLookup, t0 + 2000ms}};
    EXPECT_EQ(rec->take(), expected);
}

TEST_F(Listener, PowerTransitionsAndOnlyThose) {
    auto [rec, h] = subscribe();
    settle();
    machine_->suspend();
    ASSERT_TRUE(platform::sim::wait_for_message_loops_idle());
    broadcast(platform::kWmPowerbroadcast, platform::kPbtPowersettingchange);
    machine_->resume();
    ASSERT_TRUE(platform::sim::wait_for_message_loops_idle());
    run_for(2000ms);  // no settle event follows power events
    auto events = rec->take();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].first, DisplayEvent::Sleep);
    EXPECT_EQ(events[1].first, DisplayEvent::Resume);
}

TEST_F(Listener, PluggingAMonitorAnnouncesDeviceAndDisplayChange) {
    auto [rec, h] = subscribe();
    settle();
    Ms t0 = now();
    machine_->plug({});
    ASSERT_TRUE(platform::sim::wait_for_message_loops_idle());
    run_for(1500ms);
    std::vector<std::pair<DisplayEvent, Ms>> expected{
        {DisplayEvent::DeviceConfigurationChanged, t0},
        {DisplayEvent::MonitorConfigurationChanged, t0},
        {DisplayEvent::DisplayConfigurationLookup, t0 + 1000ms}};
    EXPECT_EQ(rec->take(), expected);
}

TEST_F(Listener, DroppedSubscriptionFallsSilentWithin200msAndItsIdIsNotReused) {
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

TEST_F(Listener, SubscriptionChangesAreLogged) {
    quorv_logger::LogCapture logs;
    constexpr std::string_view target = "quorv_monitor::windows::enumerator_thread";
    size_t id = 0;
    {
        auto [rec, h] = subscribe();
        id = h.id();
        settle();
    }
    settle();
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

// Every kind of event ends a display-configuration change's wait.
TEST_F(Listener, AnyEventClearsTheWaitFlag) {
    auto flag = quorv_monitor::display_change_flag();
    settle();
    struct Case {
        platform::UINT message;
        platform::WPARAM wparam;
    };
    for (Case c : {Case{platform::kWmDisplaychange, 0}, Case{platform::kWmDevicechange, 7},
                   Case{platform::kWmPowerbroadcast, platform::kPbtApmsuspend},
                   Case{platform::kWmPowerbroadcast, platform::kPbtApmresumeautomatic}}) {
        SCOPED_TRACE(c.message);
        run_for(1500ms);  // let any settle event pass first
        flag->swap(true);
        broadcast(c.message, c.wparam);
        EXPECT_FALSE(flag->load());
    }
    // The settle event alone clears it too.
    broadcast(platform::kWmDisplaychange);
    flag->swap(true);
    run_for(1000ms);
    EXPECT_FALSE(flag->load());
}

TEST_F(Listener, WaitFlagIsMadeOnceWithItsHalfSecondPause) {
    auto before = clock_->total_slept();
    auto a = quorv_monitor::display_change_flag();
    auto b = quorv_monitor::display_change_flag();
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a->load());
    EXPECT_LE(clock_->total_slept() - before, std::chrono::nanoseconds(500ms));
}

TEST(ListenerClass, AnAlreadyRegisteredClassIsAccepted) {
    common::ScopedVirtualClock clock;
    platform::WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = [](platform::HWND, platform::UINT, platform::WPARAM,
                        platform::LPARAM) -> platform::LRESULT { return 0; };
    wc.lpszClassName = u"QuorvMonitorListener";
    // Another part of the process got there first (or this test binary's
    // listener already runs); either way the listener must still work.
    platform::RegisterClassExW(&wc);
    auto rec = std::make_shared<Recorder>();
    auto h = quorv_monitor::register_display_callback([rec](DisplayEvent e) { rec->record(e); });
    ASSERT_TRUE(platform::sim::wait_for_message_loops_idle());
    for (int i = 0; i < 5; ++i) {
        clock->advance(50ms);
        ASSERT_TRUE(platform::sim::wait_for_message_loops_idle());
    }
    platform::sim::broadcast_message(platform::kWmDisplaychange, 0, 0);
    ASSERT_TRUE(platform::sim::wait_for_message_loops_idle());
    auto events = rec->take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, DisplayEvent::MonitorConfigurationChanged);
}

TEST(DisplayEventForm, DebugTextIsTheVariantName) {
    EXPECT_EQ(common::debug_string(DisplayEvent::DisplayConfigurationLookup),
              "DisplayConfigurationLookup");
    EXPECT_EQ(common::debug_string(DisplayEvent::Resume), "Resume");
}

}  // namespace

#include "../src/windows/enumerator_thread.hpp"

namespace {

// The listener cannot run without its window; each failure is logged and
// leaves no window behind.
TEST(ListenerWindow, CreationFailuresAreLogged) {
    struct Case {
        platform::sim::WindowFaults faults;
        std::string text;
    };
    const Case cases[] = {
        {{true, false, false}, "GetModuleHandleW failed"},
        {{false, true, false}, "System class creation failed: 0"},
        {{false, false, true}, "Message only window creation failed"},
    };
    constexpr std::string_view target = "quorv_monitor::windows::enumerator_thread";
    namespace et = quorv_monitor::windows::enumerator_thread;
    for (const auto& c : cases) {
        quorv_logger::LogCapture logs;
        auto before = platform::sim::window_count();
        platform::sim::set_window_faults(c.faults);
        EXPECT_EQ(et::create_listener_window(), nullptr);
        platform::sim::set_window_faults({});
        EXPECT_TRUE(logs.contains(quorv_logger::Level::Error, target, c.text)) << c.text;
        EXPECT_EQ(platform::sim::window_count(), before);
    }
    // Without faults a second window of the class can be made, the class
    // being registered already.
    auto window = et::create_listener_window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(platform::DestroyWindow(window));
}

}  // namespace
