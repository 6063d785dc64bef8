#pragma once
// The process family (kernel32): starting a program with a command line,
// anonymous pipes for its standard output and error, waiting for it to end,
// its exit code, opening another process by its id to ask whether it still
// runs, the calling process's own id, and closing the handles it gave out.
//
// The command line is one string: the program's name first, then its
// arguments, each quoted by the Windows rules where it holds a space, a tab
// or a quote (the program's C runtime splits it again). A pipe holds a
// limited number of bytes: a writer blocks while it is full, so a caller that
// collects two pipes of one child reads both at once. ReadFile on a pipe
// whose every write handle is closed reports kErrorBrokenPipe once it is
// empty (the end of the output).
//
// The time zone conversion of the same library is here too: the local time
// of a UTC time, as the machine's time zone gives it.

#include <cstdint>

#include "platform/win_types.hpp"

namespace platform {

using LPBYTE = BYTE*;

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    void* lpSecurityDescriptor;
    BOOL bInheritHandle;
};

struct STARTUPINFOW {
    DWORD cb;
    char16_t* lpReserved;
    char16_t* lpDesktop;
    char16_t* lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

/// Asynchronous I/O is never used: the argument is always null.
struct OVERLAPPED;
/// Only the machine's own time zone is used: the argument is always null.
struct TIME_ZONE_INFORMATION;

/// The STARTUPINFOW's hStdInput, hStdOutput and hStdError are used.
inline constexpr DWORD kStartfUsestdhandles = 0x00000100;
/// A console program gets no console window.
inline constexpr DWORD kCreateNoWindow = 0x08000000;
/// The handle is inherited by a child started with bInheritHandles.
inline constexpr DWORD kHandleFlagInherit = 0x00000001;

inline constexpr DWORD kInfinite = 0xFFFFFFFF;
inline constexpr DWORD kWaitObject0 = 0;
inline constexpr DWORD kWaitTimeout = 258;
inline constexpr DWORD kWaitFailed = 0xFFFFFFFF;
/// GetExitCodeProcess's code for a process that has not ended.
inline constexpr DWORD kStillActive = 259;
/// OpenProcess's access right to ask about a process (its exit code), which
/// is granted for any process of the user's session.
inline constexpr DWORD kProcessQueryLimitedInformation = 0x1000;

inline constexpr DWORD kErrorBrokenPipe = 109;

/// A pipe: `*read_pipe` reads what `*write_pipe` writes. The attributes'
/// bInheritHandle makes both handles inheritable; `size` 0 is the default
/// buffer size.
BOOL CreatePipe(HANDLE* read_pipe, HANDLE* write_pipe, const SECURITY_ATTRIBUTES* attributes,
                DWORD size);
/// Sets the bits of `mask` in the handle's flags to those of `flags`.
BOOL SetHandleInformation(HANDLE object, DWORD mask, DWORD flags);
/// Starts the program that `command_line` names (`application_name` null:
/// the first word of the command line, ".exe" appended when missing). The
/// command line is writable, as the call may change it in place. On success
/// `*information` holds the new process's and its first thread's handles,
/// which the caller closes.
BOOL CreateProcessW(const char16_t* application_name, char16_t* command_line,
                    SECURITY_ATTRIBUTES* process_attributes, SECURITY_ATTRIBUTES* thread_attributes,
                    BOOL inherit_handles, DWORD creation_flags, void* environment,
                    const char16_t* current_directory, STARTUPINFOW* startup_info,
                    PROCESS_INFORMATION* information);
/// kWaitObject0 once the process has ended, kWaitTimeout when it has not
/// after `milliseconds`, kWaitFailed (with the last error) for a bad handle.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
/// The exit code, or kStillActive while the process runs.
BOOL GetExitCodeProcess(HANDLE process, DWORD* exit_code);
/// A handle of the process with this id, with the access asked for; null
/// (with the last error) when none can be had: kErrorInvalidParameter when
/// no process of that id exists (it has ended and no handle of it is left),
/// kErrorAccessDenied when the process may not be opened. The caller closes
/// the handle.
HANDLE OpenProcess(DWORD desired_access, BOOL inherit_handle, DWORD process_id);
/// Reads up to `size` bytes, blocking until at least one is there or the
/// pipe has no writer left. `overlapped` must be null.
BOOL ReadFile(HANDLE file, void* buffer, DWORD size, DWORD* bytes_read, OVERLAPPED* overlapped);
/// Closes a process, thread, pipe, power-request or file handle.
BOOL CloseHandle(HANDLE object);
/// The id of the calling process, as OpenProcess takes it.
DWORD GetCurrentProcessId();

/// The local time of `utc` in the machine's time zone (`time_zone` null).
BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* time_zone, const SYSTEMTIME* utc,
                                     SYSTEMTIME* local);

}  // namespace platform
