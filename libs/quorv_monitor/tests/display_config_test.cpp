// Display-configuration snapshots, writing them back with and without the
// wait for the listener, and the extended-desktop switch, on the simulated
// machine and virtual time.

#include <gtest/gtest.h>

#include <chrono>

#include "common/clock.hpp"
#include "platform/display_config.hpp"
#include "platform/sim/canned.hpp"
#include "platform/sim/desktop.hpp"
#include "platform/sim/machine.hpp"
#include "quorv_logger/capture.hpp"
#include "quorv_monitor/display_enumerator.hpp"
#include "quorv_monitor/lib.hpp"
#include "quorv_monitor/windows/ccd.hpp"

namespace {

using namespace std::chrono_literals;
using quorv_logger::Level;
namespace sim = platform::sim;
namespace ccd = quorv_monitor::windows::ccd;
using ccd::QueryType;
using ccd::Topology;

// Tests the display-configuration layer on a simulated machine with a virtual clock: loading
// snapshots per query type, applying them with and without the wait for a display event, switching
// to the extended topology, mapping refusals to errors, and reading and moving a monitor's source
// position. The fixture's members are declared clock first, then machine, so the machine is built
// after the clock and torn down before it. SetUp takes the shared display-change flag and waits
// for the simulated message loops to go idle. enumerate and load turn a failure into a failed
// expectation plus an empty result, so a test keeps running and fails at its own checks.
class DisplayConfig : public ::testing::Test {
protected:
    void SetUp() override {
        flag_ = quorv_monitor::display_change_flag();
        ASSERT_TRUE(sim::wait_for_message_loops_idle());
    }

    std::vector<std::unique_ptr<quorv_monitor::Monitor>> enumerate() {
        auto r = quorv_monitor::enum_monitors();
        EXPECT_TRUE(r.has_value());
        return r ? std::move(*r) : std::vector<std::unique_ptr<quorv_monitor::Monitor>>{};
    }

    ccd::DisplayConfiguration load(QueryType q) {
        auto c = ccd::load_display_configuration(q);
        EXPECT_TRUE(c.has_value()) << (c ? "" : c.error().message());
        return c ? std::move(*c) : ccd::DisplayConfiguration{};
    }

