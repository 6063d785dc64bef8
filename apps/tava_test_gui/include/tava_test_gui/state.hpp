#pragma once
// The user's saved details: name, e-mail, installation id and the image name
// of the last identified unit, kept in "integrity.json" in the user's roaming
// application data.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "common/debug.hpp"
#include "common/io_error.hpp"
#include "common/variant.hpp"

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

    /// Details the program accepts: a name of at least 3 and an e-mail of at
    /// least 5 UTF-8 bytes.
    bool complete() const { return name.size() >= 3 && email.size() >= 5; }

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

/// Why the saved details could not be read. The variant name is its text
/// and its debug form alike; a file error keeps the I/O error behind it.
class LoadError {
public:
    /// The file cannot be opened or read.
    struct FileError {
        static constexpr std::string_view kName = "FileError";
        std::optional<common::IoError> error;
        bool operator==(const FileError&) const = default;
    };
    /// The content is not a valid saved state.
    struct FormatError {
        static constexpr std::string_view kName = "FormatError";
        bool operator==(const FormatError&) const = default;
    };
    /// The kinds; `Kind` numbers each by its place here.
    using Variant = std::variant<FileError, FormatError>;
    enum class Kind : uint8_t {
        FileError = common::index_of<FileError, Variant>,
        FormatError = common::index_of<FormatError, Variant>,
    };

    template <common::AlternativeOf<Variant> V>
    LoadError(V&& kind) : variant_(std::forward<V>(kind)) {}  // NOLINT: implicit
    /// The kind alone, without the I/O error behind it.
    explicit LoadError(Kind kind);

    Kind kind() const { return static_cast<Kind>(variant_.index()); }
    const Variant& variant() const { return variant_; }
    /// The variant name, also its display text and its debug form.
    std::string_view name() const { return common::kind_name(variant_); }
    std::string message() const { return std::string(name()); }
    /// The I/O error of a `FileError`; null for the other kinds and for an
    /// error made from its kind alone.
    const common::IoError* io_error() const;
    void debug_fmt(common::DebugFormatter& f) const { f.write(name()); }
    bool operator==(const LoadError&) const = default;
    /// Whether it is of that kind, whatever the I/O error behind it.
    bool operator==(Kind kind) const { return this->kind() == kind; }

private:
    Variant variant_;
};

/// Why the saved details could not be written. The variant name is its text
/// and its debug form alike; each kind but `FormatError` keeps the I/O error
/// behind it.
class SaveError {
public:
    /// The folder cannot be created.
    struct DirectoryError {
        static constexpr std::string_view kName = "DirectoryError";
        std::optional<common::IoError> error;
        bool operator==(const DirectoryError&) const = default;
    };
    /// The file cannot be created (or cannot replace the old one).
    struct FileError {
        static constexpr std::string_view kName = "FileError";
        std::optional<common::IoError> error;
        bool operator==(const FileError&) const = default;
    };
    /// Writing fails.
    struct WriteError {
        static constexpr std::string_view kName = "WriteError";
        std::optional<common::IoError> error;
        bool operator==(const WriteError&) const = default;
    };
    /// The record cannot be serialised.
    struct FormatError {
        static constexpr std::string_view kName = "FormatError";
        bool operator==(const FormatError&) const = default;
    };
    /// The kinds; `Kind` numbers each by its place here.
    using Variant = std::variant<DirectoryError, FileError, WriteError, FormatError>;
    enum class Kind : uint8_t {
        DirectoryError = common::index_of<DirectoryError, Variant>,
        FileError = common::index_of<FileError, Variant>,
        WriteError = common::index_of<WriteError, Variant>,
        FormatError = common::index_of<FormatError, Variant>,
    };

    template <common::AlternativeOf<Variant> V>
    SaveError(V&& kind) : variant_(std::forward<V>(kind)) {}  // NOLINT: implicit
    /// The kind alone, without the I/O error behind it.
    explicit SaveError(Kind kind);

    Kind kind() const { return static_cast<Kind>(variant_.index()); }
    const Variant& variant() const { return variant_; }
    /// The variant name, also its display text and its debug form.
    std::string_view name() const { return common::kind_name(variant_); }
    std::string message() const { return std::string(name()); }
    /// The I/O error behind the failure; null for `FormatError` and for an
    /// error made from its kind alone.
    const common::IoError* io_error() const;
    void debug_fmt(common::DebugFormatter& f) const { f.write(name()); }
    bool operator==(const SaveError&) const = default;
    /// Whether it is of that kind, whatever the I/O error behind it.
    bool operator==(Kind kind) const { return this->kind() == kind; }

private:
    Variant variant_;
};

/// Roaming application data / "Quorvane" / "Integrity" / "data" /
/// "integrity.json"; the current directory's "integrity.json" when those
/// folders cannot be named, and the bare file name when neither can.
std::filesystem::path integrity_json_path();

[[nodiscard]] std::expected<SavedState, LoadError> load_saved_state();
/// Writes the state pretty-printed. The old file is replaced only once the
/// new text is completely written, so a failed save leaves it as it was.
[[nodiscard]] std::expected<void, SaveError> save_saved_state(SavedState&& state);
/// Deletes the file; a failure is logged.
void clear_user_details();
/// Hands the user to the crash reporter (id, username, email, ip_address).
void set_crash_reporter_user(const UserDetails& details);

}  // namespace tava_test_gui::state
