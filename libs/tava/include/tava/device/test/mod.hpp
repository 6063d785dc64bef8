#pragma once
// The vocabulary of the device tests: the kinds of test a plan holds, how a
// planned test is listed, what a finished test yields, what the runner
// reports while it works, and the reporting form of a test that the program
// keeps, shows and sends.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "common/debug.hpp"
#include "common/variant.hpp"
#include "tava/device/error.hpp"
#include "tava/device/test/screen_config.hpp"
#include "tava/device/types.hpp"

namespace tava::device::test {

/// A test's running time.
using Duration = std::chrono::nanoseconds;

// ---- TestKind -------------------------------------------------------------------

/// Shown as the details of an `Identity` test; no test body branches on it.
enum class IdentityCheck : uint8_t { Any = 0, Latest = 1 };
std::string_view name(IdentityCheck check);
inline void debug_fmt(common::DebugFormatter& f, IdentityCheck check) {
    f.write(name(check));
}

/// Shown as the details of a `FirmwareUpdate` test; no test body branches
/// on it.
enum class FirmwareChoice : uint8_t { Best = 0, Current = 1 };
std::string_view name(FirmwareChoice choice);
inline void debug_fmt(common::DebugFormatter& f, FirmwareChoice choice) {
    f.write(name(choice));
}

struct TestLabel;

/// One planned test with its parameters. Each variant is a record of its
/// own; a kind is made from one of them, so it cannot lack its parameters:
///     TestKind kind = TestKind::SetLed{LedMode::Off};
/// Each record carries its variant name (`kName`) and the name the test is
/// listed by (`kLabel`).
class TestKind {
public:
    struct Identity {
        static constexpr std::string_view kName = "Identity";
        static constexpr std::string_view kLabel = "Identity";
        IdentityCheck check = IdentityCheck::Any;
        bool operator==(const Identity&) const = default;
    };
    struct BirthCertificate {
        static constexpr std::string_view kName = "BirthCertificate";
        static constexpr std::string_view kLabel = "Birth Certificate";
        bool operator==(const BirthCertificate&) const = default;
    };
    struct DataTest {
        static constexpr std::string_view kName = "DataTest";
        static constexpr std::string_view kLabel = "Factory Data";
        FactorySlot slot = FactorySlot::Unused2;
        bool operator==(const DataTest&) const = default;
    };
    struct VerifyGenuine {
        static constexpr std::string_view kName = "VerifyGenuine";
        static constexpr std::string_view kLabel = "Verify Genuine";
        bool operator==(const VerifyGenuine&) const = default;
    };
    struct FirmwareUpdate {
        static constexpr std::string_view kName = "FirmwareUpdate";
        static constexpr std::string_view kLabel = "Firmware Update";
        FirmwareChoice choice = FirmwareChoice::Best;
        bool operator==(const FirmwareUpdate&) const = default;
    };
    struct NoDisplay {
        static constexpr std::string_view kName = "NoDisplay";
        static constexpr std::string_view kLabel = "No Display";
        bool operator==(const NoDisplay&) const = default;
    };
    struct SoftReset {
        static constexpr std::string_view kName = "SoftReset";
        static constexpr std::string_view kLabel = "Software Reset";
        bool operator==(const SoftReset&) const = default;
    };
    struct SetLed {
        static constexpr std::string_view kName = "SetLed";
        static constexpr std::string_view kLabel = "Set LED Mode";
        LedMode mode = LedMode::On;
        bool operator==(const SetLed&) const = default;
    };
    struct WriteEdid {
        static constexpr std::string_view kName = "WriteEdid";
        static constexpr std::string_view kLabel = "Write EDID";
        ScreenConfig config;
        bool operator==(const WriteEdid&) const = default;
    };
    struct SetSimpleScreen {
        static constexpr std::string_view kName = "SetSimpleScreen";
        static constexpr std::string_view kLabel = "Set Screen";
        ScreenConfig config;
        bool operator==(const SetSimpleScreen&) const = default;
    };
    /// `serial`: the EDID serial of the monitor the test looks for.
    struct VerifyScreen {
        static constexpr std::string_view kName = "VerifyScreen";
        static constexpr std::string_view kLabel = "Verify Screen";
        ScreenConfig config;
        uint32_t serial = 0;
        bool operator==(const VerifyScreen&) const = default;
    };
    struct VerifyStableScreen {
        static constexpr std::string_view kName = "VerifyStableScreen";
        static constexpr std::string_view kLabel = "Verify Stable Screen";
        ScreenConfig config;
        uint32_t serial = 0;
        bool operator==(const VerifyStableScreen&) const = default;
    };
    struct SetDisplay {
        static constexpr std::string_view kName = "SetDisplay";
        static constexpr std::string_view kLabel = "Set Display";
        DisplayMode mode = DisplayMode::Enable;
        bool operator==(const SetDisplay&) const = default;
    };
    struct FlushDisplay {
        static constexpr std::string_view kName = "FlushDisplay";
        static constexpr std::string_view kLabel = "Flush Display";
        ScreenConfig config;
        bool operator==(const FlushDisplay&) const = default;
    };

