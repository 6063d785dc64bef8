#pragma once
// The user's saved details: name, e-mail, installation id and the image name
// of the last identified unit, kept in "integrity.json" in the user's roaming
// application data.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/debug.hpp"

namespace tava_test_gui::state {

struct UserDetails {
    std::string name;
    std::string email;
    /// Installation id: a random (version 4) UUID, hyphenated lower case.
    std::string uuid;
    /// "TAVA_USBC" or "TAVA_HDMI".
    std::string tava_type;

    /// A new record: a fresh random `uuid`, `tava_type` "TAVA_USBC", empty
    /// `name` and `email`.
    UserDetails();
    UserDetails(std::string name, std::string email, std::string uuid, std::string tava_type)
        : name(std::move(name)),
          email(std::move(email)),
          uuid(std::move(uuid)),
          tava_type(std::move(tava_type)) {}

    bool operator==(const UserDetails&) const = default;
    /// The fields in order, for the debug form and the saved file alike.
    template <class Visit>
    void fields(Visit&& visit) const {
        visit("name", name);
        visit("email", email);
        visit("uuid", uuid);
        visit("tava_type", tava_type);
    }
    void debug_fmt(common::DebugFormatter& f) const {
        common::debug_fields(f, "UserDetails", *this);
    }
};

/// A random (version 4) UUID as 36 characters of hyphenated lower-case hex,
/// from the system's random source.
std::string new_uuid();

/// The content of "integrity.json".
struct SavedState {
    UserDetails user_details;

    bool operator==(const SavedState&) const = default;
    /// The fields in order, for the debug form and the saved file alike.
    template <class Visit>
    void fields(Visit&& visit) const {
        visit("user_details", user_details);
    }
    void debug_fmt(common::DebugFormatter& f) const {
        common::debug_fields(f, "SavedState", *this);
    }
};

class LoadError {
public:
    enum class Kind : uint8_t {
        FileError = 0,    // the file cannot be opened or read
        FormatError = 1,  // the content is not a valid saved state
    };
    constexpr LoadError(Kind kind) : kind_(kind) {}  // NOLINT: implicit from a variant
    Kind kind() const { return kind_; }
    /// The variant name, also its debug text.
    std::string_view name() const;
    std::string message() const { return std::string(name()); }
    void debug_fmt(common::DebugFormatter& f) const { f.write(name()); }
    bool operator==(const LoadError&) const = default;

private:
    Kind kind_;
};

class SaveError {
public:
    enum class Kind : uint8_t {
        DirectoryError = 0,  // the folder cannot be created
        FileError = 1,       // the file cannot be created
        WriteError = 2,      // writing fails
        FormatError = 3,     // the record cannot be serialised
    };
    constexpr SaveError(Kind kind) : kind_(kind) {}  // NOLINT: implicit from a variant
    Kind kind() const { return kind_; }
    /// The variant name, also its debug text.
    std::string_view name() const;
    std::string message() const { return std::string(name()); }
    void debug_fmt(common::DebugFormatter& f) const { f.write(name()); }
    bool operator==(const SaveError&) const = default;

private:
    Kind kind_;
};

/// Roaming application data / "Quorvane" / "Integrity" / "data" /
/// "integrity.json"; the current directory's "integrity.json" when those
/// folders cannot be named, and the bare file name when neither can.
std::filesystem::path integrity_json_path();

std::expected<SavedState, LoadError> load_saved_state();
/// Writes the state pretty-printed. The old file is replaced only once the
/// new text is completely written, so a failed save leaves it as it was.
std::expected<void, SaveError> save_saved_state(SavedState&& state);
/// Deletes the file; a failure is logged.
void clear_user_details();
/// Hands the user to the crash reporter (id, username, email, ip_address).
void set_crash_reporter_user(const UserDetails& details);

}  // namespace tava_test_gui::state
