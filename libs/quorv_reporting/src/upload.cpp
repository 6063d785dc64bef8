/*
 * Sends a finished report to the report service and reads the service's answer. post_report
 * serializes the report and takes the access key from the current deployment settings, refusing a
 * key that is not UTF-8 or holds control characters. It then posts the JSON with three headers and
 * strips keys from whatever body comes back. Transport failures and error statuses become
 * ServerError; an unreadable body or a malformed answer becomes IoError. ResponseReader reads the
 * answer as a stream of events, accepting either an object or an array of exactly three values.
 * ReportBuilder assembles a report from the caller's app and user info, the gathered machine
 * profile and the clock.
 */
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <set>

#include "common/clock.hpp"
#include "common/utf.hpp"
#include "https_client/client.hpp"
#include "quorv_logger/log.hpp"
#include "quorv_reporting/upload.hpp"
#include "tava_deployment/settings.hpp"

namespace quorv_reporting::quorv_report {

namespace {

constexpr std::string_view kLogTarget = "quorv_reporting::quorv_report";

// ---- the service's answer -------------------------------------------------------

/// Reads the answer without building a document: known keys are checked as
/// they come, duplicates are caught (the document reader would keep the last
/// one silently), everything under an unknown key is skipped.
class ResponseReader : public nlohmann::json_sax<nlohmann::json> {
public:
    // The values 0 to 2 double as positions in the array form, so next_field can cast index_
    // straight to a Field.
    enum Field { Success = 0, ReportId = 1, Details = 2, Unknown = 3 };

    // Filled in as fields arrive; report_id and details stay empty when absent or null.
    ReportResponse response;
    // Set only by a boolean `success`; parse_report_response fails without it, since the object
    // form may leave the key out.
    bool have_success = false;
    std::string error;

    bool null() override { return scalar(Kind::Null, {}); }
    bool boolean(bool v) override {
        // The value is kept in bool_value_ first because scalar carries only text.
        bool_value_ = v;
        return scalar(Kind::Bool, {});
    }
    bool number_integer(number_integer_t) override { return scalar(Kind::Other, {}); }
    bool number_unsigned(number_unsigned_t) override { return scalar(Kind::Other, {}); }
    bool number_float(number_float_t, const string_t&) override { return scalar(Kind::Other, {}); }
    bool string(string_t& v) override { return scalar(Kind::String, std::move(v)); }
    bool binary(binary_t&) override { return scalar(Kind::Other, {}); }

    bool start_object(std::size_t) override { return open(Top::Object); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Top::Array); }
    bool end_array() override {
        // Only the top-level array is counted, since nested arrays close at depth 2 or more. For
        // example, [true,"r2"] ends with index_ 2 and fails as "invalid length 2, expected 3
        // elements".
        if (depth_ == 1 && top_ == Top::Array && index_ != 3) {
            return fail("invalid length " + std::to_string(index_) + ", expected 3 elements");
        }
        return close();
    }

    bool key(string_t& k) override {
        // Keys of nested objects are ignored, so {"x":{"success":1}} neither sets success nor
        // counts as a duplicate.
        if (depth_ != 1) {
            return true;
        }
        // Every top-level key is recorded, unknown ones included, so {"x":1,"x":2} fails as well.
        if (!keys_.insert(k).second) {
            return fail("duplicate field `" + k + "`");
        }
        // Picks the field for the value that follows; any other key maps to Unknown, whose value
        // is skipped however deep it goes.
        field_ = k == "success"     ? Success
                 : k == "report_id" ? ReportId
                 : k == "details"   ? Details
                                    : Unknown;
        return true;
    }

    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& ex) override {
        // Syntax errors from the library land here, such as an empty body or trailing text. An
        // earlier reason from fail() is kept, and returning false stops the parse.
        if (error.empty()) {
            error = ex.what();
        }
        return false;
    }

private:
    enum class Kind { Null, Bool, String, Other };
    // Top records whether the document is an object or an array; the first open decides it.
    enum class Top { None, Object, Array };

    bool fail(std::string why) {
        error = std::move(why);
        return false;
    }

    /// A value at the top level of the answer gets its field here.
    bool next_field() {
        // In the array form, position picks the field: 0 success, 1 report_id, 2 details. A fourth
        // element fails here before it is read. In the object form, key() has already set field_.
        if (top_ == Top::Array) {
            if (index_ >= 3) {
                return fail("trailing element, expected 3 elements");
            }
            field_ = static_cast<Field>(index_++);
        }
        return true;
    }

