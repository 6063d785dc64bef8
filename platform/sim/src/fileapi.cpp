// The file calls on the simulated machine. Its files are the host's own, so
// a file handle is a descriptor of this process and the C runtime's
// descriptors are the same descriptors: nothing here needs the machine.
// The host's error numbers become the Windows codes a program sees for the
// same failure.

#include "platform/fileapi.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "file_handles.hpp"

namespace platform {

namespace sim {

namespace {

// A file handle is its descriptor counted from a base far beyond the
// machine's own handles (small numbers from 0x1000 on), so the two never
// meet and CloseHandle tells them apart by value.
constexpr uintptr_t kFileHandleBase = uintptr_t{1} << 46;
constexpr uintptr_t kFileHandleStep = 4;

HANDLE handle_of(int fd) {
    return reinterpret_cast<HANDLE>(kFileHandleBase + static_cast<uintptr_t>(fd) * kFileHandleStep);
}

/// The descriptor of a file handle, or -1 for any other value.
int descriptor_of(HANDLE h) {
    const auto value = reinterpret_cast<uintptr_t>(h);
    if (value < kFileHandleBase || (value - kFileHandleBase) % kFileHandleStep != 0 ||
        (value - kFileHandleBase) / kFileHandleStep > static_cast<uintptr_t>(INT_MAX)) {
        return -1;
    }
    return static_cast<int>((value - kFileHandleBase) / kFileHandleStep);
}

std::atomic<MachineHandleCloser> machine_closer{nullptr};

DWORD error_code(int err) {
    switch (err) {
        case ENOENT:
            return kErrorFileNotFound;
        case ENOTDIR:
            return kErrorPathNotFound;
        case EACCES:
        case EPERM:
        case EISDIR:
        case ENOTEMPTY:
            return kErrorAccessDenied;
        case EEXIST:
            return kErrorFileExists;
        case EMFILE:
        case ENFILE:
            return kErrorTooManyOpenFiles;
        case EXDEV:
            return kErrorNotSameDevice;
        case EROFS:
            return kErrorWriteProtect;
        case ENOSPC:
        case EDQUOT:
            return kErrorDiskFull;
        case ENAMETOOLONG:
            return kErrorFilenameExcedRange;
        case ELOOP:
            return kErrorCantResolveFilename;
        case EBADF:
            return kErrorInvalidHandle;
        case EINVAL:
            return kErrorInvalidParameter;
        default:
            return kErrorGenFailure;
    }
}

BOOL fail(int err) {
    SetLastError(error_code(err));
    return 0;
}

HANDLE fail_open(int err) {
    SetLastError(error_code(err));
    return kInvalidHandleValue;
}

/// The host's name of a file from the UTF-16 the calls take: UTF-8, where
/// the lone surrogate U+DC80 + byte stands for a byte of a host's name that
/// is no UTF-8 (as common::path_to_utf16 writes it). None for any other
/// lone surrogate, which names nothing the host can hold.
std::optional<std::filesystem::path> path_of(const char16_t* name) {
    if (name == nullptr) {
        return std::nullopt;
    }
    std::string bytes;
    for (std::u16string_view wide(name); !wide.empty();) {
        char32_t c = wide.front();
        wide.remove_prefix(1);
        if (c >= 0xDC80 && c <= 0xDCFF) {
            bytes += static_cast<char>(c - 0xDC00);
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF && !wide.empty() && wide.front() >= 0xDC00 &&
            wide.front() <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (wide.front() - 0xDC00);
            wide.remove_prefix(1);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            return std::nullopt;
        }
        if (c < 0x80) {
            bytes += static_cast<char>(c);
        } else if (c < 0x800) {
            bytes += static_cast<char>(0xC0 | (c >> 6));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            bytes += static_cast<char>(0xE0 | (c >> 12));
            bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            bytes += static_cast<char>(0xF0 | (c >> 18));
            bytes += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return std::filesystem::path(std::move(bytes));
}

/// The open(2) flags of an access mask.
int io_flags(DWORD access) {
    const bool read = (access & kGenericRead) != 0;
    const bool write = (access & kGenericWrite) != 0;
    const bool append = (access & kFileAppendData) != 0;
    if (!write && append) {
        return (read ? O_RDWR : O_WRONLY) | O_APPEND;
    }
    if (write) {
        return read ? O_RDWR : O_WRONLY;
    }
    return O_RDONLY;
}

/// Opens what stands at `path`, never waiting. A regular file is opened for
/// the access asked for. A pipe or a device is opened without waiting; one
/// that cannot be (a pipe with no reader, to write) and a link opened itself
/// keep a handle that only says what it is. -1 with errno on failure.
int open_existing(const std::filesystem::path& path, DWORD access, bool link_itself) {
    // A handle on the object itself, before anything is opened for reading
    // or writing: the kind is checked on it, and it is what is reopened, so
    // nothing put in its place meanwhile is used.
    const int probe = ::open(path.c_str(), O_PATH | O_CLOEXEC | (link_itself ? O_NOFOLLOW : 0));
    if (probe < 0) {
        return -1;
    }
    struct stat st {};
    if (::fstat(probe, &st) != 0) {
        const int err = errno;
        ::close(probe);
        errno = err;
        return -1;
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(probe);
        errno = EISDIR;  // a folder is refused
        return -1;
    }
    if (S_ISLNK(st.st_mode) || access == 0) {
        return probe;
    }
    int flags = io_flags(access) | O_CLOEXEC | O_NOCTTY;
    if (!S_ISREG(st.st_mode)) {
        flags |= O_NONBLOCK;  // a pipe or a device: never wait for the other side
    }
    const std::string self = "/proc/self/fd/" + std::to_string(probe);
    const int fd = ::open(self.c_str(), flags);
    if (fd < 0) {
        const int err = errno;
        if (err == ENXIO) {
            return probe;  // a pipe with no reader: it is still a pipe
        }
        ::close(probe);
        errno = err;
        return -1;
    }
    ::close(probe);
    return fd;
}

}  // namespace

void set_machine_handle_closer(MachineHandleCloser closer) {
    machine_closer.store(closer);
}

}  // namespace sim

HANDLE CreateFileW(const char16_t* file_name, DWORD desired_access, DWORD /*share_mode*/,
                   SECURITY_ATTRIBUTES* /*security_attributes*/, DWORD creation_disposition,
                   DWORD flags_and_attributes, HANDLE template_file) {
    const auto path = sim::path_of(file_name);
    if (!path) {
        SetLastError(kErrorInvalidParameter);
        return kInvalidHandleValue;
    }
    const bool link_itself = (flags_and_attributes & kFileFlagOpenReparsePoint) != 0;
    switch (creation_disposition) {
        case kCreateNew: {
            mode_t mode = 0666;
            int template_fd = -1;
            if (template_file != nullptr) {
                template_fd = sim::descriptor_of(template_file);
                struct stat st {};
                if (template_fd < 0 || ::fstat(template_fd, &st) != 0) {
                    SetLastError(kErrorInvalidHandle);
                    return kInvalidHandleValue;
                }
                mode = st.st_mode & 07777;
            }
            // Never through a link: whatever has the name, the call fails.
            const int fd = ::open(
                path->c_str(),
                sim::io_flags(desired_access) | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
            if (fd < 0) {
                return sim::fail_open(errno);
            }
            if (template_fd >= 0) {
                (void)::fchmod(fd, mode);  // exactly those bits; at worst fewer of them
            }
            return sim::handle_of(fd);
        }
        case kOpenExisting: {
            const int fd = sim::open_existing(*path, desired_access, link_itself);
            return fd < 0 ? sim::fail_open(errno) : sim::handle_of(fd);
        }
        case kOpenAlways: {
            // Whatever is made or put there between the look and the making
            // is looked at again.
            int err = 0;
            for (int attempt = 0; attempt < 3; ++attempt) {
                int fd = sim::open_existing(*path, desired_access, link_itself);
                if (fd >= 0) {
                    return sim::handle_of(fd);
                }
                if (errno != ENOENT) {
                    return sim::fail_open(errno);
                }
                fd = ::open(path->c_str(),
                            sim::io_flags(desired_access) | O_CREAT | O_CLOEXEC | O_NOCTTY |
                                O_NONBLOCK | (link_itself ? O_NOFOLLOW : 0),
                            0666);
                if (fd < 0) {
                    err = errno;
                    if (err == ENXIO || err == ELOOP) {
                        continue;  // a pipe or a link came meanwhile
                    }
                    return sim::fail_open(err);
                }
                struct stat st {};
                if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
                    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
                }
                return sim::handle_of(fd);
            }
            return sim::fail_open(err);
        }
        default:
            SetLastError(kErrorInvalidParameter);
            return kInvalidHandleValue;
    }
}

DWORD GetFileType(HANDLE file) {
    struct stat st {};
    const int fd = sim::descriptor_of(file);
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        SetLastError(kErrorInvalidHandle);
        return kFileTypeUnknown;
    }
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) {
        return kFileTypeDisk;
    }
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
        return kFileTypeChar;
    }
    return kFileTypePipe;  // a FIFO or a socket
}

