#include "tava_test_gui/state.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <optional>
#include <random>
#include <system_error>
#include <vector>

#include "common/clock.hpp"
#include "common/file.hpp"
#include "common/io_error.hpp"
#include "common/utf.hpp"
#include "platform/bcrypt.hpp"
#include "quorv_identity/project_dirs.hpp"
#include "quorv_logger/log.hpp"
#include "tava_test_gui/crash_reporter.hpp"

namespace tava_test_gui::state {

namespace {

constexpr std::string_view kLogTarget = "tava_test_gui::state";
constexpr std::string_view kFileName = "integrity.json";
// No saved state comes near this size; a larger file is refused unread.
constexpr std::uintmax_t kMaxFileSize = 1024 * 1024;

// Random bytes for a UUID. The system's generator practically never fails;
// if it does, the standard library's source stands in so that a new
// installation still gets an id of its own.
std::array<uint8_t, 16> random_uuid_bytes() {
    std::array<uint8_t, 16> bytes{};
    platform::NTSTATUS status =
        platform::BCryptGenRandom(nullptr, bytes.data(), static_cast<platform::ULONG>(bytes.size()),
                                  platform::kBcryptUseSystemPreferredRng);
    if (platform::bcrypt_success(status)) {
        return bytes;
    }
    LOG_WARN("System random source failed (status 0x{:08x}); using the fallback generator",
             static_cast<uint32_t>(status));
    std::mt19937_64 fallback;
    try {
        std::random_device device;
        fallback.seed((static_cast<uint64_t>(device()) << 32) ^ device());
    } catch (...) {
        fallback.seed(static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(common::now().time_since_epoch())
                .count()));
    }
    for (auto& b : bytes) {
        b = static_cast<uint8_t>(fallback());
    }
    return bytes;
}

// The saved state's text: pretty JSON, two-space indents, keys in field
// order, no trailing line feed. Texts that are not UTF-8 are repaired.
std::string to_text(const SavedState& state) {
    const UserDetails& d = state.user_details;
    nlohmann::ordered_json details = nlohmann::ordered_json::object();
    details["name"] = common::utf8_lossy(d.name);
    details["email"] = common::utf8_lossy(d.email);
    details["uuid"] = common::utf8_lossy(d.uuid);
    details["tava_type"] = common::utf8_lossy(d.tava_type);
    nlohmann::ordered_json root = nlohmann::ordered_json::object();
    root["user_details"] = std::move(details);
    return root.dump(2);
}

constexpr std::array<std::string_view, 4> kDetailKeys = {"name", "email", "uuid", "tava_type"};

bool is_detail_key(std::string_view key) {
    for (auto k : kDetailKeys) {
        if (k == key) {
            return true;
        }
    }
    return false;
}

// Reads the saved state: keys in any order, unknown keys ignored, each known
// key exactly once with a text value; the details may also be an array of
// the four texts in field order.
std::optional<SavedState> parse(const std::string& text) {
    using nlohmann::json;
    // No JSON text holds a NUL byte, and the parser would take one for the
    // end of the input and ignore whatever follows it.
    if (text.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    enum class Role { Root, Details, Other };
    struct Frame {
        Role role;
        std::vector<std::string> seen;
        std::string last_key;
    };
    std::vector<Frame> stack;
    bool duplicate = false;
    json::parser_callback_t callback = [&](int, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start: {
                Role role = Role::Other;
                if (stack.empty()) {
                    role = Role::Root;
                } else if (stack.back().role == Role::Root &&
                           stack.back().last_key == "user_details") {
                    role = Role::Details;
                }
                stack.push_back(Frame{role, {}, {}});
                break;
            }
            case json::parse_event_t::array_start:
                stack.push_back(Frame{Role::Other, {}, {}});
                break;
            case json::parse_event_t::object_end:
            case json::parse_event_t::array_end:
                if (!stack.empty()) {
                    stack.pop_back();
                }
                break;
            case json::parse_event_t::key: {
                if (stack.empty() || !parsed.is_string()) {
                    break;
                }
                Frame& frame = stack.back();
                frame.last_key = parsed.get<std::string>();
                bool known = (frame.role == Role::Root && frame.last_key == "user_details") ||
                             (frame.role == Role::Details && is_detail_key(frame.last_key));
                if (known) {
                    for (const auto& k : frame.seen) {
                        duplicate = duplicate || k == frame.last_key;
                    }
                    frame.seen.push_back(frame.last_key);
                }
                break;
            }
            case json::parse_event_t::value:
                break;
        }
        return true;
    };
    json root = json::parse(text, callback, /*allow_exceptions=*/false);
    if (root.is_discarded() || duplicate || !root.is_object()) {
        return std::nullopt;
    }
    auto it = root.find("user_details");
    if (it == root.end()) {
        return std::nullopt;
    }
    std::array<std::string, 4> values;
    if (it->is_object()) {
        for (size_t i = 0; i < kDetailKeys.size(); ++i) {
            auto v = it->find(std::string(kDetailKeys[i]));
            if (v == it->end() || !v->is_string()) {
                return std::nullopt;
            }
            values[i] = v->get<std::string>();
        }
    } else if (it->is_array() && it->size() == kDetailKeys.size()) {
        for (size_t i = 0; i < kDetailKeys.size(); ++i) {
            if (!(*it)[i].is_string()) {
                return std::nullopt;
            }
            values[i] = (*it)[i].get<std::string>();
        }
    } else {
        return std::nullopt;
    }
    return SavedState{UserDetails(std::move(values[0]), std::move(values[1]), std::move(values[2]),
                                  std::move(values[3]))};
}

}  // namespace

