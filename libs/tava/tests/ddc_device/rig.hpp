#pragma once
// A simulated machine with an ordinary monitor and the emulated HDMI Tava,
// on virtual time, with every log record captured; plus small helpers to
// build Tava monitors, firmware files and views of the unit's VCP trace.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "emulator/tava.hpp"
#include "platform/sim/canned.hpp"
#include "platform/sim/desktop.hpp"
#include "platform/sim/machine.hpp"
#include "quorv_logger/capture.hpp"
#include "tava/device/candidate.hpp"

namespace tava::testing {

using Level = quorv_logger::Level;
using Ms = std::chrono::milliseconds;

/// The serial the emulated unit's monitor presents unless told otherwise,
/// and the low 32 bits of its Tava id.
inline constexpr uint32_t kUnitSerial = 0x00C0FFEE;
inline constexpr uint32_t kUnitAltSerial = 0x55667788;

/// An ordinary (not Tava) monitor with an EDID.
inline platform::sim::MonitorSetup office_monitor(uint32_t serial = 1111) {
    platform::sim::MonitorSetup s;
    s.hardware_id = "GSM5B08";
    s.registry = {platform::sim::edid_value(
        platform::sim::make_edid("GSM", 0x5B08, serial, "LG FHD", 1920, 1080, 509, 286))};
    return s;
}

/// A monitor with the given maker, EDID name and serial (no DDC/CI), placed
/// at `left` on the desktop.
inline platform::sim::MonitorSetup named_monitor(std::string vendor, std::string name,
                                                 uint32_t serial, int32_t left) {
    platform::sim::MonitorSetup s;
    s.hardware_id = vendor + "0001";
    s.desktop = {left, 0, left + 1920, 1080};
    s.registry = {platform::sim::edid_value(
        platform::sim::make_edid(vendor, 0x0001, serial, name, 1920, 1080, 400, 300))};
    return s;
}

/// The emulated unit's configuration, its monitor right of the office one.
inline emulator::TavaConfig unit_config() {
    emulator::TavaConfig config;
    config.monitor.desktop = {1920, 0, 3840, 1080};
    return config;
}

/// Values written to `code` that the unit took, in order.
inline std::vector<uint32_t> writes_to(const emulator::Tava& unit, uint8_t code) {
    std::vector<uint32_t> out;
    for (const auto& a : unit.trace()) {
        if (a.code == code && a.direction == emulator::Direction::Write &&
            a.result == platform::kErrorSuccess) {
            out.push_back(a.value);
        }
    }
    return out;
}

/// Writes `bytes` to `dir/name` and gives the path.
inline std::filesystem::path write_file(const std::filesystem::path& dir, const std::string& name,
                                        const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(dir);
    auto path = dir / name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return path;
}

/// A candidate for the unit's monitor.
inline device::DeviceCandidate::Monitor monitor_candidate(uint32_t serial = kUnitSerial,
                                                          uint32_t alt_serial = kUnitSerial) {
    return device::DeviceCandidate::Monitor{device::ProgressCallback(), serial, alt_serial};
}

/// Lets the display listener take up pending subscriptions and deliver what
/// is due: it reads its commands after each message, at least every 200 ms
/// of virtual time.
inline void settle_listener(common::VirtualClock& clock, Ms total = Ms{250}) {
    ASSERT_TRUE(platform::sim::wait_for_message_loops_idle());
    for (Ms t{0}; t < total; t += Ms{50}) {
        clock.advance(Ms{50});
        ASSERT_TRUE(platform::sim::wait_for_message_loops_idle());
    }
}

/// Virtual clock, a fresh machine with the office monitor, the log capture.
class MachineTest : public ::testing::Test {
protected:
    MachineTest() { machine->displays().add_monitor(office_monitor()); }

    std::filesystem::path firmware_dir() const { return machine->folders().root() / "firmware"; }
    Ms elapsed() const { return std::chrono::duration_cast<Ms>(clock->elapsed()); }

    common::ScopedVirtualClock clock;
    platform::sim::ScopedMachine machine;
    quorv_logger::LogCapture logs;
};

/// ... and the emulated unit plugged in beside it.
class UnitTest : public MachineTest {
protected:
    explicit UnitTest(emulator::TavaConfig config = unit_config()) : unit(config) {
        unit.plug(machine.get());
    }

    emulator::Tava unit;
};

}  // namespace tava::testing
