/*
 * Gives names and messages to I/O error kinds and numeric OS codes, and builds and prints IoError
 * values. from_os sorts a code into a kind and stores the text that os_error_text gives for it.
 * message and debug_fmt each pick one of three shapes. An error with an OS code shows the code and
 * text. Otherwise, non-empty custom text is shown. Failing both, only the kind is shown.
 */
#include "common/io_error.hpp"

#include <fmt/format.h>

namespace common {

std::string_view io_error_kind_name(IoErrorKind kind) {
    switch (kind) {
        case IoErrorKind::NotFound:
            return "NotFound";
        case IoErrorKind::PermissionDenied:
            return "PermissionDenied";
        case IoErrorKind::AlreadyExists:
            return "AlreadyExists";
        case IoErrorKind::InvalidInput:
            return "InvalidInput";
        case IoErrorKind::InvalidData:
            return "InvalidData";
        case IoErrorKind::TimedOut:
            return "TimedOut";
        case IoErrorKind::WriteZero:
            return "WriteZero";
        case IoErrorKind::Interrupted:
            return "Interrupted";
        case IoErrorKind::Unsupported:
            return "Unsupported";
        case IoErrorKind::UnexpectedEof:
            return "UnexpectedEof";
        case IoErrorKind::OutOfMemory:
            return "OutOfMemory";
        case IoErrorKind::Other:
            return "Other";
        case IoErrorKind::Uncategorized:
            return "Uncategorized";
    }
    // This covers values that match no enumerator, so every input gets a name.
    return "Other";
}

std::string_view io_error_kind_text(IoErrorKind kind) {
    switch (kind) {
        case IoErrorKind::NotFound:
            return "entity not found";
        case IoErrorKind::PermissionDenied:
            return "permission denied";
        case IoErrorKind::AlreadyExists:
            return "entity already exists";
        case IoErrorKind::InvalidInput:
            return "invalid input parameter";
        case IoErrorKind::InvalidData:
            return "invalid data";
        case IoErrorKind::TimedOut:
            return "timed out";
        case IoErrorKind::WriteZero:
            return "write zero";
        case IoErrorKind::Interrupted:
            return "operation interrupted";
        case IoErrorKind::Unsupported:
            return "unsupported";
        case IoErrorKind::UnexpectedEof:
            return "unexpected end of file";
        case IoErrorKind::OutOfMemory:
            return "out of memory";
        case IoErrorKind::Other:
            return "other error";
        case IoErrorKind::Uncategorized:
            return "uncategorized error";
    }
    // As with names, an out-of-range kind falls back to the generic text.
    return "other error";
}

std::string os_error_text(uint32_t code) {
    switch (code) {
        case 2:
            return "The system cannot find the file specified.";
        case 3:
            return "The system cannot find the path specified.";
        case 4:
            return "The system cannot open the file.";
        case 5:
            return "Access is denied.";
        case 6:
            return "The handle is invalid.";
        case 17:
            return "The system cannot move the file to a different disk drive.";
        case 19:
            return "The media is write protected.";
        case 31:
            return "A device attached to the system is not functioning.";
        case 80:
            return "The file exists.";
        case 87:
            return "The parameter is incorrect.";
        case 112:
            return "There is not enough space on the disk.";
        case 121:
            return "The semaphore timeout period has expired.";
        case 183:
            return "Cannot create a file when that file already exists.";
        case 206:
            return "The filename or extension is too long.";
        case 1167:
            return "The device is not connected.";
        case 1921:
            return "The name of the file cannot be resolved by the system.";
        case 0xC01E0580:
            return "Monitor does not support I2C.";  // not exact system wording
        case 0xC01E0582:
            return "An error occurred while transmitting data to the device on the I2C bus.";
        case 0xC01E0583:
            return "An error occurred while receiving data from the device on the I2C bus.";
        case 0xC01E0584:
            return "The monitor does not support the specified VCP code.";
        case 0xC01E0585:
            return "The data received from the monitor is invalid.";
        case 0xC01E058C:
            return "The function failed because an invalid monitor handle was passed to it.";
        case 0xC01E058D:
            return "The monitor connected to the specified video output no longer has an I2C bus.";
        default:
            // Unlisted codes keep their number in the text, in lowercase hex, so an unknown code
            // stays traceable.
            return fmt::format("Unknown error (0x{:x})", code);
    }
}

IoError IoError::from_os(uint32_t code) {
    IoErrorKind kind = IoErrorKind::Uncategorized;
    // Only the listed codes get a specific kind, and every other code stays Uncategorized. The
    // text still comes from os_error_text, so an unmapped code keeps a readable message.
    switch (code) {
        case 2:
        case 3:
            kind = IoErrorKind::NotFound;
            break;
        case 5:
            kind = IoErrorKind::PermissionDenied;
            break;
        case 80:
        case 183:
            kind = IoErrorKind::AlreadyExists;
            break;
        case 87:
            kind = IoErrorKind::InvalidInput;
            break;
        case 121:
            kind = IoErrorKind::TimedOut;
            break;
        default:
            break;
    }
    return IoError(kind, code, os_error_text(code));
}

std::string IoError::message() const {
    if (os_code_) {
        // The code is cast to signed 32-bit, so codes at or above 0x80000000, like the 0xC01E…
        // group, print as negative numbers.
        return fmt::format("{} (os error {})", text_, static_cast<int32_t>(*os_code_));
    }
    // Custom text wins. An error with neither a code nor text falls back to the generic text for
    // its kind.
    if (!text_.empty()) {
        return text_;
    }
    return std::string(io_error_kind_text(kind_));
}

void IoError::debug_fmt(DebugFormatter& f) const {
    // The checks run in the same order as message(), so both functions label a given error the
    // same way.
    if (os_code_) {
        f.debug_struct("Os")
            .field("code", static_cast<int32_t>(*os_code_))
            .field("kind", RawName{io_error_kind_name(kind_)})
            .field("message", text_)
            .finish();
    } else if (!text_.empty()) {
        // This is a custom error, shown with its kind and its own text under the "error" field.
        f.debug_struct("Custom")
            .field("kind", RawName{io_error_kind_name(kind_)})
            .field("error", text_)
            .finish();
    } else {
        // This is a kind-only error, printed as a one-field tuple holding the kind name.
        f.debug_tuple("Kind").field(RawName{io_error_kind_name(kind_)}).finish();
    }
}

}  // namespace common