namespace {
FILETIME file_time(const timespec& t) {
    // 100-nanosecond steps since 1601-01-01.
    constexpr uint64_t kSecondsFrom1601To1970 = 11644473600;
    const uint64_t ticks = (static_cast<uint64_t>(t.tv_sec) + kSecondsFrom1601To1970) * 10'000'000 +
                           static_cast<uint64_t>(t.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}
}  // namespace

BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) {
    struct stat st {};
    const int fd = sim::descriptor_of(file);
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        SetLastError(kErrorInvalidHandle);
        return 0;
    }
    if (information == nullptr) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    DWORD attributes = kFileAttributeNormal;
    if (S_ISDIR(st.st_mode)) {
        attributes = kFileAttributeDirectory;
    } else if (S_ISLNK(st.st_mode)) {
        attributes = kFileAttributeReparsePoint;
    }
    const auto size = static_cast<uint64_t>(st.st_size);
    const auto index = static_cast<uint64_t>(st.st_ino);
    *information = BY_HANDLE_FILE_INFORMATION{
        .dwFileAttributes = attributes,
        // The host keeps no time of making; the last change of the entry
        // stands for it.
        .ftCreationTime = file_time(st.st_ctim),
        .ftLastAccessTime = file_time(st.st_atim),
        .ftLastWriteTime = file_time(st.st_mtim),
        .dwVolumeSerialNumber = static_cast<DWORD>(st.st_dev),
        .nFileSizeHigh = static_cast<DWORD>(size >> 32),
        .nFileSizeLow = static_cast<DWORD>(size),
        .nNumberOfLinks = static_cast<DWORD>(st.st_nlink),
        .nFileIndexHigh = static_cast<DWORD>(index >> 32),
        .nFileIndexLow = static_cast<DWORD>(index),
    };
    return 1;
}