    /// The variants; `Tag` numbers each by its place here.
    using Variant =
        std::variant<Identity, BirthCertificate, DataTest, VerifyGenuine, FirmwareUpdate, NoDisplay,
                     SoftReset, SetLed, WriteEdid, SetSimpleScreen, VerifyScreen,
                     VerifyStableScreen, SetDisplay, FlushDisplay>;
    enum class Tag : uint8_t {
        Identity = common::index_of<Identity, Variant>,
        BirthCertificate = common::index_of<BirthCertificate, Variant>,
        DataTest = common::index_of<DataTest, Variant>,
        VerifyGenuine = common::index_of<VerifyGenuine, Variant>,
        FirmwareUpdate = common::index_of<FirmwareUpdate, Variant>,
        NoDisplay = common::index_of<NoDisplay, Variant>,
        SoftReset = common::index_of<SoftReset, Variant>,
        SetLed = common::index_of<SetLed, Variant>,
        WriteEdid = common::index_of<WriteEdid, Variant>,
        SetSimpleScreen = common::index_of<SetSimpleScreen, Variant>,
        VerifyScreen = common::index_of<VerifyScreen, Variant>,
        VerifyStableScreen = common::index_of<VerifyStableScreen, Variant>,
        SetDisplay = common::index_of<SetDisplay, Variant>,
        FlushDisplay = common::index_of<FlushDisplay, Variant>,
    };

    template <common::AlternativeOf<Variant> V>
    TestKind(V&& variant) : variant_(std::forward<V>(variant)) {}  // NOLINT: implicit

    Tag tag() const { return static_cast<Tag>(variant_.index()); }
    const Variant& variant() const { return variant_; }
    /// The variant's record, null for the other variants.
    template <class V>
    const V* get_if() const {
        return std::get_if<V>(&variant_);
    }
    /// The variant name ("FirmwareUpdate").
    std::string_view variant_name() const;

    /// The label that lists this test: its display name ("Firmware Update")
    /// and details ("Best"), numbered 1 (callers that list tests renumber it).
    TestLabel label() const;

    bool operator==(const TestKind&) const = default;
    /// The variant name with its parameters in parentheses:
    /// `Identity(Any)`, `BirthCertificate`, `VerifyScreen(ScreenConfig { .. }, 10000)`.
    void debug_fmt(common::DebugFormatter& f) const;

private:
    Variant variant_;
};

// ---- TestLabel ----------------------------------------------------------------------

/// How a planned test is listed. Its debug form is named "TestInfo".
struct TestLabel {
    std::string name;
    std::string details;
    /// The test's position in its plan, from 0.
    uint8_t number = 0;

