#include "tava_test_gui/state.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cerrno>
#include <chrono>
#include <optional>
#include <random>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/clock.hpp"
#include "common/file.hpp"
#include "common/io_error.hpp"
#include "common/utf.hpp"
#include "platform/bcrypt.hpp"
#include "platform/process.hpp"
#include "platform/scoped_handle.hpp"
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

// Whether the process with this id still runs. One that cannot be asked
// about (another user's) counts as running, and so does one that ended with
// the code that also means "still active".
bool process_runs(uint32_t process_id) {
    const platform::ScopedHandle process(
        platform::OpenProcess(platform::kProcessQueryLimitedInformation, 0, process_id));
    if (!process) {
        return platform::GetLastError() != platform::kErrorInvalidParameter;
    }
    platform::DWORD code = 0;
    return platform::GetExitCodeProcess(process.get(), &code) == 0 ||
           code == platform::kStillActive;
}

// A record as JSON: its fields as keys in field order, texts repaired where
// they are not UTF-8.
template <common::HasFields R>
nlohmann::ordered_json json_record(const R& record) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    record.fields([&j](std::string_view key, const auto& value) {
        if constexpr (common::HasFields<std::remove_cvref_t<decltype(value)>>) {
            j[std::string(key)] = json_record(value);
        } else {
            j[std::string(key)] = common::utf8_lossy(value);
        }
    });
    return j;
}

// The saved state's text: pretty JSON, two-space indents, keys in field
// order, no trailing line feed.
std::string to_text(const SavedState& state) {
    return json_record(state).dump(2);
}

// A record's keys in field order, each with the keys of its own fields
// where it is a record.
struct Keys {
    std::string_view key;
    std::vector<Keys> fields;
};

template <common::HasFields R>
std::vector<Keys> keys_of(const R& record) {
    std::vector<Keys> out;
    record.fields([&out](std::string_view key, const auto& value) {
        Keys k{key, {}};
        if constexpr (common::HasFields<std::remove_cvref_t<decltype(value)>>) {
            k.fields = keys_of(value);
        }
        out.push_back(std::move(k));
    });
    return out;
}

// The saved state's keys, from a record that makes no installation id.
const std::vector<Keys>& saved_state_keys() {
    static const auto* keys =
        new std::vector<Keys>(keys_of(SavedState{UserDetails({}, {}, {}, {})}));
    return *keys;
}

bool read_value(const nlohmann::json& j, std::string& text) {
    if (!j.is_string()) {
        return false;
    }
    text = j.get<std::string>();
    return true;
}

// Visits a record's fields for writing. A record lists its fields through
// a const view; the record itself is not const, so they may be written.
template <common::HasFields R, class Visit>
void fill_fields(R& record, Visit&& visit) {
    std::as_const(record).fields([&visit](std::string_view key, const auto& field) {
        visit(key, const_cast<std::remove_cvref_t<decltype(field)>&>(field));
    });
}

// A record from an object, each field's key once in any order, unknown keys
// ignored; a nested record may also be an array of its fields in order.
template <common::HasFields R>
bool read_value(const nlohmann::json& j, R& record, bool nested = true) {
    bool ok = true;
    if (j.is_object()) {
        fill_fields(record, [&](std::string_view key, auto& value) {
            auto v = j.find(std::string(key));
            ok = ok && v != j.end() && read_value(*v, value);
        });
    } else if (nested && j.is_array()) {
        size_t i = 0;
        fill_fields(record, [&](std::string_view, auto& value) {
            ok = ok && i < j.size() && read_value(j[i], value);
            ++i;
        });
        ok = ok && i == j.size();
    } else {
        ok = false;
    }
    return ok;
}

