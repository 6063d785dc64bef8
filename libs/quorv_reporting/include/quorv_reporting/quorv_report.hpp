#pragma once
// The result report sent to the maker's report service, and its compact
// JSON form: keys in field order, every field written (absent optional
// values as null), texts as valid UTF-8, non-finite numbers as null,
// durations as {"secs":..,"nanos":..}.

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/debug.hpp"
#include "quorv_sysinfo/records.hpp"

namespace quorv_reporting::quorv_report {

/// A report's date: UTC, to the nanosecond.
using ReportDate = std::chrono::sys_time<std::chrono::nanoseconds>;
/// A non-negative span of time.
using Duration = std::chrono::nanoseconds;

/// "2021-10-08T14:03:27Z", with ".120" (milliseconds), ".000120"
/// (microseconds) or ".000000005" (nanoseconds) before the Z when the time
/// has a fraction of a second.
std::string format_report_date(ReportDate date);

struct AppInfo {
    std::optional<std::string> prefix;
    std::string name;
    std::string version;

    bool operator==(const AppInfo&) const = default;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("AppInfo")
            .field("prefix", prefix)
            .field("name", name)
            .field("version", version)
            .finish();
    }
};

struct UserInfo {
    std::string uuid;
    std::optional<std::string> name;
    std::optional<std::string> email;

    bool operator==(const UserInfo&) const = default;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("UserInfo")
            .field("uuid", uuid)
            .field("name", name)
            .field("email", email)
            .finish();
    }
};

struct OsInfo {
    std::string platform;
    std::string name;
    std::string version;
    std::string build;

    bool operator==(const OsInfo&) const = default;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("OsInfo")
            .field("platform", platform)
            .field("name", name)
            .field("version", version)
            .field("build", build)
            .finish();
    }
};

struct TavaInfo {
    std::string kind;
    std::string fw_version;

    bool operator==(const TavaInfo&) const = default;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("TavaInfo").field("kind", kind).field("fw_version", fw_version).finish();
    }
};

struct TestDetails {
    uint8_t num = 0;
    std::string result;
    std::string name;
    std::string details;
    Duration duration{};

    bool operator==(const TestDetails&) const = default;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("TestDetails")
            .field("num", num)
            .field("result", result)
            .field("name", name)
            .field("details", details)
            .field("duration", duration)
            .finish();
    }
};

struct TavaReport {
    Duration duration{};
    TavaInfo tava;
    std::string result_summary;
    std::vector<TestDetails> tests;

    bool operator==(const TavaReport&) const = default;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("TavaReport")
            .field("duration", duration)
            .field("tava", tava)
            .field("result_summary", result_summary)
            .field("tests", tests)
            .finish();
    }
};

struct TavaErrorReport {
    std::string error_reason;

    bool operator==(const TavaErrorReport&) const = default;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("TavaErrorReport").field("error_reason", error_reason).finish();
    }
};

/// What a report is about: a test run (`Tava`) or a unit that could not be
/// used (`TavaError`).
class ReportContents {
public:
    ReportContents(TavaReport report) : value_(std::move(report)) {}       // NOLINT: implicit
    ReportContents(TavaErrorReport report) : value_(std::move(report)) {}  // NOLINT: implicit

    const TavaReport* tava() const { return std::get_if<TavaReport>(&value_); }
    const TavaErrorReport* tava_error() const { return std::get_if<TavaErrorReport>(&value_); }

    bool operator==(const ReportContents&) const = default;
    void debug_fmt(common::DebugFormatter& f) const {
        if (const auto* r = tava()) {
            f.debug_tuple("Tava").field(*r).finish();
        } else {
            f.debug_tuple("TavaError").field(*tava_error()).finish();
        }
    }

private:
    std::variant<TavaReport, TavaErrorReport> value_;
};

struct Report {
    std::string report_type;
    ReportDate report_date{};
    AppInfo app;
    UserInfo user;
    OsInfo os;
    quorv_sysinfo::MachineInfo machine;
    std::optional<ReportContents> contents;

    bool operator==(const Report&) const = default;
    void debug_fmt(common::DebugFormatter& f) const {
        std::string date = format_report_date(report_date);
        f.debug_struct("Report")
            .field("report_type", report_type)
            .field("report_date", common::RawName{date})
            .field("app", app)
            .field("user", user)
            .field("os", os)
            .field("machine", machine)
            .field("contents", contents)
            .finish();
    }
};

/// The JSON writer's error.
class JsonError {
public:
    explicit JsonError(std::string message) : message_(std::move(message)) {}
    const std::string& message() const { return message_; }
    bool operator==(const JsonError&) const = default;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_tuple("Error").field(message_).finish();
    }

private:
    std::string message_;
};

/// The report's compact JSON text, as bytes.
[[nodiscard]] std::expected<std::vector<uint8_t>, JsonError> to_json_bytes(const Report& report);

void to_json(nlohmann::ordered_json& j, const AppInfo& v);
void to_json(nlohmann::ordered_json& j, const UserInfo& v);
void to_json(nlohmann::ordered_json& j, const OsInfo& v);
void to_json(nlohmann::ordered_json& j, const TavaInfo& v);
void to_json(nlohmann::ordered_json& j, const TestDetails& v);
void to_json(nlohmann::ordered_json& j, const TavaReport& v);
void to_json(nlohmann::ordered_json& j, const TavaErrorReport& v);
void to_json(nlohmann::ordered_json& j, const ReportContents& v);
void to_json(nlohmann::ordered_json& j, const Report& v);

}  // namespace quorv_reporting::quorv_report
