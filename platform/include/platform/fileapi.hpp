#pragma once
// The file family (kernel32) and the C runtime's bridge from a file handle
// to a stream: opening a file by its name, asking what the handle is (a file
// on disk, a pipe, a device) and what it holds, cutting it at the current
// position, flushing it to disk, renaming one file over another, and turning
// the handle into the FILE* the program reads and writes.
//
// A file handle is closed with CloseHandle (process.hpp), or, once
// _open_osfhandle has taken it, by closing its descriptor or stream
// (_close, fclose), which closes the handle too.
//
// Names are NUL-terminated UTF-16. Share modes and security attributes are
// passed as a Windows program passes them; the simulated machine, whose
// files are the host's own, has no share modes and ignores both.

#include <cstdint>
#include <cstdio>

#include "platform/process.hpp"
#include "platform/win_types.hpp"

namespace platform {

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD nNumberOfLinks;
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
};

// Access rights.
inline constexpr DWORD kGenericRead = 0x80000000;
inline constexpr DWORD kGenericWrite = 0x40000000;
/// Writing at the end only: every write appends, wherever the file pointer is.
inline constexpr DWORD kFileAppendData = 0x0004;

// Share modes.
inline constexpr DWORD kFileShareRead = 0x00000001;
inline constexpr DWORD kFileShareWrite = 0x00000002;
inline constexpr DWORD kFileShareDelete = 0x00000004;

// Creation dispositions.
/// Made, and only when nothing of that name exists (kErrorFileExists).
inline constexpr DWORD kCreateNew = 1;
/// Opened, and only when it exists (kErrorFileNotFound).
inline constexpr DWORD kOpenExisting = 3;
/// Opened, and made when missing.
inline constexpr DWORD kOpenAlways = 4;

// Attributes and flags.
inline constexpr DWORD kFileAttributeDirectory = 0x00000010;
inline constexpr DWORD kFileAttributeNormal = 0x00000080;
inline constexpr DWORD kFileAttributeReparsePoint = 0x00000400;
/// A symbolic link in the name's place is opened itself, not followed: its
/// handle is a file on disk with kFileAttributeReparsePoint.
inline constexpr DWORD kFileFlagOpenReparsePoint = 0x00200000;

// GetFileType.
inline constexpr DWORD kFileTypeUnknown = 0x0000;
inline constexpr DWORD kFileTypeDisk = 0x0001;
inline constexpr DWORD kFileTypeChar = 0x0002;
inline constexpr DWORD kFileTypePipe = 0x0003;

// MoveFileExW.
inline constexpr DWORD kMovefileReplaceExisting = 0x00000001;
/// The call returns once the move has reached the disk.
inline constexpr DWORD kMovefileWriteThrough = 0x00000008;

// _open_osfhandle: every write goes to the end.
inline constexpr int kOAppend = 0x0008;

// Error codes of the family.
inline constexpr DWORD kErrorPathNotFound = 3;
inline constexpr DWORD kErrorTooManyOpenFiles = 4;
inline constexpr DWORD kErrorNotSameDevice = 17;
inline constexpr DWORD kErrorWriteProtect = 19;
inline constexpr DWORD kErrorFileExists = 80;
inline constexpr DWORD kErrorDiskFull = 112;
inline constexpr DWORD kErrorAlreadyExists = 183;
inline constexpr DWORD kErrorFilenameExcedRange = 206;
inline constexpr DWORD kErrorCantResolveFilename = 1921;

/// Opens or makes the file `file_name` with the access asked for, as
/// `creation_disposition` says. Opening never waits: a pipe or a device in
/// the name's place gives a handle at once, whose GetFileType says what it
/// is. A folder is refused (kErrorAccessDenied). A file that is made takes
/// the attributes of `template_file` (a file opened for reading) when one is
/// given; on the simulated machine, its permission bits. kInvalidHandleValue
/// (with the last error) on failure.
HANDLE CreateFileW(const char16_t* file_name, DWORD desired_access, DWORD share_mode,
                   SECURITY_ATTRIBUTES* security_attributes, DWORD creation_disposition,
                   DWORD flags_and_attributes, HANDLE template_file);
/// kFileTypeDisk for a file on disk, kFileTypeChar for a device,
/// kFileTypePipe for a pipe; kFileTypeUnknown with the last error set when
/// the handle is none.
DWORD GetFileType(HANDLE file);
/// The file's attributes, times, size, link count and identity.
BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information);
/// Cuts the file (or makes it longer) at its current position.
BOOL SetEndOfFile(HANDLE file);
/// Returns once everything written to the file has reached the disk.
BOOL FlushFileBuffers(HANDLE file);
/// Renames `existing_file_name` to `new_file_name`; a file of the new name
/// is replaced with kMovefileReplaceExisting (kErrorAlreadyExists without).
/// With kMovefileWriteThrough the call returns once the new name is on disk.
BOOL MoveFileExW(const char16_t* existing_file_name, const char16_t* new_file_name, DWORD flags);

// ---- the C runtime's descriptors and streams ----

/// A descriptor that owns `os_handle` from now on, or -1 (the handle stays
/// the caller's then). `flags` 0 or kOAppend.
int _open_osfhandle(intptr_t os_handle, int flags);
/// The handle behind a descriptor, or -1 (kInvalidHandleValue's value).
intptr_t _get_osfhandle(int fd);
/// A stream over the descriptor, which owns it from now on; null on failure
/// (the descriptor stays the caller's then).
std::FILE* _fdopen(int fd, const char* mode);
/// The descriptor of a stream.
int _fileno(std::FILE* stream);
/// Closes a descriptor and its handle; 0, or -1 on failure.
int _close(int fd);

}  // namespace platform
