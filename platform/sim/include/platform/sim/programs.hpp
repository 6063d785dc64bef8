#pragma once
// The simulated machine's processes and programs: the programs CreateProcessW
// can start (simulated ones that run on a thread of their own, and real
// executables of the host), the switches that refuse them, the record of
// every program started, and the time zone the programs see.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win_types.hpp"

namespace platform::sim {

/// What a program that the machine runs sees: its arguments as its C runtime
/// splits the command line (argv[0] first), and its standard output and
/// error (writes block while the pipe is full; output to a handle that was
/// not inherited goes nowhere).
struct ProgramRun {
    std::vector<std::string> argv;
    std::function<void(std::string_view)> write_stdout;
    std::function<void(std::string_view)> write_stderr;
};
/// A program of the machine; its result is the exit code. It runs on a
/// thread of its own, as a process would.
using Program = std::function<DWORD(ProgramRun&)>;

/// The simulated dxdiag: with "/x" and a path it writes a small XML report
/// there (exit code 1 when it cannot), then prints `stdout_text` and
/// `stderr_text` and exits with `exit_code` (the report is not written when
/// that is non-zero).
struct DxdiagSetup {
    DWORD exit_code = 0;
    std::string stdout_text;
    std::string stderr_text;
};
Program dxdiag_program(DxdiagSetup setup = {});

/// One CreateProcessW call that started a program.
struct ProgramStart {
    /// The command line as given (UTF-8).
    std::string command_line;
    /// As the program's C runtime splits it.
    std::vector<std::string> argv;
};

/// Splits a command line as the C runtime does (the inverse of the Windows
/// quoting rules).
std::vector<std::string> split_command_line(std::string_view command_line);

class Programs {
public:
    /// Knows "dxdiag" from the start.
    Programs();
    Programs(const Programs&) = delete;
    Programs& operator=(const Programs&) = delete;

    /// Adds or replaces a program CreateProcessW can start, by lower-case
    /// name without ".exe". Any other name (not among the host programs
    /// either) fails with kErrorFileNotFound.
    void add(std::string name, Program program);
    bool has(const std::string& name) const;
    /// A program that is a real executable of the host, by the same names:
    /// CreateProcessW starts the executable as a new process of the host
    /// before it returns, as Windows creates a process (with the arguments
    /// after argv[0], this process's environment and its standard streams,
    /// no other descriptor; standard-handle redirection is not offered), and
    /// the simulated process ends when that one ends, with its exit code
    /// (128 + the signal's number when a signal ended it). An executable that
    /// cannot be started fails with kErrorFileNotFound.
    void add_host(std::string name, std::filesystem::path executable);
    /// CreateProcessW fails with this last error for the program `name`.
    void set_start_error(std::string name, DWORD error);

    /// What CreateProcessW finds under `name`: a simulated program or a host
    /// executable, or the last error.
    struct Found {
        Program program;
        std::optional<std::filesystem::path> host;
    };
    [[nodiscard]] std::expected<Found, DWORD> find(const std::string& name) const;
    /// Records a program started.
    void record_start(ProgramStart start);
    /// Every program started, in order.
    std::vector<ProgramStart> started() const;
    void clear_started();

    /// The machine's time zone: local time minus UTC (no daylight saving).
    std::chrono::minutes utc_offset() const;
    void set_utc_offset(std::chrono::minutes offset);

private:
    mutable std::mutex mutex_;
    std::map<std::string, Program> programs_;
    std::map<std::string, std::filesystem::path> host_programs_;
    std::map<std::string, DWORD> start_errors_;
    std::vector<ProgramStart> started_;
    std::chrono::minutes utc_offset_{0};
};

}  // namespace platform::sim
