// The runner's loop, shared by both transports.

#include "tava/device/test/runner.hpp"

#include "common/debug.hpp"
#include "quorv_logger/log.hpp"

namespace tava::device::test {

namespace {

using quorv_logger::Level;

constexpr std::string_view kSkippedAfterFailure = "Skipped due to previous failure";

/// The result of a test that lost the unit.
TestResult fatal_result(const TestLabel& label, TestError error) {
    TestResult result;
    result.info = label;
    result.duration = error.duration;
    // The error's details are copied into the result's details and also kept inside the failure
    // outcome.
    result.result_details = error.details;
    result.result = TestOutcome::failure(std::move(error));
    return result;
}

/// The result of a test that was not run because the unit is gone.
TestResult skipped_result(const TestLabel& label) {
    TestResult result;
    result.info = label;
    // A skipped result keeps the default duration, since nothing ran.
    result.result = TestOutcome::Skipped{};
    result.result_details = std::string(kSkippedAfterFailure);
    return result;
}

}  // namespace

void run_plan(const std::vector<TestKind>& plan, const RunOneTest& run_one,
              const TestProgressCallback& callback, std::string_view log_target) {
    // The first error returned by run_one counts as losing the unit; every later test is reported
    // as skipped and never passed to run_one.
    bool have_device = true;
    for (size_t n = 0; n < plan.size(); ++n) {
        const TestKind& kind = plan[n];
        QLOG(Level::Debug, log_target, "Starting test: {}", common::debug_pretty(kind));
        const TestLabel label = kind.label().with_number(static_cast<uint8_t>(n));
        // Each test is announced twice: once here with the false flag and a Running state, then
        // once after it finishes with the true flag.
        callback(TestProgress{false, label, TestProgressState::Running{}});

        TestResult result;
        if (have_device) {
            auto ran = run_one(kind);
            if (ran) {
                result = std::move(*ran);
                QLOG(Level::Info, log_target, "{}", common::debug_pretty(result));
            } else {
                have_device = false;
                result = fatal_result(label, std::move(ran.error()));
                QLOG(Level::Error, log_target, "{}", common::debug_pretty(result));
            }
        } else {
            result = skipped_result(label);
            QLOG(Level::Warn, log_target, "{}", common::debug_pretty(result));
        }
        // If run_one returns a Pending outcome, from_result keeps it Pending rather than done.
        callback(TestProgress{true, label, TestProgressState::from_result(std::move(result))});
    }
}

}  // namespace tava::device::test