UserDetails::UserDetails() : uuid(new_uuid()), tava_type("TAVA_USBC") {}

std::string new_uuid() {
    auto b = random_uuid_bytes();
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    std::string out;
    out.reserve(36);
    for (size_t i = 0; i < b.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out += '-';
        }
        out += fmt::format("{:02x}", b[i]);
    }
    return out;
}

std::string_view LoadError::name() const {
    switch (kind_) {
        case Kind::FileError:
            return "FileError";
        case Kind::FormatError:
            return "FormatError";
    }
    return "FileError";
}

std::string_view SaveError::name() const {
    switch (kind_) {
        case Kind::DirectoryError:
            return "DirectoryError";
        case Kind::FileError:
            return "FileError";
        case Kind::WriteError:
            return "WriteError";
        case Kind::FormatError:
            return "FormatError";
    }
    return "FileError";
}

std::filesystem::path integrity_json_path() {
    // The project's roaming data folder; only the roaming folder is needed
    // (the project folders as a whole need the local one too).
    if (auto roaming = quorv_identity::known_folder(quorv_identity::KnownFolder::RoamingAppData)) {
        return *roaming / "Quorvane" / "Integrity" / "data" / kFileName;
    }
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    if (!ec) {
        return cwd / kFileName;
    }
    return std::filesystem::path(kFileName);
}

std::expected<SavedState, LoadError> load_saved_state() {
    const auto path = integrity_json_path();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::unexpected(LoadError::Kind::FileError);
    }
    std::error_code ec;
    if (auto size = std::filesystem::file_size(path, ec); !ec && size > kMaxFileSize) {
        return std::unexpected(LoadError::Kind::FormatError);
    }
    // Reading stops once past the limit, so a file that grew since its size
    // was taken is refused too.
    std::string text;
    try {
        // The stream library reports some read failures (a folder in the
        // file's place) by throwing.
        std::array<char, 64 * 1024> chunk;
        while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0) {
            text.append(chunk.data(), static_cast<size_t>(in.gcount()));
            if (text.size() > kMaxFileSize) {
                return std::unexpected(LoadError::Kind::FormatError);
            }
        }
    } catch (const std::exception&) {
        return std::unexpected(LoadError::Kind::FileError);
    }
    if (in.bad() || !common::is_valid_utf8(text)) {
        return std::unexpected(LoadError::Kind::FileError);
    }
    auto state = parse(text);
    if (!state) {
        return std::unexpected(LoadError::Kind::FormatError);
    }
    return std::move(*state);
}

std::expected<void, SaveError> save_saved_state(SavedState&& state) {
    std::string text;
    try {
        text = to_text(state);
    } catch (const std::exception&) {
        return std::unexpected(SaveError::Kind::FormatError);
    }

    auto path = integrity_json_path();
    std::error_code ec;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) {
            return std::unexpected(SaveError::Kind::DirectoryError);
        }
    }

    // The new text goes to a temporary file of its own beside the old one,
    // which it replaces only when complete: a crash or a failed write never
    // leaves a truncated file (and with it a lost installation id).
    auto saved = common::save_file_atomically(path, text);
    if (!saved) {
        return std::unexpected(saved.error().stage == common::SaveStage::Write
                                   ? SaveError::Kind::WriteError
                                   : SaveError::Kind::FileError);
    }
    return {};
}

void clear_user_details() {
    auto path = integrity_json_path();
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        ec = std::make_error_code(std::errc::is_a_directory);
    } else if (!std::filesystem::remove(path, ec) && !ec) {
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
    }
    if (ec) {
        LOG_ERROR("Failed to clear user details: {}",
                  common::debug_string(common::io_error_from(ec)));
    }
}

void set_crash_reporter_user(const UserDetails& details) {
    auto reporter = CrashReporter::current();
    if (!reporter) {
        return;
    }
    reporter->set_user({
        {"id", details.uuid},
        {"username", details.name},
        {"email", details.email},
        {"ip_address", "{{auto}}"},
    });
}

}  // namespace tava_test_gui::state
