#pragma once
// Running one test on an opened unit as the runner does: the test takes the
// device and hands it back, or gives it up with its error.

#include <expected>
#include <optional>
#include <utility>

#include "tava/device/test/mod.hpp"

namespace tava::device::test {

/// Runs `kind` on the unit held in `device` with `run_test` (the transport's
/// `run_test`) and holds the unit it hands back; `device` is empty when the
/// test gave the unit up.
template <class Device, class RunTest>
[[nodiscard]] std::expected<TestResult, TestError> run_keeping(std::optional<Device>& device,
                                                               RunTest&& run_test,
                                                               const TestKind& kind) {
    auto ran = run_test(std::move(*device), kind);
    device.reset();
    if (!ran) {
        return std::unexpected(ran.error());
    }
    device.emplace(std::move(ran->first));
    return std::move(ran->second);
}

}  // namespace tava::device::test