BOOL SetEndOfFile(HANDLE file) {
    const int fd = sim::descriptor_of(file);
    if (fd < 0) {
        return sim::fail(EBADF);
    }
    const off_t position = ::lseek(fd, 0, SEEK_CUR);
    if (position < 0 || ::ftruncate(fd, position) != 0) {
        return sim::fail(errno);
    }
    return 1;
}

BOOL FlushFileBuffers(HANDLE file) {
    const int fd = sim::descriptor_of(file);
    if (fd < 0) {
        return sim::fail(EBADF);
    }
    if (::fsync(fd) != 0) {
        return sim::fail(errno);
    }
    return 1;
}

BOOL MoveFileExW(const char16_t* existing_file_name, const char16_t* new_file_name, DWORD flags) {
    const auto from = sim::path_of(existing_file_name);
    const auto to = sim::path_of(new_file_name);
    if (!from || !to) {
        return sim::fail(EINVAL);
    }
    if ((flags & kMovefileReplaceExisting) != 0) {
        if (::rename(from->c_str(), to->c_str()) != 0) {
            return sim::fail(errno);
        }
    } else if (::renameat2(AT_FDCWD, from->c_str(), AT_FDCWD, to->c_str(), RENAME_NOREPLACE) != 0) {
        const int err = errno;
        if (err == EEXIST) {
            SetLastError(kErrorAlreadyExists);
            return 0;
        }
        return sim::fail(err);
    }
    if ((flags & kMovefileWriteThrough) != 0) {
        // The folder's entries (the new name) reach the disk. Some file
        // systems cannot flush a folder; the file itself is on disk and
        // whole by then, so this is done on a best-effort basis.
        auto folder = to->parent_path();
        if (folder.empty()) {
            folder = ".";
        }
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    return 1;
}

BOOL CloseHandle(HANDLE object) {
    const int fd = sim::descriptor_of(object);
    if (fd >= 0) {
        return ::close(fd) == 0 ? 1 : sim::fail(EBADF);
    }
    if (auto closer = sim::machine_closer.load()) {
        return closer(object);
    }
    SetLastError(kErrorInvalidHandle);
    return 0;
}

int _open_osfhandle(intptr_t os_handle, int flags) {
    const int fd = sim::descriptor_of(reinterpret_cast<HANDLE>(os_handle));
    const int status = fd < 0 ? -1 : ::fcntl(fd, F_GETFL);
    if (status < 0) {
        errno = EBADF;
        return -1;
    }
    if ((flags & kOAppend) != 0 && ::fcntl(fd, F_SETFL, status | O_APPEND) != 0) {
        return -1;
    }
    return fd;
}

intptr_t _get_osfhandle(int fd) {
    if (fd < 0 || ::fcntl(fd, F_GETFD) < 0) {
        errno = EBADF;
        return -1;
    }
    return reinterpret_cast<intptr_t>(sim::handle_of(fd));
}

std::FILE* _fdopen(int fd, const char* mode) {
    return ::fdopen(fd, mode);
}

int _fileno(std::FILE* stream) {
    return ::fileno(stream);
}

int _close(int fd) {
    return ::close(fd);
}

}  // namespace platform