    /// The same label numbered `n`.
    TestLabel with_number(uint8_t n) const& {
        TestLabel out = *this;
        out.number = n;
        return out;
    }
    TestLabel with_number(uint8_t n) && {
        number = n;
        return std::move(*this);
    }

    bool operator==(const TestLabel&) const = default;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("TestInfo")
            .field("number", number)
            .field("name", name)
            .field("details", details)
            .finish();
    }
};

// ---- TestError --------------------------------------------------------------------------

/// Why a test failed. Each kind is a record of its own and the value is made
/// from one of them, so `DeviceError` cannot lack its device error.
class TestErrorKind {
public:
    struct InvalidFirmware {
        static constexpr std::string_view kName = "InvalidFirmware";
        bool operator==(const InvalidFirmware&) const = default;
    };
    struct DeviceError {
        static constexpr std::string_view kName = "DeviceError";
        TavaDeviceError error;
        bool operator==(const DeviceError&) const = default;
    };
    struct InvalidTestResult {
        static constexpr std::string_view kName = "InvalidTestResult";
        bool operator==(const InvalidTestResult&) const = default;
    };
    struct Skipped {
        static constexpr std::string_view kName = "Skipped";
        bool operator==(const Skipped&) const = default;
    };
    struct MissingSupportFile {
        static constexpr std::string_view kName = "MissingSupportFile";
        bool operator==(const MissingSupportFile&) const = default;
    };

    /// The kinds; `Kind` numbers each by its place here.
    using Variant =
        std::variant<InvalidFirmware, DeviceError, InvalidTestResult, Skipped, MissingSupportFile>;
    enum class Kind : uint8_t {
        InvalidFirmware = common::index_of<InvalidFirmware, Variant>,
        DeviceError = common::index_of<DeviceError, Variant>,
        InvalidTestResult = common::index_of<InvalidTestResult, Variant>,
        Skipped = common::index_of<Skipped, Variant>,
        MissingSupportFile = common::index_of<MissingSupportFile, Variant>,
    };

    template <common::AlternativeOf<Variant> V>
    TestErrorKind(V&& kind) : variant_(std::forward<V>(kind)) {}  // NOLINT: implicit
    static TestErrorKind device_error(TavaDeviceError error) {
        return DeviceError{std::move(error)};
    }

    Kind kind() const { return static_cast<Kind>(variant_.index()); }
    const Variant& variant() const { return variant_; }
    /// The variant name ("MissingSupportFile").
    std::string_view name() const;
    /// "Support file missing", "Device error: " + the device error's text, ...
    std::string message() const;
    /// The device error of `DeviceError`, null for the other variants.
    const TavaDeviceError* device() const {
        const auto* k = std::get_if<DeviceError>(&variant_);
        return k ? &k->error : nullptr;
    }

    bool operator==(const TestErrorKind&) const = default;
    /// The variant name; `DeviceError(<the device error's debug form>)`.
    void debug_fmt(common::DebugFormatter& f) const;

private:
    Variant variant_;
};

struct TestError {
    TestErrorKind kind;
    std::string details;
    /// The test's running time up to the failure.
    Duration duration{0};

    /// The display form: "Support file missing Details: FW file not found:
    /// No firmware found Duration: 3ms" (whole milliseconds, rounded down).
    std::string message() const;

    bool operator==(const TestError&) const = default;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("TestError")
            .field("kind", kind)
            .field("details", details)
            .field("duration", duration)
            .finish();
    }
};

// ---- TestResult -----------------------------------------------------------------------

/// How a test ended, or that it has not yet. Each kind is a record of its
/// own and the value is made from one of them, so `Failure` cannot lack its
/// error.
class TestOutcome {
public:
    struct Pending {
        static constexpr std::string_view kName = "Pending";
        bool operator==(const Pending&) const = default;
    };
    /// `value`: nothing builds one with a value.
    struct Running {
        static constexpr std::string_view kName = "Running";
        std::optional<uint8_t> value;
        bool operator==(const Running&) const = default;
    };
    struct Skipped {
        static constexpr std::string_view kName = "Skipped";
        bool operator==(const Skipped&) const = default;
    };
    struct Success {
        static constexpr std::string_view kName = "Success";
        bool operator==(const Success&) const = default;
    };
    struct Failure {
        static constexpr std::string_view kName = "Failure";
        TestError error;
        bool operator==(const Failure&) const = default;
    };