// Reads the saved state: keys in any order, unknown keys ignored, each known
// key exactly once with a value of its field's type; the details may also be
// an array of the four texts in field order.
std::optional<SavedState> parse(const std::string& text) {
    using nlohmann::json;
    // No JSON text holds a NUL byte, and the parser would take one for the
    // end of the input and ignore whatever follows it.
    if (text.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    // The parser keeps the last of repeated keys; a known key that comes
    // twice is refused instead. Each open object knows its record's keys,
    // if it is one.
    struct Frame {
        const std::vector<Keys>* known;  // null: not a record
        std::vector<std::string> seen;
        std::string last_key;
    };
    std::vector<Frame> stack;
    bool duplicate = false;
    json::parser_callback_t callback = [&](int, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start: {
                const std::vector<Keys>* known = nullptr;
                if (stack.empty()) {
                    known = &saved_state_keys();
                } else if (const auto* parent = stack.back().known) {
                    for (const auto& k : *parent) {
                        if (k.key == stack.back().last_key && !k.fields.empty()) {
                            known = &k.fields;
                        }
                    }
                }
                stack.push_back(Frame{known, {}, {}});
                break;
            }
            case json::parse_event_t::array_start:
                stack.push_back(Frame{nullptr, {}, {}});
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
                if (!frame.known) {
                    break;
                }
                for (const auto& k : *frame.known) {
                    if (k.key == frame.last_key) {
                        for (const auto& s : frame.seen) {
                            duplicate = duplicate || s == frame.last_key;
                        }
                        frame.seen.push_back(frame.last_key);
                    }
                }
                break;
            }
            case json::parse_event_t::value:
                break;
        }
        return true;
    };
    json root = json::parse(text, callback, /*allow_exceptions=*/false);
    if (root.is_discarded() || duplicate) {
        return std::nullopt;
    }
    SavedState state{UserDetails({}, {}, {}, {})};
    if (!read_value(root, state, /*nested=*/false)) {
        return std::nullopt;
    }
    return state;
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

LoadError::LoadError(Kind kind) : variant_(FormatError{}) {
    switch (kind) {
        case Kind::FileError:
            variant_ = FileError{};
            break;
        case Kind::FormatError:
            break;
    }
}

const common::IoError* LoadError::io_error() const {
    const auto* k = std::get_if<FileError>(&variant_);
    return k && k->error ? &*k->error : nullptr;
}

SaveError::SaveError(Kind kind) : variant_(FormatError{}) {
    switch (kind) {
        case Kind::DirectoryError:
            variant_ = DirectoryError{};
            break;
        case Kind::FileError:
            variant_ = FileError{};
            break;
        case Kind::WriteError:
            variant_ = WriteError{};
            break;
        case Kind::FormatError:
            break;
    }
}

const common::IoError* SaveError::io_error() const {
    return std::visit(
        [](const auto& k) -> const common::IoError* {
            if constexpr (requires { k.error; }) {
                return k.error ? &*k.error : nullptr;
            } else {
                return nullptr;
            }
        },
        variant_);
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

[[nodiscard]] std::expected<SavedState, LoadError> load_saved_state() {
    // Only a regular file is read (a pipe in its place is refused, never
    // waited on), and a file over the limit is refused unread; one that grew
    // since its size was taken is refused too.
    auto bytes = common::read_regular_file(integrity_json_path(), kMaxFileSize);
    if (!bytes) {
        if (bytes.error().stage == common::ReadStage::TooLarge) {
            return std::unexpected(LoadError::FormatError{});
        }
        return std::unexpected(LoadError::FileError{std::move(bytes.error().error)});
    }
    std::string text(bytes->begin(), bytes->end());
    if (!common::is_valid_utf8(text)) {
        return std::unexpected(LoadError::FileError{common::IoError::custom(
            common::IoErrorKind::InvalidData, "stream did not contain valid UTF-8")});
    }
    auto state = parse(text);
    if (!state) {
        return std::unexpected(LoadError::FormatError{});
    }
    return std::move(*state);
}

[[nodiscard]] std::expected<void, SaveError> save_saved_state(SavedState&& state) {
    std::string text;
    try {
        text = to_text(state);
    } catch (const std::exception&) {
        return std::unexpected(SaveError::FormatError{});
    }

    auto path = integrity_json_path();
    std::error_code ec;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) {
            return std::unexpected(SaveError::DirectoryError{common::io_error_from(ec)});
        }
    }

    // A save that was killed mid-way left its temporary file, with the
    // user's name and e-mail, behind: it goes once its process has ended.
    common::remove_stale_temporaries(path, process_runs);

    // The new text goes to a temporary file of its own beside the old one,
    // which it replaces only when complete: a crash or a failed write never
    // leaves a truncated file (and with it a lost installation id).
    auto saved = common::save_file_atomically(path, text);
    if (!saved) {
        auto& [stage, error] = saved.error();
        if (stage == common::SaveStage::Write) {
            return std::unexpected(SaveError::WriteError{std::move(error)});
        }
        return std::unexpected(SaveError::FileError{std::move(error)});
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
