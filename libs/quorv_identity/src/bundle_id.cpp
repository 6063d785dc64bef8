/*
 * Parses and prints three-part bundle ids. parse() splits on every dot and requires exactly three
 * parts. It lowers the first two with ascii_lower and checks them against the allowed values, and
 * it keeps the application as written. Each failure goes through invalid(), which logs the whole
 * text once and returns an InvalidInput error.
 */
#include "quorv_identity/bundle_id.hpp"

#include <vector>

#include "quorv_logger/log.hpp"

namespace quorv_identity {

namespace {

constexpr std::string_view kLogTarget = "quorv_identity::bundle_id";

// Lowers ASCII A to Z only; every other byte, including those of UTF-8 text, is kept.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// Every dot splits, and empty parts are kept: "" gives one empty part, and "com.quorvane." gives
// three, the last one empty.
std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t dot = text.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
}

common::IoError invalid(std::string_view text, const char* message) {
    LOG_ERROR("Invalid BundleID: {}", text);
    return common::IoError::custom(common::IoErrorKind::InvalidInput, message);
}

}  // namespace

BundleID::BundleID(std::string application) : BundleID("com", "quorvane", std::move(application)) {}

std::expected<BundleID, common::IoError> BundleID::parse(std::string_view text) {
    auto parts = split_dots(text);
    // The parts are counted before any other check, so "com.quorvane.tava.updater" fails here with
    // four parts.
    if (parts.size() != 3) {
        return std::unexpected(invalid(text, "Invalid BundleID string, wrong number of elements"));
    }
    if (ascii_lower(parts[0]) != "com") {
        return std::unexpected(
            invalid(text, "Invalid BundleID string, only 'com' qualifier supported"));
    }
    std::string organization = ascii_lower(parts[1]);
    if (organization != "quorvane" && organization != "quorv-hq") {
        return std::unexpected(invalid(text, "Invalid BundleID string, invalid organization"));
    }
    return BundleID("com", std::move(organization), std::string(parts[2]));
}

std::string BundleID::to_string() const {
    return qualifier_ + "." + organization_ + "." + application_;
}

std::optional<ProjectDirs> BundleID::project_dirs() const {
    return ProjectDirs::from(qualifier_, organization_, application_);
}

}  // namespace quorv_identity
