// The test model: names, labels, text forms and the conversions into the
// reporting form.

#include "tava/device/test/mod.hpp"

#include <fmt/format.h>

#include <utility>

#include "common/debug.hpp"
#include "edid/edid.hpp"
#include "tava/device/managers.hpp"
#include "tava/device/test/verify_screen.hpp"

namespace tava::device::test {

// Each known value maps to its own text; the trailing return gives "Any" for a value outside the
// enumerators, which the switch does not cover.
std::string_view name(IdentityCheck check) {
    switch (check) {
        case IdentityCheck::Any:
            return "Any";
        case IdentityCheck::Latest:
            return "Latest";
    }
    return "Any";
}

// The trailing return gives "Best" for a value outside the enumerators.
std::string_view name(FirmwareChoice choice) {
    switch (choice) {
        case FirmwareChoice::Best:
            return "Best";
        case FirmwareChoice::Current:
            return "Current";
    }
    return "Best";
}

// ---- TestKind -------------------------------------------------------------------

using common::Overloaded;

// The name comes from whichever alternative the variant holds, not from a stored string.
std::string_view TestKind::variant_name() const {
    return common::kind_name(variant_);
}

// The details text depends on the kind: check or choice names, an LED mode prefixed with "Mode: ",
// or the config name for EDID and screen writes. Any other kind, such as DataTest or VerifyScreen,
// falls to the catch-all and gets empty details.
TestLabel TestKind::label() const {
    std::string details =
        std::visit(Overloaded{
                       [](const Identity& v) { return std::string(name(v.check)); },
                       [](const FirmwareUpdate& v) { return std::string(name(v.choice)); },
                       [](const SetLed& v) { return fmt::format("Mode: {}", name(v.mode)); },
                       [](const WriteEdid& v) { return v.config.name; },
                       [](const SetSimpleScreen& v) { return v.config.name; },
                       [](const SetDisplay& v) { return std::string(name(v.mode)); },
                       [](const auto&) { return std::string(); },
                   },
                   variant_);
    // Every alternative type in the variant must declare a static kLabel, or this visitor will not
    // compile.
    std::string_view label = std::visit(
        [](const auto& v) { return std::remove_cvref_t<decltype(v)>::kLabel; }, variant_);
    // The number starts at 1 here; tests_for and run_plan replace it through with_number with the
    // test's index in the plan.
    return TestLabel{std::string(label), std::move(details), 1};
}

// Prints the variant name followed by that kind's fields, for example config and then serial for
// the two screen checks. Kinds without a case print as the bare name.
void TestKind::debug_fmt(common::DebugFormatter& f) const {
    auto t = f.debug_tuple(variant_name());
    std::visit(Overloaded{
                   [&](const Identity& v) { t.field(v.check); },
                   [&](const DataTest& v) { t.field(v.slot); },
                   [&](const FirmwareUpdate& v) { t.field(v.choice); },
                   [&](const SetLed& v) { t.field(v.mode); },
                   [&](const WriteEdid& v) { t.field(v.config); },
                   [&](const SetSimpleScreen& v) { t.field(v.config); },
                   [&](const VerifyScreen& v) { t.field(v.config).field(v.serial); },
                   [&](const VerifyStableScreen& v) { t.field(v.config).field(v.serial); },
                   [&](const SetDisplay& v) { t.field(v.mode); },
                   [&](const FlushDisplay& v) { t.field(v.config); },
                   [](const auto&) {},
               },
               variant_);
    t.finish();
}

// ---- TestErrorKind, TestError ----------------------------------------------------------

std::string_view TestErrorKind::name() const {
    return common::kind_name(variant_);
}

// Only DeviceError adds text from the underlying error; every other kind has a fixed sentence.
std::string TestErrorKind::message() const {
    return std::visit(
        Overloaded{
            [](const InvalidFirmware&) { return std::string("Invalid firmware on device"); },
            [](const DeviceError& k) { return "Device error: " + k.error.message(); },
            [](const InvalidTestResult&) { return std::string("Test result invalid"); },
            [](const Skipped&) { return std::string("Test was skipped"); },
            [](const MissingSupportFile&) { return std::string("Support file missing"); },
        },
        variant_);
}

// A field is added only when device() yields an error; otherwise the tuple holds just the kind's
// name.
void TestErrorKind::debug_fmt(common::DebugFormatter& f) const {
    auto t = f.debug_tuple(name());
    if (const auto* error = device()) {
        t.field(*error);
    }
    t.finish();
}

std::string TestError::message() const {
    // Whole milliseconds of a non-negative duration; nanoseconds / 10^6 cannot
    // overflow.
    auto ms = duration.count() < 0 ? 0 : duration.count() / 1'000'000;
    // The division truncates, so a count of 2,750,000 ns gives "2ms", and a negative duration
    // gives "0ms".
    return fmt::format("{} Details: {} Duration: {}ms", kind.message(), details, ms);
}

// ---- TestOutcome --------------------------------------------------------------------

std::string_view TestOutcome::name() const {
    return common::kind_name(variant_);
}

// Only Running (its value) and Failure (its error) add a field; the other outcomes print as their
// name alone.
void TestOutcome::debug_fmt(common::DebugFormatter& f) const {
    auto t = f.debug_tuple(name());
    std::visit(Overloaded{
                   [&](const Running& k) { t.field(k.value); },
                   [&](const Failure& k) { t.field(k.error); },
                   [](const auto&) {},
               },
               variant_);
    t.finish();
}

// ---- TestProgressState ------------------------------------------------------------

TestProgressState TestProgressState::from_result(TestResult result) {
    // A Pending outcome stays a Pending state, so it is not reported as finished. Every other
    // outcome, Running included, becomes a done state that carries the result.
    if (result.result.kind() == TestOutcome::Kind::Pending) {
        return Pending{};
    }
    return done(std::move(result));
}

std::string_view TestProgressState::name() const {
    return common::kind_name(variant_);
}

void TestProgressState::debug_fmt(common::DebugFormatter& f) const {
    auto t = f.debug_tuple(name());
    if (const auto* done = result()) {
        t.field(*done);
    }
    t.finish();
}

// ---- TestStatus, TestInfo ------------------------------------------------------------

std::string_view TestStatus::name() const {
    return common::kind_name(variant_);
}

// Returns a reference to a function-level static for non-Failure statuses, so callers always get a
// valid reference. For Failure, the reference lives only as long as this status.
const std::string& TestStatus::text() const {
    static const std::string kEmpty;
    const auto* k = std::get_if<Failure>(&variant_);
    return k ? k->text : kEmpty;
}

void TestStatus::debug_fmt(common::DebugFormatter& f) const {
    auto t = f.debug_tuple(name());
    if (const auto* k = std::get_if<Failure>(&variant_)) {
        t.field(k->text);
    }
    t.finish();
}

// A label alone gives no details and no duration, and the status is Pending.
TestInfo TestInfo::from_label(TestLabel label) {
    return TestInfo{label.number, std::move(label.name), {}, std::nullopt, TestStatus::Pending{}};
}

// Each outcome maps one-to-one to a status. For Failure, the status text is the debug form of the
// error, not TestError::message().
TestInfo TestInfo::from_result(const TestResult& result) {
    TestStatus status = std::visit(
        Overloaded{
            [](const TestOutcome::Pending&) -> TestStatus { return TestStatus::Pending{}; },
            [](const TestOutcome::Running&) -> TestStatus { return TestStatus::Running{}; },
            [](const TestOutcome::Skipped&) -> TestStatus { return TestStatus::Skipped{}; },
            [](const TestOutcome::Success&) -> TestStatus { return TestStatus::Success{}; },
            [](const TestOutcome::Failure& k) -> TestStatus {
                return TestStatus::failure(common::debug_string(k.error));
            },
        },
        result.result.variant());
    return TestInfo{result.info.number, result.info.name, result.result_details, result.duration,
                    std::move(status)};
}

// Pending and Running updates are built from the label alone, with empty details and no duration.
// Done updates go through from_result.
TestInfo TestInfo::from_test_update(TestProgress progress) {
    switch (progress.state.kind()) {
        case TestProgressState::Kind::Pending:
        case TestProgressState::Kind::Running: {
            TestStatus status = progress.state.kind() == TestProgressState::Kind::Pending
                                    ? TestStatus(TestStatus::Pending{})
                                    : TestStatus(TestStatus::Running{});
            return TestInfo{progress.label.number,
                            std::move(progress.label.name),
                            {},
                            std::nullopt,
                            std::move(status)};
        }
        case TestProgressState::Kind::Done:
            break;
    }
    // This relies on result() being non-null whenever the state is Done.
    TestInfo info = from_result(*progress.state.result());
    // The label's number overrides the number in the result's own info, so the row matches the
    // plan index that run_plan assigned.
    info.number = progress.label.number;
    return info;
}

// ---- the screen check --------------------------------------------------------------

namespace {

constexpr std::string_view kScreenTarget = "tava::device::test";
// The longest time find_tava_monitor may spend looking for the unit's monitor.
constexpr auto kMonitorSearchTime = std::chrono::seconds(10);

Duration elapsed_since(common::Clock::time_point start) {
    return std::chrono::duration_cast<Duration>(common::now() - start);
}

// Zero-padded to eight lowercase hex digits: serial 42 becomes "0x0000002a".
std::string serial_text(uint32_t serial) {
    return fmt::format("0x{:08x}", serial);
}

}  // namespace

[[nodiscard]] ScreenCheck test_verify_screen(ScreenConfig config, uint32_t serial) {
    using quorv_logger::Level;
    QLOG(Level::Trace, kScreenTarget, "test_verify_screen");
    // Timing starts before the search, so a failed lookup can report close to the full ten
    // seconds.
    const auto start = common::now();
    auto monitor = find_tava_monitor(serial, kMonitorSearchTime);
    if (!monitor) {
        QLOG(Level::Trace, kScreenTarget, "Failed to find Tava's monitor");
        return std::unexpected(TestError{TestErrorKind::InvalidTestResult{},
                                         "Unable to find monitor: " + serial_text(serial),
                                         elapsed_since(start)});
    }
    // The same start is passed on, so a passing result's duration covers both the search and the
    // check.
    return check_screen(**monitor, config, serial, start);
}

[[nodiscard]] ScreenCheck check_screen(const quorv_monitor::Monitor& monitor,
                                       const ScreenConfig& config, uint32_t serial,
                                       common::Clock::time_point start) {
    using quorv_logger::Level;
    auto read = edid::EDID::from_bytes(monitor.edid());
    // An EDID that cannot be parsed falls back to a default EDID rather than failing, so the check
    // still runs against its values.
    const edid::EDID block = read ? std::move(*read) : edid::EDID();
    auto name = block.name();
    auto timing = block.detailed_timing(0);
    // A missing first detailed timing likewise becomes a default DetailedTiming, so the comparison
    // below still happens.
    const edid::DetailedTiming found = timing ? *timing : edid::DetailedTiming{};
    QLOG(Level::Trace, kScreenTarget, "tava_edid_name: {}", name ? *name : std::string());
    QLOG(Level::Trace, kScreenTarget, "tava_dtl_timing: {}", common::debug_pretty(found));
    const SimpleScreen& wanted = config.screen;
    // Only the active pixel width and height are compared; refresh rate and physical size are not.
    // A configured 1920x1080 against a found 1920x1200 fails.
    if (wanted.width_px == found.horz.video && wanted.height_px == found.vert.video) {
        return TestPassed{"Found monitor: " + serial_text(serial), elapsed_since(start)};
    }
    QLOG(Level::Warn, kScreenTarget, "Resolution mismatch. Configured: ({},{}); Found: ({},{})",
         wanted.width_px, wanted.height_px, found.horz.video, found.vert.video);
    return std::unexpected(TestError{TestErrorKind::InvalidTestResult{},
                                     "Found monitor, resolution mismatch", elapsed_since(start)});
}

}  // namespace tava::device::test
