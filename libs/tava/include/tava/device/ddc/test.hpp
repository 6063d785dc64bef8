#pragma once
// The device tests of a DDC unit: the plan of each test mode, one test on
// the unit, and the runner of a whole plan.

#include <expected>
#include <utility>
#include <vector>

#include "tava/device/ddc/mod.hpp"
#include "tava/device/test/mod.hpp"
#include "tava/device/test/runner.hpp"

namespace tava::device::ddc::test {

/// The tests that `mode` runs on a DDC unit, in order.
std::vector<device::test::TestKind> test_plan(device::test::TestMode mode);

/// Runs one test: the unit comes back with the test's result (the same
/// unit, or the one opened anew after a reset), or, when the test lost the
/// unit, only the error that ended the plan. The result's label is the
/// kind's own (numbered 1).
[[nodiscard]] std::expected<std::pair<DdcDevice, device::test::TestResult>, device::test::TestError>
run_test(DdcDevice device, const device::test::TestKind& kind);

/// Runs the plan of `mode` on the unit, reporting every test to
/// `callback` when it starts and when it ends; the unit is released when
/// the plan is done.
void run_tests(DdcDevice device, device::test::TestMode mode,
               const device::test::TestProgressCallback& callback);

}  // namespace tava::device::ddc::test
