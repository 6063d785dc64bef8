#pragma once
// The check that a unit has come up as a monitor showing a test screen: the
// "KVR" monitor whose EDID carries the expected serial must present the
// screen's resolution in its first detailed timing. Shared by the screen
// tests of both transports.

#include <cstdint>
#include <expected>
#include <string>

#include "common/clock.hpp"
#include "quorv_logger/log.hpp"
#include "quorv_monitor/lib.hpp"
#include "tava/device/test/mod.hpp"
#include "tava/device/test/screen_config.hpp"

namespace tava::device::test {

/// What a passing test gives: the result's details and its running time.
struct TestPassed {
    std::string details;
    Duration duration{0};
};

using ScreenCheck = std::expected<TestPassed, TestError>;

/// Waits up to 10 s for the unit's monitor (the "KVR" monitor whose EDID
/// serial is `serial`), then checks it with `check_screen`. Not found:
/// `InvalidTestResult`, "Unable to find monitor: 0x00004e20".
[[nodiscard]] ScreenCheck test_verify_screen(ScreenConfig config, uint32_t serial);

/// The check on a monitor already found: its EDID (a blank block when the
/// bytes do not read as one) must show the screen's width and height in
/// descriptor 0 (a non-timing descriptor counts as 0 x 0). The duration is
/// the time since `start`.
[[nodiscard]] ScreenCheck check_screen(const quorv_monitor::Monitor& monitor,
                                       const ScreenConfig& config, uint32_t serial,
                                       common::Clock::time_point start);

}  // namespace tava::device::test
