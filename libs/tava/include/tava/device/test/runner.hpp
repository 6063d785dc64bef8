#pragma once
// The test runner: runs a plan on one opened unit, one test after another,
// and reports every test twice through a callback, when it starts and when
// its result is known. The loop is the same for both transports; each
// transport's `run_tests` hands it its device, its plan and its `run_test`.

#include <expected>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "tava/device/test/mod.hpp"

namespace tava::device::test {

/// Receives each progress record of a run, on the runner's thread.
using TestProgressCallback = std::function<void(TestProgress)>;

/// Runs one test on the unit that the caller holds: a result when the unit
/// can still be used (the caller keeps it), an error when it is gone.
using RunOneTest = std::function<std::expected<TestResult, TestError>(const TestKind&)>;

/// The loop: for each test of `plan`, the starting record, then the test
/// through `run_one` (or, once a test has lost the unit, a skip without
/// running it), then the final record numbered by the test's position.
/// Log lines go to `log_target`.
void run_plan(const std::vector<TestKind>& plan, const RunOneTest& run_one,
              const TestProgressCallback& callback, std::string_view log_target);

/// `run_plan` over a device that the run owns: `run_test(device, kind)`
/// takes the device and gives it back with a result, or gives an error
/// without it; every later test is then skipped. The device is released
/// when the run returns.
template <class Device, class RunTest>
void run_plan_on(Device device, const std::vector<TestKind>& plan, RunTest&& run_test,
                 const TestProgressCallback& callback, std::string_view log_target) {
    std::optional<Device> slot(std::move(device));
    run_plan(
        plan,
        [&](const TestKind& kind) -> std::expected<TestResult, TestError> {
            Device taken = std::move(*slot);
            slot.reset();
            auto ran = run_test(std::move(taken), kind);
            if (!ran) {
                return std::unexpected(std::move(ran.error()));
            }
            slot.emplace(std::move(ran->first));
            return std::move(ran->second);
        },
        callback, log_target);
}

}  // namespace tava::device::test
