#pragma once
// An I/O error value in the shape the program's error texts rely on: a kind,
// and either an operating-system error code or a message of its own.
//   display: "failed to fill whole buffer", or "<system text> (os error N)"
//   debug:   Custom { kind: UnexpectedEof, error: "failed to fill whole buffer" }
//            Os { code: N, kind: Uncategorized, message: "<system text>" }
//            Kind(NotFound)

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/debug.hpp"

namespace common {

enum class IoErrorKind {
    NotFound,
    PermissionDenied,
    AlreadyExists,
    InvalidInput,
    InvalidData,
    TimedOut,
    WriteZero,
    Interrupted,
    Unsupported,
    UnexpectedEof,
    OutOfMemory,
    Other,
    Uncategorized,
};

/// "NotFound", "UnexpectedEof", ...
std::string_view io_error_kind_name(IoErrorKind kind);
/// "entity not found", "unexpected end of file", ...
std::string_view io_error_kind_text(IoErrorKind kind);

/// The system's text for a Windows error code (as FormatMessage gives it,
/// without the trailing period and line break), or a generic text for codes
/// the table does not know.
std::string os_error_text(uint32_t code);

class IoError {
public:
    /// An error of a kind with no further detail.
    static IoError from_kind(IoErrorKind kind) { return IoError(kind, std::nullopt, {}); }
    /// An error of a kind with a message of its own.
    static IoError custom(IoErrorKind kind, std::string message) {
        return IoError(kind, std::nullopt, std::move(message));
    }
    /// A failed system call, by its Windows error code.
    static IoError from_os(uint32_t code);

    IoErrorKind kind() const { return kind_; }
    std::optional<uint32_t> os_code() const { return os_code_; }
    std::string message() const;
    void debug_fmt(DebugFormatter& f) const;

    bool operator==(const IoError&) const = default;

private:
    IoError(IoErrorKind k, std::optional<uint32_t> code, std::string msg)
        : kind_(k), os_code_(code), text_(std::move(msg)) {}
    IoErrorKind kind_;
    std::optional<uint32_t> os_code_;
    std::string text_;
};

}  // namespace common