    bool open(Top kind) {
        // The first container becomes the document itself.
        if (depth_ == 0) {
            top_ = kind;
            depth_ = 1;
            return true;
        }
        if (depth_ == 1) {
            if (!next_field()) {
                return false;
            }
            // A nested container is allowed only under an unknown key. For example, {"details":{}}
            // fails with "invalid type: map for `details`, expected a string"; otherwise depth
            // rises and everything inside is skipped.
            if (field_ != Unknown) {
                return fail(std::string("invalid type: ") +
                            (kind == Top::Object ? "map" : "sequence") + " for " +
                            field_name(field_));
            }
        }
        ++depth_;
        return true;
    }

    bool close() {
        // Closing the top container brings depth back to 0.
        --depth_;
        return true;
    }

    static std::string field_name(Field f) {
        switch (f) {
            case Success:
                return "`success`, expected a boolean";
            case ReportId:
                return "`report_id`, expected a string";
            case Details:
                return "`details`, expected a string";
            case Unknown:
                break;
        }
        return "";
    }

    bool scalar(Kind kind, std::string text) {
        // A bare top-level value such as `true` is refused; only an object or an array can hold
        // the answer.
        if (depth_ == 0) {
            return fail("invalid type: expected struct ReportResponse");
        }
        if (depth_ > 1) {
            return true;  // inside a skipped value
        }
        if (!next_field()) {
            return false;
        }
        switch (field_) {
            case Success:
                if (kind != Kind::Bool) {
                    return fail("invalid type for " + field_name(Success));
                }
                response.success = bool_value_;
                have_success = true;
                return true;
            case ReportId:
            case Details: {
                auto& slot = field_ == ReportId ? response.report_id : response.details;
                // Null clears the optional field, while a null `success` falls through to the type
                // error above.
                if (kind == Kind::Null) {
                    slot.reset();
                    return true;
                }
                if (kind != Kind::String) {
                    return fail("invalid type for " + field_name(field_));
                }
                slot = std::move(text);
                return true;
            }
            case Unknown:
                return true;
        }
        return true;
    }

    Top top_ = Top::None;
    // 0 means outside any container and 1 means inside the top one; anything deeper belongs to a
    // skipped value.
    int depth_ = 0;
    int index_ = 0;
    Field field_ = Unknown;
    bool bool_value_ = false;
    // Transparent comparator; only top-level keys are stored.
    std::set<std::string, std::less<>> keys_;
};

common::IoError json_failure(const std::string& why) {
    // Every answer failure carries this prefix and the InvalidData kind.
    return common::IoError::custom(common::IoErrorKind::InvalidData, "Failed to read JSON: " + why);
}

/// The access key, built for this request: 56 bytes of UTF-8 text.
[[nodiscard]] std::expected<tava_deployment::Secret, ReportError> unmask_api_key(
    const tava_deployment::Settings& settings) {
    tava_deployment::Secret key = tava_deployment::unmask(settings.report_key);
    const std::string_view text = key.text();
    // A header value cannot hold control characters either.
    const bool control = std::any_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
    if (!common::is_valid_utf8(text) || control) {
        // The key is refused before post_report builds the request, so nothing is sent.
        return std::unexpected(ReportError::InvalidApiKeyError{});
    }
    return key;
}

}  // namespace

[[nodiscard]] std::expected<ReportResponse, common::IoError> parse_report_response(
    std::span<const uint8_t> body) {
    ResponseReader reader;
    const bool ok = nlohmann::json::sax_parse(
        body.begin(), body.end(), &reader, nlohmann::json::input_format_t::json, /*strict=*/true);
    if (!ok) {
        // Falls back to "invalid JSON" when the handler recorded no reason.
        return std::unexpected(json_failure(reader.error.empty() ? "invalid JSON" : reader.error));
    }
    // The array form always sets success, because its first element must be a boolean, so only an
    // object can get here without it.
    if (!reader.have_success) {
        return std::unexpected(json_failure("missing field `success`"));
    }
    return std::move(reader.response);
}

// ---- errors -------------------------------------------------------------------------

std::string_view ReportError::name() const {
    return common::kind_name(value_);
}

