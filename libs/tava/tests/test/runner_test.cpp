// The runner's loop with scripted tests: what the callback receives and in
// which order, when the rest of a plan is skipped, and what becomes of the
// device it carries from test to test.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "quorv_logger/capture.hpp"
#include "tava/device/test/runner.hpp"

namespace tava::device::test {
namespace {

using namespace std::chrono_literals;
using quorv_logger::Level;

// Log target handed to every run and used by `count` as a filter, so lines logged under any other
// target are not counted.
constexpr std::string_view kTarget = "tava::device::ddc::test";

/// A device that counts how many of its kind hold a unit (a moved-from one
/// holds none, as a real device's handles move with it) and tells which one
/// it is.
struct FakeDevice {
    int id = 0;
    // Shared count of live devices: the constructor adds one and the destructor takes one away
    // only while `live` is non-null, so `*live` is the number of FakeDevice objects that still
    // hold a unit.
    std::shared_ptr<int> live;

    FakeDevice(int id, std::shared_ptr<int> live) : id(id), live(std::move(live)) { ++*this->live; }
    // A move adds nothing: the count travels with the pointer, and the moved-from object is left
    // with a null `live`, so its destructor leaves the count alone.
    FakeDevice(FakeDevice&& o) noexcept : id(o.id), live(std::move(o.live)) {}
    // With assignment deleted, any code that handles a FakeDevice can only move-construct it,
    // never overwrite one in place.
    FakeDevice& operator=(FakeDevice&&) = delete;
    ~FakeDevice() {
        if (live) {
            --*live;
        }
    }
};

/// What a scripted test does with the device it is given.
struct Step {
    // Keep hands the same device back, Replace hands back a new one numbered `id + 10`, and Lose
    // returns `error` with no device.
    enum class Do { Keep, Replace, Lose } action = Do::Keep;
    TestResult result;  // its label is set by the script
    // Only read when `action` is Lose; the default is an InvalidTestResult with empty details and
    // zero duration.
    TestError error{TestErrorKind::InvalidTestResult{}, "", 0ns};
};

// Builds a result with no label; the scripted test fills `info` from the kind it is run with. The
// default duration is 5 ms.
TestResult result(TestOutcome outcome, std::string details, Duration duration = 5ms) {
    TestResult r;
    r.result = std::move(outcome);
    r.result_details = std::move(details);
    r.duration = duration;
    return r;
}

// The aggregate initialiser leaves `error` at its default, which Keep never reads.
Step keep(TestResult r) {
    return Step{Step::Do::Keep, std::move(r)};
}
// The result stays default-built; only the error reaches the runner.
Step lose(TestError e) {
    Step s;
    s.action = Step::Do::Lose;
    s.error = std::move(e);
    return s;
}

class RunnerLoop : public ::testing::Test {
protected:
    /// Runs `plan` with a device numbered 1; each test plays the next step.
    std::vector<TestProgress> run(const std::vector<TestKind>& plan, std::deque<Step> steps) {
        // Every progress record the loop reports, in the order the callback received them.
        std::vector<TestProgress> records;
        // The initial device is a temporary, so the count is 1 while the plan runs. The test
        // callback takes the device by value and must return it (or a replacement) inside the
        // expected, or an error.
        run_plan_on(
            FakeDevice(1, live), plan,
            [&](FakeDevice device, const TestKind& kind) {
                using Out = std::expected<std::pair<FakeDevice, TestResult>, TestError>;
                // The id shows whether a test got the original device (1) or a replacement (11).
                seen.push_back(device.id);
                EXPECT_FALSE(steps.empty()) << "a test ran that the script did not expect";
                Step step = std::move(steps.front());
                steps.pop_front();
                step.result.info = kind.label();  // the kind's own label, numbered 1
                switch (step.action) {
                    case Step::Do::Keep:
                        // The device passed in is moved back out, so the count stays at 1.
                        return Out(std::pair{std::move(device), std::move(step.result)});
                    case Step::Do::Replace:
                        // The new device is built while the parameter still holds the old one. The
                        // old one is destroyed when the lambda returns, so a progress callback
                        // only ever sees one device.
                        return Out(
                            std::pair{FakeDevice(device.id + 10, live), std::move(step.result)});
                    case Step::Do::Lose:
                        break;
                }
                // Reached only by Lose. The device parameter is destroyed on return, which drops
                // the count to 0 before the failure is reported.
                return Out(std::unexpected(std::move(step.error)));
            },
            [&](TestProgress p) {
                // Snapshot of how many devices exist each time the loop reports progress.
                live_at_callback.push_back(*live);
                records.push_back(std::move(p));
            },
            kTarget);
        // Every scripted step must have been used; a plan that stops early leaves steps behind.
        EXPECT_TRUE(steps.empty()) << "tests of the script were not run";
        return records;
    }