    common::ScopedVirtualClock clock_;
    sim::ScopedMachine machine_;
    std::shared_ptr<quorv_monitor::DisplayChangeFlag> flag_;
};

TEST_F(DisplayConfig, ApplyFlagsMapToSetDisplayConfigFlagsAndTheWait) {
    struct Case {
        uint32_t flags;
        uint32_t sdc;
        bool waits;
    };
    sim::laptop_panel(*machine_);
    // Each case pairs apply flags with the value the simulated machine records for the resulting
    // SetDisplayConfig call, and says whether the call should wait.
    for (Case c : {Case{0x10001, 0x1A0, true}, Case{0x10101, 0x5A0, true}, Case{0, 0xA0, false},
                   Case{0x100, 0x4A0, false}}) {
        SCOPED_TRACE(c.flags);
        auto config = load(QueryType::OnlyActivePaths);
        auto start = clock_->now();
        // Nothing changes, so no display event ends a wait early.
        ASSERT_TRUE(ccd::apply_display_configuration(config, c.flags));
        EXPECT_EQ(machine_->displays().set_config_calls().back(), c.sdc);
        auto elapsed = clock_->now() - start;
        if (c.waits) {
            EXPECT_GE(elapsed, 5s);
        } else {
            EXPECT_EQ(elapsed, 0s);
        }
        // The change flag stays clear because nothing in the layout changed.
        EXPECT_FALSE(flag_->load());
    }
}

TEST_F(DisplayConfig, ExtendTopologyFlags) {
    struct Case {
        uint32_t flags;
        uint32_t sdc;
        bool waits;
    };
    sim::laptop_panel(*machine_);
    // Same pattern for apply_extend_topology, which applies no snapshot of its own. Each flag
    // value maps to its own recorded SetDisplayConfig value and wait.
    for (Case c :
         {Case{0x100, 0x84, false}, Case{0x10101, 0x184, true}, Case{0x10001, 0x184, true}}) {
        SCOPED_TRACE(c.flags);
        auto start = clock_->now();
        ccd::apply_extend_topology(c.flags);
        EXPECT_EQ(machine_->displays().set_config_calls().back(), c.sdc);
        EXPECT_EQ(clock_->now() - start >= 5s, c.waits);
        EXPECT_FALSE(flag_->load());
    }
}

TEST_F(DisplayConfig, ExtendingAClonedDesktopEndsTheWaitWithTheDisplayEvent) {
    sim::cloned_desktop(*machine_);
    auto before = load(QueryType::DatabaseCurrent);
    EXPECT_TRUE(before.is_cloned());
    EXPECT_EQ(before.topology, Topology::Clone);
    auto start = clock_->now();
    // These flags wait in the cases above, yet the call returns within 5s here because the
    // topology change raises the display event that ends the wait.
    ccd::apply_extend_topology(0x10101);
    EXPECT_LT(clock_->now() - start, 5s);
    auto after = load(QueryType::DatabaseCurrent);
    EXPECT_FALSE(after.is_cloned());
    EXPECT_EQ(after.topology, Topology::Extend);
    // The extended desktop exposes both outputs, where the cloned one reported is_cloned.
    EXPECT_EQ(after.dxgi_outputs.size(), 2u);
}

TEST_F(DisplayConfig, RefusalsMapToErrors) {
    struct Case {
        platform::LONG result;
        std::string debug;
        std::string text;
    };
    sim::laptop_panel(*machine_);
    auto config = load(QueryType::OnlyActivePaths);
    for (const Case& c :
         {Case{87, "InvalidParameter", "Invalid parameter"},
          Case{50, "NotSupported", "Not Supported"}, Case{5, "AccessDenied", "Access Denied"},
          Case{1610, "BadConfiguration", "Bad Configuration"},
          Case{31, "Unknown(31)", "Unknown error: 31"}}) {
        // The switch makes every following simulated SetDisplayConfig call return this code. Each
        // case sets its own code over the previous one, and 31, which has no name, prints as
        // Unknown(31).
        machine_->displays().edit_switches([&](auto& s) { s.set_config_error = c.result; });
        auto r = ccd::apply_display_configuration(config, 0);
        ASSERT_FALSE(r);
        EXPECT_EQ(common::debug_string(r.error()), c.debug);
        EXPECT_EQ(r.error().message(), c.text);
        // Wrapping into the enumeration error keeps the inner message behind the "Apply config
        // error: " prefix.
        auto wrapped = quorv_monitor::DisplayEnumError::apply_config_error(r.error());
        EXPECT_EQ(wrapped.message(), "Apply config error: " + c.text);
    }
}

TEST_F(DisplayConfig, TopologyIdsAndClonedDesktops) {
    // Ids 1, 2, 4 and 8 name topologies, and every other id shown, including 0, maps to Unknown.
    const std::pair<uint32_t, Topology> ids[] = {{1, Topology::Internal}, {2, Topology::Clone},
                                                 {3, Topology::Unknown},  {4, Topology::Extend},
                                                 {8, Topology::External}, {0, Topology::Unknown},
                                                 {9, Topology::Unknown}};
    for (auto [id, t] : ids) {
        EXPECT_EQ(ccd::topology_from_id(id), t) << id;
    }
    struct Case {
        const char* name;
        std::vector<platform::HMONITOR> (*build)(sim::Machine&);
        QueryType query;
        Topology topology;
        bool cloned;
    };
    const Case cases[] = {
        {"clone, current", sim::cloned_desktop, QueryType::DatabaseCurrent, Topology::Clone, true},
        {"clone, active paths", sim::cloned_desktop, QueryType::OnlyActivePaths, Topology::Unknown,
         false},
        {"laptop", sim::laptop_panel, QueryType::DatabaseCurrent, Topology::Internal, false},
        {"two monitors", sim::two_monitors_negative_x, QueryType::DatabaseCurrent, Topology::Extend,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::ScopedMachine m;
        c.build(*m);
        auto config = load(c.query);
        EXPECT_EQ(config.topology, c.topology);
        EXPECT_EQ(config.is_cloned(), c.cloned);
    }
}

TEST_F(DisplayConfig, LoadFailuresNameTheResult) {
    sim::laptop_panel(*machine_);
    // QueryType::None is refused without touching the simulated machine.
    EXPECT_EQ(ccd::load_display_configuration(QueryType::None).error().message(),
              "Query type cannot be None.");
    machine_->displays().edit_switches([](auto& s) { s.config_sizes_error = 31; });
    EXPECT_EQ(ccd::load_display_configuration(QueryType::AllPaths).error().message(),
              "Failed to load display configuration: 31");
    // Each switch is cleared before the next is set, so every message comes from exactly one
    // failing step.
    machine_->displays().edit_switches([](auto& s) { s.config_sizes_error = 0; });
    machine_->displays().edit_switches([](auto& s) { s.query_config_error = 87; });
    EXPECT_EQ(ccd::load_display_configuration(QueryType::AllPaths).error().message(),
              "Failed to load display configuration: 87");
    machine_->displays().edit_switches([](auto& s) { s.query_config_error = 0; });
    machine_->displays().edit_switches([](auto& s) { s.dxgi_factory_error = platform::kEFail; });
    EXPECT_EQ(ccd::load_display_configuration(QueryType::AllPaths).error().message(),
              "Error creating DXGI factory to enumerate adapters: -2147467259");
}

TEST_F(DisplayConfig, FindMonitorAndItsSourceMode) {
    sim::two_monitors_negative_x(*machine_);
    auto monitors = enumerate();
    auto config = load(QueryType::OnlyActivePaths);
    // Index 1 is the second monitor of the two-monitor layout, the one placed at x = -1920.
    auto info = config.find_monitor(*monitors[1]);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->monitor, monitors[1].get());
    EXPECT_EQ(common::debug_string(*info),
              "MonitorConfigurationInfo { name: \"\\\\\\\\.\\\\DISPLAY2\", target_size: [1920, "
              "1080], source_width: 1920, source_height: 1080, source_position_x: -1920, "
              "source_position_y: 0 }");
    info->set_source_size(1280, 720);
    EXPECT_TRUE(config.set_source_mode(*info));
    // set_source_mode writes through the path's mode index into the snapshot's mode list.
    EXPECT_EQ(config.modes[info->path.sourceInfo.modeInfoIdx].sourceMode.width, 1280u);
    // An index this snapshot does not hold writes nothing.
    auto stray = *info;
    // modes.size() is one past the last valid index.
    stray.path.sourceInfo.modeInfoIdx = static_cast<uint32_t>(config.modes.size());
    auto modes = config.modes.size();
    EXPECT_FALSE(config.set_source_mode(stray));
    EXPECT_EQ(config.modes.size(), modes);
}

TEST_F(DisplayConfig, UndecodableNamesMatchNothing) {
    sim::MonitorSetup s;
    s.wide_gdi_name = u"\\\\.\\DISPLAY1";
    s.wide_gdi_name.push_back(char16_t{0xD800});  // a lone surrogate
    machine_->displays().add_monitor(s);
    auto monitors = enumerate();
    ASSERT_EQ(monitors.size(), 1u);
    auto config = load(QueryType::OnlyActivePaths);
    EXPECT_FALSE(config.find_monitor(*monitors[0]));
    quorv_logger::LogCapture logs;
    auto calls = machine_->displays().set_config_calls().size();
    // The undecodable name never matches, so moving the monitor succeeds without any
    // SetDisplayConfig call and only logs the warning.
    EXPECT_TRUE(monitors[0]->set_source_position(10, 10));
    EXPECT_EQ(machine_->displays().set_config_calls().size(), calls);
    EXPECT_TRUE(logs.contains(Level::Warn, "quorv_monitor::windows",
                              "Unable to find monitor in config, position remains unchanged"));
}

TEST_F(DisplayConfig, SourcePositionIsReadAndMovedThroughTheConfiguration) {
    auto hs = sim::two_monitors_negative_x(*machine_);
    auto monitors = enumerate();
    auto pos = monitors[1]->source_position();
    ASSERT_TRUE(pos);
    EXPECT_EQ(*pos, (std::pair<int32_t, int32_t>{-1920, 0}));
    auto start = clock_->now();
    ASSERT_TRUE(monitors[1]->set_source_position(2560, 0));
    EXPECT_LT(clock_->now() - start, 5s);  // the display event ended the wait
    // This is the same recorded value as the 0x10001 case of the flag-mapping test, and the move
    // ended within 5s because the display event arrived.
    EXPECT_EQ(machine_->displays().set_config_calls().back(), 0x1A0u);
    EXPECT_EQ(machine_->displays().monitor(hs[1])->desktop, (platform::RECT{2560, 0, 4480, 1080}));
    EXPECT_EQ(*monitors[1]->source_position(), (std::pair<int32_t, int32_t>{2560, 0}));
    // The object is a snapshot: its desktop rectangle stays.
    EXPECT_EQ(monitors[1]->desktop_rect(), (platform::RECT{-1920, 0, 0, 1080}));

    // A refused apply surfaces as ApplyConfigError. A failed query on the read path surfaces as
    // GenericError, carrying the load message.
    machine_->displays().edit_switches([](auto& s) { s.set_config_error = 1610; });
    auto refused = monitors[1]->set_source_position(0, 1440);
    ASSERT_FALSE(refused);
    EXPECT_EQ(common::debug_string(refused.error()), "ApplyConfigError(BadConfiguration)");
    machine_->displays().edit_switches([](auto& s) { s.query_config_error = 31; });
    EXPECT_EQ(common::debug_string(monitors[1]->source_position().error()),
              "GenericError(\"Failed to load display configuration: 31\")");
}

TEST_F(DisplayConfig, AMonitorGoneFromTheConfigurationIsAWarningNotAnError) {
    auto hs = sim::two_monitors_negative_x(*machine_);
    auto monitors = enumerate();
    // After the unplug the stored handle is stale. Position reads and moves degrade to warnings,
    // and only is_connected reports the loss.
    machine_->displays().unplug(hs[1]);
    quorv_logger::LogCapture logs;
    EXPECT_EQ(*monitors[1]->source_position(), (std::pair<int32_t, int32_t>{0, 0}));
    EXPECT_TRUE(monitors[1]->set_source_position(5, 5));
    EXPECT_FALSE(monitors[1]->is_connected());
    EXPECT_TRUE(logs.contains(Level::Warn, "quorv_monitor::windows",
                              "Unable to find monitor in config, returning 0,0"));
}

}  // namespace
