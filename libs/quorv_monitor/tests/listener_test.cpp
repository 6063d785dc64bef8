// What only the display-event form of the subscriptions does, against the
// simulated desktop on virtual time: the wait flag of display-configuration
// changes, the listener's window class and window, and the events' debug
// text. What both forms do is in listener_forms_test.cpp.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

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
using quorv_monitor::testing::DisplayEventForm;
using quorv_monitor::testing::Recorder;

class Listener : public quorv_monitor::testing::ListenerRig {};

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
    auto rec = std::make_shared<Recorder<DisplayEventForm::Delivery>>();
    auto h = DisplayEventForm::subscribe(rec);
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
