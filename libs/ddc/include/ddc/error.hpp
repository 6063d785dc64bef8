#pragma once
// The error of the DDC/CI library. A failed Windows call carries the Windows
// error code as an I/O error (GetLastError after the call); the library's own
// failures (a capability string it cannot parse, no physical monitor) carry a
// text.

#include <optional>
#include <string>

#include "common/debug.hpp"
#include "common/io_error.hpp"

namespace ddc {

class DdcError {
public:
    /// A failed Windows call with this error code.
    static DdcError from_os(uint32_t code) { return DdcError(common::IoError::from_os(code), {}); }
    /// A failure of the library itself.
    static DdcError other(std::string text) { return DdcError(std::nullopt, std::move(text)); }

    /// The I/O error a failed Windows call gave, if this is one.
    const std::optional<common::IoError>& io_error() const { return io_; }
    std::string message() const { return io_ ? io_->message() : text_; }
    void debug_fmt(common::DebugFormatter& f) const {
        if (io_) {
            f.debug_tuple("Io").field(*io_).finish();
        } else {
            f.debug_tuple("Other").field(text_).finish();
        }
    }
    bool operator==(const DdcError&) const = default;

private:
    DdcError(std::optional<common::IoError> io, std::string text)
        : io_(std::move(io)), text_(std::move(text)) {}
    std::optional<common::IoError> io_;
    std::string text_;
};

}  // namespace ddc
