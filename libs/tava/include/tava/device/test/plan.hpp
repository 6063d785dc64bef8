#pragma once
// The labelled plan of an opened unit: what the device-manager thread
// announces before a run and what the transport's runner then executes.

#include <vector>

#include "tava/device/tava_device.hpp"
#include "tava/device/test/mod.hpp"
#include "tava/device/test/screen_config.hpp"

namespace tava::device::test {

/// The plan of the device's transport for `mode`, each test as its label
/// numbered by its position from 0.
std::vector<TestLabel> tests_for(const TavaDevice& device, TestMode mode);

}  // namespace tava::device::test
