#pragma once
// Running an external program: its arguments quoted into one command line by
// the Windows rules. Either to its end, with its standard output and error
// collected at the same time (so a program that writes much to either never
// waits on a full pipe) and its exit status; or detached, left to run on its
// own.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "common/debug.hpp"
#include "common/io_error.hpp"

namespace tarnel_reporter::process {

struct ExitStatus {
    uint32_t code = 0;

    bool success() const { return code == 0; }
    /// "exit code: 1".
    std::string text() const;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_tuple("ExitStatus").field(code).finish();
    }
    bool operator==(const ExitStatus&) const = default;
};

struct Output {
    ExitStatus status;
    std::string stdout_bytes;
    std::string stderr_bytes;

    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("Output")
            .field("status", status)
            .field("stdout", stdout_bytes)
            .field("stderr", stderr_bytes)
            .finish();
    }
};

/// One argument as the C runtime of the started program reads it back: as
/// it is when it is not empty and holds no space, tab, line feed, vertical
/// tab or quote; otherwise in quotes, with the backslashes before a quote
/// (and before the closing quote) doubled and each quote escaped.
std::u16string quote_argument(std::u16string_view arg);
/// The program's name and its quoted arguments, separated by spaces.
std::u16string command_line(std::string_view program, std::span<const std::string> args);

/// Starts `program` (UTF-8 arguments) and waits for it to end. Fails with
/// the system's error when it cannot be started.
[[nodiscard]] std::expected<Output, common::IoError> run(std::string_view program,
                                                         std::span<const std::string> args);

/// Starts `program` (UTF-8 arguments) without waiting for it; the handles
/// the start gives are closed at once. Fails with the system's error when it
/// cannot be started.
[[nodiscard]] std::expected<void, common::IoError> start_detached(
    std::string_view program, std::span<const std::string> args);

}  // namespace tarnel_reporter::process
