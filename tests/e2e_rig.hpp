#pragma once
// The setting of every flow: virtual time, a canned machine with the
// emulated HDMI Tava (which takes the firmware maker's encrypted files), an
// empty USB HID bus, every log record captured, and a folder for firmware
// files.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "emulator/tava.hpp"
#include "platform/sim/canned.hpp"
#include "platform/sim/desktop.hpp"
#include "platform/sim/hid_bus.hpp"
#include "platform/sim/machine.hpp"
#include "platform/window.hpp"
#include "quorv_logger/capture.hpp"
#include "tava/device/test/mod.hpp"
#include "tava_fwmaker/maker.hpp"

namespace e2e {

using Level = quorv_logger::Level;
using Ms = std::chrono::milliseconds;
using namespace std::chrono_literals;

/// The unit's EDID serial and the low 32 bits of its Tava id.
inline constexpr uint32_t kSerial = 0x00C0FFEE;
inline constexpr uint32_t kAltSerial = 0x55667788;

/// An HDMI unit running image 1, its monitor right of a 1920-pixel desktop.
inline emulator::TavaConfig hdmi_unit() {
    emulator::TavaConfig config;
    config.firmware_key = tava_fwmaker::kTestKey;
    config.monitor.desktop = {1920, 0, 3840, 1080};
    return config;
}

/// A plan's record as one line: "start 1 Firmware Update", "final 1 Success:
/// Firmware update success", "final 1 Failure(DeviceError): Update failed".
inline std::string progress_line(const tava::device::test::TestProgress& p) {
    if (!p.is_final) {
        return fmt::format("start {} {}", p.label.number, p.label.name);
    }
    const tava::device::test::TestResult* r = p.state.result();
    if (!r) {
        return fmt::format("final {} {}", p.label.number, p.state.name());
    }
    std::string outcome(r->result.name());
    if (const auto* e = r->result.error()) {
        outcome += fmt::format("({})", e->kind.name());
    }
    return fmt::format("final {} {}: {}", p.label.number, outcome, r->result_details);
}

class Flow : public ::testing::Test {
protected:
    Flow() { platform::sim::laptop_panel(*machine); }

    /// Lets the display listener take up pending subscriptions and deliver
    /// what is due.
    void settle_listener() {
        ASSERT_TRUE(platform::sim::wait_for_message_loops_idle());
        for (int i = 0; i < 5; ++i) {
            clock->advance(50ms);
            ASSERT_TRUE(platform::sim::wait_for_message_loops_idle());
        }
    }

    /// The firmware maker's encrypted HDMI file of `version`.
    std::filesystem::path firmware_file(tava_fwmaker::Version version) {
        auto path = tava_fwmaker::write_firmware_file(machine->folders().root() / "firmware",
                                                      tava_fwmaker::Kind::Hdmi, version);
        EXPECT_TRUE(path) << (path ? "" : path.error().message());
        return path ? *path : std::filesystem::path();
    }

    size_t count_starting(Level level, std::string_view target, std::string_view prefix) const {
        size_t n = 0;
        for (const auto& r : logs.records()) {
            n += r.level == level && r.target == target && r.text.starts_with(prefix);
        }
        return n;
    }

    Ms elapsed() const { return std::chrono::duration_cast<Ms>(clock->elapsed()); }

    common::ScopedVirtualClock clock;
    platform::sim::ScopedMachine machine;
    platform::sim::ScopedHidBus bus;
    quorv_logger::LogCapture logs;
};

}  // namespace e2e
