// The test model: names, labels, text forms and the conversions into the
// reporting form.

#include "tava/device/test/mod.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <utility>

namespace tava::device::test {

std::string_view name(IdentityCheck check) {
    switch (check) {
        case IdentityCheck::Any:
            return "Any";
        case IdentityCheck::Latest:
            return "Latest";
    }
    return "Any";
}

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

namespace {

struct Describe {
    std::string_view variant;
    std::string_view label;
};

constexpr Describe kDescriptions[] = {
    {"Identity", "Identity"},
    {"BirthCertificate", "Birth Certificate"},
    {"DataTest", "Factory Data"},
    {"VerifyGenuine", "Verify Genuine"},
    {"FirmwareUpdate", "Firmware Update"},
    {"NoDisplay", "No Display"},
    {"SoftReset", "Software Reset"},
    {"SetLed", "Set LED Mode"},
    {"WriteEdid", "Write EDID"},
    {"SetSimpleScreen", "Set Screen"},
    {"VerifyScreen", "Verify Screen"},
    {"VerifyStableScreen", "Verify Stable Screen"},
    {"SetDisplay", "Set Display"},
    {"FlushDisplay", "Flush Display"},
};
static_assert(std::size(kDescriptions) == std::variant_size_v<TestKind::Variant>);

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

std::string_view TestKind::variant_name() const {
    return kDescriptions[variant_.index()].variant;
}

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
    return TestLabel{std::string(kDescriptions[variant_.index()].label), std::move(details), 1};
}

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

TestErrorKind::TestErrorKind(Kind kind) : kind_(kind) {
    if (kind == Kind::DeviceError) {
        std::abort();  // made with device_error, which takes the device error
    }
}

std::string_view TestErrorKind::name() const {
    switch (kind_) {
        case Kind::InvalidFirmware:
            return "InvalidFirmware";
        case Kind::DeviceError:
            return "DeviceError";
        case Kind::InvalidTestResult:
            return "InvalidTestResult";
        case Kind::Skipped:
            return "Skipped";
        case Kind::MissingSupportFile:
            return "MissingSupportFile";
    }
    return "InvalidFirmware";
}

std::string TestErrorKind::message() const {
    switch (kind_) {
        case Kind::InvalidFirmware:
            return "Invalid firmware on device";
        case Kind::DeviceError:
            return "Device error: " + device_error_->message();
        case Kind::InvalidTestResult:
            return "Test result invalid";
        case Kind::Skipped:
            return "Test was skipped";
        case Kind::MissingSupportFile:
            return "Support file missing";
    }
    return "Invalid firmware on device";
}

void TestErrorKind::debug_fmt(common::DebugFormatter& f) const {
    auto t = f.debug_tuple(name());
    if (device_error_) {
        t.field(*device_error_);
    }
    t.finish();
}

std::string TestError::message() const {
    // Whole milliseconds of a non-negative duration; nanoseconds / 10^6 cannot
    // overflow.
    auto ms = duration.count() < 0 ? 0 : duration.count() / 1'000'000;
    return fmt::format("{} Details: {} Duration: {}ms", kind.message(), details, ms);
}

// ---- TestOutcome --------------------------------------------------------------------

TestOutcome::TestOutcome(Kind kind) : kind_(kind) {
    if (kind == Kind::Failure) {
        std::abort();  // made with failure, which takes the error
    }
}

std::string_view TestOutcome::name() const {
    switch (kind_) {
        case Kind::Pending:
            return "Pending";
        case Kind::Running:
            return "Running";
        case Kind::Skipped:
            return "Skipped";
        case Kind::Success:
            return "Success";
        case Kind::Failure:
            return "Failure";
    }
    return "Pending";
}

void TestOutcome::debug_fmt(common::DebugFormatter& f) const {
    auto t = f.debug_tuple(name());
    if (kind_ == Kind::Running) {
        t.field(running_);
    } else if (error_) {
        t.field(*error_);
    }
    t.finish();
}

// ---- TestProgressState ------------------------------------------------------------

TestProgressState::TestProgressState(Kind kind) : kind_(kind) {
    if (kind == Kind::Done) {
        std::abort();  // made with done, which takes the result
    }
}

TestProgressState TestProgressState::from_result(TestResult result) {
    if (result.result.kind() == TestOutcome::Kind::Pending) {
        return Kind::Pending;
    }
    return done(std::move(result));
}

std::string_view TestProgressState::name() const {
    switch (kind_) {
        case Kind::Done:
            return "Done";
        case Kind::Pending:
            return "Pending";
        case Kind::Running:
            return "Running";
    }
    return "Pending";
}

void TestProgressState::debug_fmt(common::DebugFormatter& f) const {
    auto t = f.debug_tuple(name());
    if (result_) {
        t.field(*result_);
    }
    t.finish();
}

// ---- TestStatus, TestInfo ------------------------------------------------------------

TestStatus::TestStatus(Kind kind) : kind_(kind) {
    if (kind == Kind::Failure) {
        std::abort();  // made with failure, which takes the text
    }
}

std::string_view TestStatus::name() const {
    switch (kind_) {
        case Kind::Pending:
            return "Pending";
        case Kind::Running:
            return "Running";
        case Kind::Skipped:
            return "Skipped";
        case Kind::Success:
            return "Success";
        case Kind::Failure:
            return "Failure";
    }
    return "Pending";
}

void TestStatus::debug_fmt(common::DebugFormatter& f) const {
    auto t = f.debug_tuple(name());
    if (kind_ == Kind::Failure) {
        t.field(text_);
    }
    t.finish();
}

TestInfo TestInfo::from_label(TestLabel label) {
    return TestInfo{
        label.number, std::move(label.name), {}, std::nullopt, TestStatus::Kind::Pending};
}

TestInfo TestInfo::from_result(const TestResult& result) {
    TestStatus status = TestStatus::Kind::Pending;
    switch (result.result.kind()) {
        case TestOutcome::Kind::Pending:
            status = TestStatus::Kind::Pending;
            break;
        case TestOutcome::Kind::Running:
            status = TestStatus::Kind::Running;
            break;
        case TestOutcome::Kind::Skipped:
            status = TestStatus::Kind::Skipped;
            break;
        case TestOutcome::Kind::Success:
            status = TestStatus::Kind::Success;
            break;
        case TestOutcome::Kind::Failure:
            status = TestStatus::failure(common::debug_string(*result.result.error()));
            break;
    }
    return TestInfo{result.info.number, result.info.name, result.result_details, result.duration,
                    std::move(status)};
}

TestInfo TestInfo::from_test_update(TestProgress progress) {
    switch (progress.state.kind()) {
        case TestProgressState::Kind::Pending:
        case TestProgressState::Kind::Running: {
            TestStatus status = progress.state.kind() == TestProgressState::Kind::Pending
                                    ? TestStatus::Kind::Pending
                                    : TestStatus::Kind::Running;
            return TestInfo{progress.label.number,
                            std::move(progress.label.name),
                            {},
                            std::nullopt,
                            std::move(status)};
        }
        case TestProgressState::Kind::Done:
            break;
    }
    TestInfo info = from_result(*progress.state.result());
    info.number = progress.label.number;
    return info;
}

}  // namespace tava::device::test
