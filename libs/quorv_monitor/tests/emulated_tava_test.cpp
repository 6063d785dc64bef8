// The emulated HDMI Tava beside an ordinary monitor: found by its maker,
// identified by its EDID, and reachable over DDC/CI through its control.

#include <gtest/gtest.h>

#include "common/clock.hpp"
#include "emulator/tava.hpp"
#include "platform/sim/canned.hpp"
#include "platform/sim/machine.hpp"
#include "quorv_monitor/lib.hpp"

namespace {

namespace sim = platform::sim;

TEST(EmulatedTava, FoundByItsMakerAndAnswersOverDdc) {
    common::ScopedVirtualClock clock;
    sim::ScopedMachine machine;
    sim::MonitorSetup office;
    office.registry = {
        sim::edid_value(sim::make_edid("GSM", 0x5B08, 1, "LG", 1920, 1080, 509, 286))};
    machine->displays().add_monitor(office);
    emulator::TavaConfig config;
    // The Tava's desktop sits directly right of the first 1920-wide monitor.
    config.monitor.desktop = {1920, 0, 3840, 1080};
    emulator::Tava tava(config);
    // Plugging adds the emulated monitor's outputs and devices to the simulated machine before the
    // enumeration.
    tava.plug(machine.get());

    auto all = quorv_monitor::enum_monitors();
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 2u);
    // The maker filter keeps only the Tava out of the two monitors.
    auto tavas = quorv_monitor::enum_monitors_with_vendor("KVR");
    ASSERT_TRUE(tavas);
    ASSERT_EQ(tavas->size(), 1u);
    auto& monitor = *(*tavas)[0];
    // The index is the monitor's position in the full enumeration, not in the filtered list.
    EXPECT_EQ(monitor.index(), 1u);
    auto presented = tava.edid();
    ASSERT_GE(presented.size(), 128u);
    // Only the first 128 bytes of what the Tava presents make up the monitor's EDID, even when it
    // presents more.
    EXPECT_EQ(monitor.edid(), std::vector<uint8_t>(presented.begin(), presented.begin() + 128));
    auto* control = monitor.ddc_control();
    ASSERT_NE(control, nullptr);
    // Reads VCP feature 0x10 over the DDC/CI control; the test expects the value 50.
    auto brightness = control->get_vcp_feature(0x10);
    ASSERT_TRUE(brightness);
    EXPECT_EQ(brightness->value(), 50);
}

}  // namespace