    /// The kinds; `Kind` numbers each by its place here.
    using Variant = std::variant<Pending, Running, Skipped, Success, Failure>;
    enum class Kind : uint8_t {
        Pending = common::index_of<Pending, Variant>,
        Running = common::index_of<Running, Variant>,
        Skipped = common::index_of<Skipped, Variant>,
        Success = common::index_of<Success, Variant>,
        Failure = common::index_of<Failure, Variant>,
    };

    template <common::AlternativeOf<Variant> V>
    TestOutcome(V&& kind) : variant_(std::forward<V>(kind)) {}  // NOLINT: implicit
    static TestOutcome running(std::optional<uint8_t> value) { return Running{value}; }
    static TestOutcome failure(TestError error) { return Failure{std::move(error)}; }

    Kind kind() const { return static_cast<Kind>(variant_.index()); }
    const Variant& variant() const { return variant_; }
    std::string_view name() const;
    /// The value of `Running` (nothing builds one with a value); none for the
    /// other variants.
    std::optional<uint8_t> running_value() const {
        const auto* k = std::get_if<Running>(&variant_);
        return k ? k->value : std::nullopt;
    }
    /// The error of `Failure`, null for the other variants.
    const TestError* error() const {
        const auto* k = std::get_if<Failure>(&variant_);
        return k ? &k->error : nullptr;
    }

    bool operator==(const TestOutcome&) const = default;
    /// `Pending`, `Running(None)`, `Running(Some(5))`, `Skipped`, `Success`,
    /// `Failure(TestError { .. })`.
    void debug_fmt(common::DebugFormatter& f) const;

private:
    Variant variant_;
};

/// The result of one test.
struct TestResult {
    /// The label of the test as its kind gives it (number 1), or the runner's
    /// label in the results that the runner builds itself.
    TestLabel info;
    TestOutcome result = TestOutcome::Pending{};
    Duration duration{0};
    /// Shown with the result ("Firmware update success"); may be empty.
    std::string result_details;

    bool operator==(const TestResult&) const = default;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("TestResult")
            .field("info", info)
            .field("result", result)
            .field("duration", duration)
            .field("result_details", result_details)
            .finish();
    }
};

// ---- TestProgress ------------------------------------------------------------------

/// Where a test of a running plan stands. Each kind is a record of its own
/// and the value is made from one of them, so `Done` cannot lack its result.
class TestProgressState {
public:
    struct Done {
        static constexpr std::string_view kName = "Done";
        TestResult result;
        bool operator==(const Done&) const = default;
    };
    struct Pending {
        static constexpr std::string_view kName = "Pending";
        bool operator==(const Pending&) const = default;
    };
    struct Running {
        static constexpr std::string_view kName = "Running";
        bool operator==(const Running&) const = default;
    };

    /// The kinds; `Kind` numbers each by its place here.
    using Variant = std::variant<Done, Pending, Running>;
    enum class Kind : uint8_t {
        Done = common::index_of<Done, Variant>,
        Pending = common::index_of<Pending, Variant>,
        Running = common::index_of<Running, Variant>,
    };

    template <common::AlternativeOf<Variant> V>
    TestProgressState(V&& kind) : variant_(std::forward<V>(kind)) {}  // NOLINT: implicit
    static TestProgressState done(TestResult result) { return Done{std::move(result)}; }
    /// `Pending` for a result still pending (the result is dropped), else
    /// `Done` with the result.
    static TestProgressState from_result(TestResult result);

