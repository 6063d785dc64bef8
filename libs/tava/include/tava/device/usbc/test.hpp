#pragma once
// The device tests of a USB-C unit: the plan of each test mode.

#include <vector>

#include "tava/device/test/mod.hpp"

namespace tava::device::usbc::test {

/// The tests that `mode` runs on a USB-C unit, in order.
std::vector<device::test::TestKind> test_plan(device::test::TestMode mode);

}  // namespace tava::device::usbc::test