    // Expected "test started" record: not final, labelled with its position `n` in the plan.
    static TestProgress starting(const TestKind& kind, uint8_t n) {
        return TestProgress{false, kind.label().with_number(n), TestProgressState::Running{}};
    }
    // Expected closing record of the test at plan position `n`, carrying its result.
    static TestProgress final(const TestKind& kind, uint8_t n, TestResult r) {
        return TestProgress{true, kind.label().with_number(n),
                            TestProgressState::done(std::move(r))};
    }

    size_t count(Level level) const {
        size_t n = 0;
        for (const auto& r : logs.records()) {
            // Adds 1 for each record that matches both the level and the target; the bool converts
            // to 0 or 1.
            n += r.level == level && r.target == kTarget;
        }
        return n;
    }

    // Built before `run` is called, so every FakeDevice of a case shares this one counter.
    std::shared_ptr<int> live = std::make_shared<int>(0);
    std::vector<int> seen;  // the device id each test was given
    std::vector<int> live_at_callback;
    quorv_logger::LogCapture logs;
};

// Plan entries; a plan may list the same kind more than once.
const TestKind kIdentity = TestKind::Identity{IdentityCheck::Any};
const TestKind kUpdate = TestKind::FirmwareUpdate{FirmwareChoice::Best};
const TestKind kData = TestKind::DataTest{FactorySlot::Unused2};

TEST_F(RunnerLoop, AFatalFirstTestSkipsTheRestOfThePlan) {
    const TestError lost{TestErrorKind::MissingSupportFile{},
                         "FW file not found: No firmware found", 3ms};
    // Only one step is scripted, so a second call to the test callback would fail the expectation
    // at the top of the callback.
    auto records = run({kUpdate, kIdentity, kData}, {lose(lost)});

    auto skipped = [](const TestKind& kind, uint8_t n) {
        TestResult r;
        r.info = kind.label().with_number(n);
        r.result = TestOutcome::Skipped{};
        r.result_details = "Skipped due to previous failure";
        return r;
    };
    // The failed result is built from the error alone: its details and its 3 ms duration come from
    // `lost`, and its label is numbered 0 for the first position.
    TestResult failed;
    failed.info = kUpdate.label().with_number(0);
    failed.result = TestOutcome::failure(lost);
    failed.duration = 3ms;
    failed.result_details = "FW file not found: No firmware found";
    EXPECT_EQ(records, (std::vector<TestProgress>{
                           starting(kUpdate, 0),
                           final(kUpdate, 0, failed),
                           starting(kIdentity, 1),
                           final(kIdentity, 1, skipped(kIdentity, 1)),
                           starting(kData, 2),
                           final(kData, 2, skipped(kData, 2)),
                       }));
    EXPECT_EQ(seen, std::vector<int>{1}) << "the skipped tests are not run";
    // 1 at the first test's start record; 0 from its final record on, because Lose destroyed the
    // only device.
    EXPECT_EQ(live_at_callback, (std::vector<int>{1, 0, 0, 0, 0, 0}))
        << "the device is gone with the failed test";

    // One Error line for the failure, one Warn line for each of the two skipped tests, and no Info
    // line because no result came back with a device.
    EXPECT_EQ(count(Level::Error), 1u);
    EXPECT_EQ(count(Level::Warn), 2u);
    EXPECT_EQ(count(Level::Info), 0u);
    EXPECT_TRUE(logs.contains(Level::Error, kTarget, common::debug_pretty(failed)));
    EXPECT_TRUE(logs.contains(Level::Warn, kTarget, common::debug_pretty(skipped(kData, 2))));
    EXPECT_TRUE(
        logs.contains(Level::Debug, kTarget, "Starting test: " + common::debug_pretty(kUpdate)));
}

TEST_F(RunnerLoop, AFailureThatKeepsTheDeviceDoesNotSkipTheNextTest) {
    TestError mismatch{TestErrorKind::InvalidTestResult{}, "Data mismatch", 2ms};
    auto records =
        run({kData, kIdentity}, {keep(result(TestOutcome::failure(mismatch), "Data mismatch", 2ms)),
                                 keep(result(TestOutcome::Success{}, "Firmware 1.4.1 (100) 0"))});

    ASSERT_EQ(records.size(), 4u);
    // The first test failed but returned its device, so the second test still runs.
    EXPECT_EQ(records[1].state.result()->result.kind(), TestOutcome::Kind::Failure);
    EXPECT_EQ(records[3].state.result()->result.kind(), TestOutcome::Kind::Success);
    EXPECT_EQ(seen, (std::vector<int>{1, 1})) << "the same device runs on";
    EXPECT_EQ(count(Level::Info), 2u) << "both results kept the device";
    // The last kept device is destroyed once `run_plan_on` returns.
    EXPECT_EQ(*live, 0) << "released when the run returns";
}

TEST_F(RunnerLoop, ADeviceOpenedAnewRunsTheNextTest) {
    Step reset{Step::Do::Replace, result(TestOutcome::Success{}, "Firmware update success")};
    run({kUpdate, kIdentity, kIdentity},
        {std::move(reset), keep(result(TestOutcome::Success{}, "")),
         keep(result(TestOutcome::Success{}, ""))});
    // The replacement made by the first test, numbered 1 + 10, runs both later tests.
    EXPECT_EQ(seen, (std::vector<int>{1, 11, 11}));
    EXPECT_EQ(live_at_callback, (std::vector<int>{1, 1, 1, 1, 1, 1})) << "one device at a time";
    EXPECT_EQ(*live, 0);
}

TEST_F(RunnerLoop, FinalRecordsAreNumberedByPlanPositionAndKeepTheResultsOwnLabel) {
    auto records = run({kIdentity, kIdentity, kIdentity},
                       {keep(result(TestOutcome::Success{}, "a")),
                        keep(result(TestOutcome::Skipped{}, "unimplemented", 0ns)),
                        keep(result(TestOutcome::Pending{}, ""))});

    ASSERT_EQ(records.size(), 6u);
    for (uint8_t n = 0; n < 3; ++n) {
        // Each even record is a start record and each odd one a final record, both numbered by
        // plan position 0, 1 and 2.
        EXPECT_EQ(records[2 * n].label.number, n);
        EXPECT_FALSE(records[2 * n].is_final);
        EXPECT_EQ(records[2 * n].state.kind(), TestProgressState::Kind::Running);
        EXPECT_EQ(records[2 * n + 1].label.number, n);
        EXPECT_TRUE(records[2 * n + 1].is_final);
    }
    EXPECT_EQ(records[3].state.result()->info.number, 1) << "the test's own label";
    EXPECT_EQ(records[5].state, TestProgressState(TestProgressState::Pending{}))
        << "a result still pending is reported pending";
    // Reads the number 0 of the record's position label, not the result's own label, which the
    // callback set from `kind.label()`.
    EXPECT_EQ(TestInfo::from_test_update(records[1]).number, 0);
}

TEST_F(RunnerLoop, AnEmptyPlanReportsNothingAndReleasesTheDevice) {
    auto records = run({}, {});
    // No records, no test calls and no log lines under the target, and the initial device is still
    // released.
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(*live, 0);
    EXPECT_TRUE(logs.texts(kTarget).empty());
}

}  // namespace
}  // namespace tava::device::test