    Kind kind() const { return static_cast<Kind>(variant_.index()); }
    const Variant& variant() const { return variant_; }
    std::string_view name() const;
    /// The result of `Done`, null for the other variants.
    const TestResult* result() const {
        const auto* k = std::get_if<Done>(&variant_);
        return k ? &k->result : nullptr;
    }
    TestResult* result() {
        auto* k = std::get_if<Done>(&variant_);
        return k ? &k->result : nullptr;
    }

    bool operator==(const TestProgressState&) const = default;
    void debug_fmt(common::DebugFormatter& f) const;

private:
    Variant variant_;
};

/// What the runner hands its callback, twice per test.
struct TestProgress {
    /// False when the test starts, true with its outcome.
    bool is_final = false;
    /// Numbered by the test's position in the plan.
    TestLabel label;
    TestProgressState state = TestProgressState::Pending{};

    bool operator==(const TestProgress&) const = default;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("TestProgress")
            .field("is_final", is_final)
            .field("label", label)
            .field("state", state)
            .finish();
    }
};

// ---- TestInfo ------------------------------------------------------------------------

/// The reporting form of a test's outcome. Each kind is a record of its own
/// and the value is made from one of them, so `Failure` cannot lack its text.
class TestStatus {
public:
    struct Pending {
        static constexpr std::string_view kName = "Pending";
        bool operator==(const Pending&) const = default;
    };
    struct Running {
        static constexpr std::string_view kName = "Running";
        bool operator==(const Running&) const = default;
    };
    struct Skipped {
        static constexpr std::string_view kName = "Skipped";
        bool operator==(const Skipped&) const = default;
    };
    struct Success {
        static constexpr std::string_view kName = "Success";
        bool operator==(const Success&) const = default;
    };
    /// `text`: the debug form of the test's error.
    struct Failure {
        static constexpr std::string_view kName = "Failure";
        std::string text;
        bool operator==(const Failure&) const = default;
    };

    /// The kinds; `Kind` numbers each by its place here.
    using Variant = std::variant<Pending, Running, Skipped, Success, Failure>;
    enum class Kind : uint8_t {
        Pending = common::index_of<Pending, Variant>,
        Running = common::index_of<Running, Variant>,
        Skipped = common::index_of<Skipped, Variant>,
        Success = common::index_of<Success, Variant>,
        Failure = common::index_of<Failure, Variant>,
    };

    template <common::AlternativeOf<Variant> V>
    TestStatus(V&& kind) : variant_(std::forward<V>(kind)) {}  // NOLINT: implicit
    static TestStatus failure(std::string text) { return Failure{std::move(text)}; }

    Kind kind() const { return static_cast<Kind>(variant_.index()); }
    const Variant& variant() const { return variant_; }
    std::string_view name() const;
    /// The text of `Failure` (the debug form of its error); empty otherwise.
    const std::string& text() const;

    bool operator==(const TestStatus&) const = default;
    void debug_fmt(common::DebugFormatter& f) const;

private:
    Variant variant_;
};

/// The reporting form of one test: what the program's test list, its events
/// and its report hold.
struct TestInfo {
    uint8_t number = 0;
    std::string name;
    std::string details;
    /// Absent until the test has finished.
    std::optional<Duration> duration;
    TestStatus status = TestStatus::Pending{};

    /// A planned test: the label's name and number, no details, pending.
    static TestInfo from_label(TestLabel label);
    /// A finished test: the result's name, number and details, its duration,
    /// and the status of its outcome (`Failure` with the error's debug form).
    static TestInfo from_result(const TestResult& result);
    /// A runner record: pending or running without details, or the result's
    /// form numbered by the record's label.
    static TestInfo from_test_update(TestProgress progress);

    bool operator==(const TestInfo&) const = default;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("TestInfo")
            .field("number", number)
            .field("name", name)
            .field("details", details)
            .field("duration", duration)
            .field("status", status)
            .finish();
    }
};

}  // namespace tava::device::test
