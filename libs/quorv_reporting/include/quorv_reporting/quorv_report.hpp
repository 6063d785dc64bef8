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
#include "common/variant.hpp"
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

/// A report's date as its fields show it: `format_report_date`, bare in
/// the debug form and a string in JSON.
struct ReportDateText {
    ReportDate date;
    void debug_fmt(common::DebugFormatter& f) const { f.write(format_report_date(date)); }
};

struct AppInfo {
    std::optional<std::string> prefix;
    std::string name;
    std::string version;

    bool operator==(const AppInfo&) const = default;
    template <class Visit>
    void fields(Visit&& visit) const {
        visit("prefix", prefix);
        visit("name", name);
        visit("version", version);
    }
    void debug_fmt(common::DebugFormatter& f) const { common::debug_fields(f, "AppInfo", *this); }
};

struct UserInfo {
    std::string uuid;
    std::optional<std::string> name;
    std::optional<std::string> email;

    bool operator==(const UserInfo&) const = default;
    template <class Visit>
    void fields(Visit&& visit) const {
        visit("uuid", uuid);
        visit("name", name);
        visit("email", email);
    }
    void debug_fmt(common::DebugFormatter& f) const { common::debug_fields(f, "UserInfo", *this); }
};

struct OsInfo {
    std::string platform;
    std::string name;
    std::string version;
    std::string build;

    bool operator==(const OsInfo&) const = default;
    template <class Visit>
    void fields(Visit&& visit) const {
        visit("platform", platform);
        visit("name", name);
        visit("version", version);
        visit("build", build);
    }
    void debug_fmt(common::DebugFormatter& f) const { common::debug_fields(f, "OsInfo", *this); }
};

struct TavaInfo {
    std::string kind;
    std::string fw_version;

    bool operator==(const TavaInfo&) const = default;
    template <class Visit>
    void fields(Visit&& visit) const {
        visit("kind", kind);
        visit("fw_version", fw_version);
    }
    void debug_fmt(common::DebugFormatter& f) const { common::debug_fields(f, "TavaInfo", *this); }
};

struct TestDetails {
    uint8_t num = 0;
    std::string result;
    std::string name;
    std::string details;
    Duration duration{};

    bool operator==(const TestDetails&) const = default;
    template <class Visit>
    void fields(Visit&& visit) const {
        visit("num", num);
        visit("result", result);
        visit("name", name);
        visit("details", details);
        visit("duration", duration);
    }
    void debug_fmt(common::DebugFormatter& f) const {
        common::debug_fields(f, "TestDetails", *this);
    }
};

struct TavaReport {
    Duration duration{};
    TavaInfo tava;
    std::string result_summary;
    std::vector<TestDetails> tests;

    bool operator==(const TavaReport&) const = default;
    template <class Visit>
    void fields(Visit&& visit) const {
        visit("duration", duration);
        visit("tava", tava);
        visit("result_summary", result_summary);
        visit("tests", tests);
    }
    void debug_fmt(common::DebugFormatter& f) const {
        common::debug_fields(f, "TavaReport", *this);
    }
};

struct TavaErrorReport {
    std::string error_reason;

    bool operator==(const TavaErrorReport&) const = default;
    template <class Visit>
    void fields(Visit&& visit) const {
        visit("error_reason", error_reason);
    }
    void debug_fmt(common::DebugFormatter& f) const {
        common::debug_fields(f, "TavaErrorReport", *this);
    }
};

/// What a report is about: a test run (`Tava`) or a unit that could not be
/// used (`TavaError`).
class ReportContents {
public:
    using Variant = std::variant<TavaReport, TavaErrorReport>;

    template <common::AlternativeOf<Variant> V>
    ReportContents(V&& report) : value_(std::forward<V>(report)) {}  // NOLINT: implicit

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
    Variant value_;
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
    template <class Visit>
    void fields(Visit&& visit) const {
        visit("report_type", report_type);
        visit("report_date", ReportDateText{report_date});
        visit("app", app);
        visit("user", user);
        visit("os", os);
        visit("machine", machine);
        visit("contents", contents);
    }
    void debug_fmt(common::DebugFormatter& f) const { common::debug_fields(f, "Report", *this); }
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

/// Records are written by their fields (keys in field order).
template <common::HasFields R>
void to_json(nlohmann::ordered_json& j, const R& record) {
    j = quorv_sysinfo::json_fields(record);
}
void to_json(nlohmann::ordered_json& j, const ReportDateText& v);
void to_json(nlohmann::ordered_json& j, const ReportContents& v);

}  // namespace quorv_reporting::quorv_report