void ReportError::debug_fmt(common::DebugFormatter& f) const {
    // Only the kinds that carry an error or a text add a field; the others print their bare name,
    // such as "MissingRequiredData".
    auto t = f.debug_tuple(name());
    std::visit(
        [&](const auto& k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, SerializationError> ||
                          std::is_same_v<K, SysinfoError> || std::is_same_v<K, IoError>) {
                t.field(k.error);
            } else if constexpr (std::is_same_v<K, ServerError>) {
                t.field(k.text);
            }
        },
        value_);
    t.finish();
}

// ---- building -------------------------------------------------------------------------

ReportBuilder ReportBuilder::report_type(std::string type) && {
    // Each setter consumes the builder and hands it back, so calls chain from a temporary and a
    // repeated call replaces the earlier value.
    report_type_ = std::move(type);
    return std::move(*this);
}
ReportBuilder ReportBuilder::app(AppInfo app) && {
    app_ = std::move(app);
    return std::move(*this);
}
ReportBuilder ReportBuilder::user(UserInfo user) && {
    user_ = std::move(user);
    return std::move(*this);
}
ReportBuilder ReportBuilder::contents(ReportContents contents) && {
    contents_ = std::move(contents);
    return std::move(*this);
}

std::expected<Report, ReportError> ReportBuilder::build() && {
    // Checked before the profile is gathered, so a missing app or user never costs a profile
    // query.
    if (!app_ || !user_) {
        return std::unexpected(ReportError::MissingRequiredData{});
    }
    auto profile = gather_machine_profile();
    if (!profile) {
        return std::unexpected(ReportError::SysinfoError{std::move(profile.error())});
    }
    Report report;
    report.report_type = std::move(report_type_);
    // Taken from common::clock(), so a virtual clock fixes the date; nanosecond precision feeds
    // the fraction digits of the date text.
    report.report_date =
        std::chrono::time_point_cast<std::chrono::nanoseconds>(common::clock()->system_now());
    report.app = std::move(*app_);
    report.user = std::move(*user_);
    report.os = std::move(profile->os);
    report.machine = std::move(profile->machine);
    // Contents may be left empty; the JSON then ends with "contents":null.
    report.contents = std::move(contents_);
    return report;
}

// ---- sending ------------------------------------------------------------------------

[[nodiscard]] std::expected<ReportResponse, ReportError> upload_report(const Report& report) {
    return post_report(report);
}

[[nodiscard]] std::expected<ReportResponse, ReportError> post_report(const Report& report) {
    // Serialization comes first, so a report that cannot be written fails before the key is read.
    auto json = to_json_bytes(report);
    if (!json) {
        return std::unexpected(ReportError::SerializationError{std::move(json.error())});
    }
    // Read once, so the URL, timeouts, trusted roots, key and redaction all come from the same
    // settings.
    const auto settings = tava_deployment::current();
    auto key = unmask_api_key(*settings);
    if (!key) {
        return std::unexpected(std::move(key.error()));
    }
    https_client::Request request;
    request.method = https_client::Method::Post;
    request.url = settings->report_service.base_url + "/api/reports";
    // The three headers go out in this fixed order, which the tests check.
    request.headers.reserve(3);
    request.headers.push_back({"Accept", "application/json"});
    request.headers.push_back({"Content-Type", "application/json"});
    request.headers.push_back({"x-functions-key", std::string(key->text())});
    request.body = std::move(*json);
    request.connect_timeout = settings->report_service.connect_timeout;
    request.total_timeout = settings->report_service.total_timeout;
    request.trusted_roots_pem = settings->trusted_roots_pem;

    auto response = https_client::send(request);
    // Whatever the server sends back may be logged or kept: no key in it.
    if (response && response->body) {
        tava_deployment::redact_keys(*response->body, *settings);
    }
    if (!response) {
        LOG_ERROR("Error uploading report: {}", response.error().message());
        return std::unexpected(
            ReportError::ServerError{"Invalid Response: " + response.error().message()});
    }
    // Any status of 400 or above is a server error; lower statuses, such as 201, go on to parsing.
    if (response->status >= 400) {
        const std::string outcome = response->read_outcome_debug();
        LOG_ERROR("Error uploading report: {} {}", response->status, outcome);
        return std::unexpected(ReportError::ServerError{"Invalid Response: " + outcome});
    }
    // The status was fine but the body could not be read.
    if (!response->body) {
        return std::unexpected(ReportError::IoError{std::move(response->body.error())});
    }
    auto answer = parse_report_response(*response->body);
    if (!answer) {
        return std::unexpected(ReportError::IoError{std::move(answer.error())});
    }
    return std::move(*answer);
}

}  // namespace quorv_reporting::quorv_report
