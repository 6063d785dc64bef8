#pragma once
// Building a report and sending it to the report service.
//
//   auto report = ReportBuilder().report_type("tava").app(app).user(user)
//                     .contents(contents).build();
//   if (report) { auto answer = upload_report(*report); }

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "common/debug.hpp"
#include "common/io_error.hpp"
#include "common/variant.hpp"
#include "quorv_reporting/profile.hpp"
#include "quorv_reporting/quorv_report.hpp"

namespace quorv_reporting::quorv_report {

/// The report service's answer. The program does not act on `success`: an
/// answer that reads at all means the report was taken.
struct ReportResponse {
    bool success = false;
    std::optional<std::string> report_id;
    std::optional<std::string> details;

    bool operator==(const ReportResponse&) const = default;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("ReportResponse")
            .field("success", success)
            .field("report_id", report_id)
            .field("details", details)
            .finish();
    }
};

/// Reads the service's answer: an object with "success" (a boolean, required),
/// "report_id" and "details" (strings; null or missing: absent), other keys
/// skipped whatever their value; or an array of exactly those three values.
/// A key given twice, anything but white space after the value, or any other
/// shape is an I/O error "Failed to read JSON: " + the reason.
[[nodiscard]] std::expected<ReportResponse, common::IoError> parse_report_response(
    std::span<const uint8_t> body);

/// Why a report could not be built or sent. Its debug form is what the
/// caller logs: `MissingRequiredData`, `ServerError("Invalid Response: ...")`.
class ReportError {
public:
    struct SerializationError {
        static constexpr std::string_view kName = "SerializationError";
        JsonError error;
    };
    struct MissingRequiredData {
        static constexpr std::string_view kName = "MissingRequiredData";
    };
    struct SysinfoError {
        static constexpr std::string_view kName = "SysinfoError";
        SystemInfoError error;
    };
    struct InvalidApiKeyError {
        static constexpr std::string_view kName = "InvalidApiKeyError";
    };
    struct ServerError {
        static constexpr std::string_view kName = "ServerError";
        std::string text;
    };
    struct IoError {
        static constexpr std::string_view kName = "IoError";
        common::IoError error;
    };
    using Variant = std::variant<SerializationError, MissingRequiredData, SysinfoError,
                                 InvalidApiKeyError, ServerError, IoError>;

    template <common::AlternativeOf<Variant> V>
    ReportError(V&& kind) : value_(std::forward<V>(kind)) {}  // NOLINT: implicit

    const Variant& value() const { return value_; }
    template <class K>
    const K* get_if() const {
        return std::get_if<K>(&value_);
    }
    std::string_view name() const;
    void debug_fmt(common::DebugFormatter& f) const;

private:
    Variant value_;
};

class ReportBuilder {
public:
    /// report_type "sysinfo", nothing else set.
    ReportBuilder() = default;

    [[nodiscard]] ReportBuilder report_type(std::string type) &&;
    [[nodiscard]] ReportBuilder app(AppInfo app) &&;
    [[nodiscard]] ReportBuilder user(UserInfo user) &&;
    [[nodiscard]] ReportBuilder contents(ReportContents contents) &&;

    /// The report with the machine and operating-system profile and the
    /// current date; MissingRequiredData (before anything is gathered)
    /// without an application or a user.
    [[nodiscard]] std::expected<Report, ReportError> build() &&;

private:
    std::string report_type_ = "sysinfo";
    std::optional<AppInfo> app_;
    std::optional<UserInfo> user_;
    std::optional<ReportContents> contents_;
};

/// Sends the report to the report service and reads its answer.
[[nodiscard]] std::expected<ReportResponse, ReportError> upload_report(const Report& report);
/// What upload_report does.
[[nodiscard]] std::expected<ReportResponse, ReportError> post_report(const Report& report);

}  // namespace quorv_reporting::quorv_report
