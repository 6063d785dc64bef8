#include "common/file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>

namespace common {

IoError io_error_from(std::error_code ec) {
    if (ec == std::errc::no_such_file_or_directory) {
        return IoError::from_os(2);  // ERROR_FILE_NOT_FOUND
    }
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
        ec == std::errc::is_a_directory) {
        return IoError::from_os(5);  // ERROR_ACCESS_DENIED
    }
    return IoError::custom(IoErrorKind::Other, ec.message());
}

IoError io_error_from_errno(int err) {
    return io_error_from(std::error_code(err != 0 ? err : EIO, std::generic_category()));
}

IoError not_a_regular_file() {
    return IoError::custom(IoErrorKind::InvalidInput, "not a regular file");
}

std::expected<FilePtr, IoError> open_regular_file(const std::filesystem::path& path, OpenMode mode,
                                                  Links links) {
    // Without waiting: opening a pipe for reading returns at once, and for
    // writing fails (no reader) instead of waiting for one.
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    const char* stream_mode = "rb";
    switch (mode) {
        case OpenMode::Read:
            flags |= O_RDONLY;
            break;
        case OpenMode::Append:
            flags |= O_WRONLY | O_CREAT | O_APPEND;
            stream_mode = "ab";
            break;
        case OpenMode::Truncate:
            // Emptied only once it is known to be a regular file.
            flags |= O_WRONLY | O_CREAT;
            stream_mode = "wb";
            break;
    }
    if (links == Links::Refuse) {
        flags |= O_NOFOLLOW;
    }
    errno = 0;
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        const int err = errno;
        if (err == ENXIO || (links == Links::Refuse && err == ELOOP)) {
            return std::unexpected(not_a_regular_file());
        }
        return std::unexpected(io_error_from_errno(err));
    }
    auto fail = [fd](IoError error) -> std::expected<FilePtr, IoError> {
        ::close(fd);
        return std::unexpected(std::move(error));
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return fail(io_error_from_errno(errno));
    }
    if (S_ISDIR(st.st_mode)) {
        return fail(io_error_from_errno(EISDIR));  // as Windows refuses a folder
    }
    if (!S_ISREG(st.st_mode)) {
        return fail(not_a_regular_file());
    }
    // A regular file: reads and writes go on as usual from here.
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        return fail(io_error_from_errno(errno));
    }
    if (mode == OpenMode::Truncate && ::ftruncate(fd, 0) != 0) {
        return fail(io_error_from_errno(errno));
    }
    FilePtr file(::fdopen(fd, stream_mode));
    if (!file) {
        return fail(io_error_from_errno(errno));
    }
    return file;
}

std::expected<std::vector<uint8_t>, ReadFileError> read_regular_file(
    const std::filesystem::path& path, uint64_t max_size, Links links) {
    auto file = open_regular_file(path, OpenMode::Read, links);
    if (!file) {
        return std::unexpected(ReadFileError{ReadStage::Open, std::move(file.error())});
    }
    auto too_large = [max_size] {
        return std::unexpected(ReadFileError{
            ReadStage::TooLarge,
            IoError::custom(IoErrorKind::InvalidData,
                            fmt::format("the file is larger than {} bytes", max_size))});
    };
    struct stat st {};
    if (::fstat(::fileno(file->get()), &st) != 0) {
        return std::unexpected(ReadFileError{ReadStage::Read, io_error_from_errno(errno)});
    }
    if (static_cast<uint64_t>(st.st_size) > max_size) {
        return too_large();
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(st.st_size));
    std::array<uint8_t, 64 * 1024> chunk;
    while (bytes.size() <= max_size) {
        const size_t want =
            static_cast<size_t>(std::min<uint64_t>(chunk.size(), max_size + 1 - bytes.size()));
        errno = 0;
        const size_t got = std::fread(chunk.data(), 1, want, file->get());
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<ptrdiff_t>(got));
        if (got < want) {
            if (std::ferror(file->get()) != 0) {
                return std::unexpected(ReadFileError{ReadStage::Read, io_error_from_errno(errno)});
            }
            break;
        }
    }
    if (bytes.size() > max_size) {
        return too_large();
    }
    return bytes;
}

namespace {

// A name for the temporary file beside `path`, unique to this process and
// call: another process saving the same file at the same time, or a thread
// of this one, never writes the same temporary file.
std::filesystem::path temporary_name(const std::filesystem::path& path) {
    static std::atomic<uint64_t> counter{0};
    uint64_t random = 0;
    try {
        std::random_device device;
        random = (static_cast<uint64_t>(device()) << 32) ^ device();
    } catch (...) {
        // The process id and the counter still set the name apart.
    }
    auto temporary = path;
    temporary += fmt::format(".{}-{}-{:016x}.tmp", ::getpid(), counter++, random);
    return temporary;
}

// Makes the folder's entries (the new name after a rename) reach the disk.
// Some file systems cannot flush a folder; the file itself is already on
// disk and whole by then, so this is done on a best-effort basis.
void flush_folder(const std::filesystem::path& path) {
    auto folder = path.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    ::fsync(fd);
    ::close(fd);
}
}  // namespace

std::expected<void, SaveFileError> save_file_atomically(
    const std::filesystem::path& path, std::span<const std::span<const uint8_t>> parts) {
    const auto temporary = temporary_name(path);
    auto fail = [&](SaveStage stage, IoError error) -> std::expected<void, SaveFileError> {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return std::unexpected(SaveFileError{stage, std::move(error)});
    };

    errno = 0;
    // Created exclusively: a file of that name is never someone else's to
    // overwrite.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(temporary.c_str(), "wbx"));
    if (!file) {
        // Nothing was created; the target is untouched.
        return std::unexpected(SaveFileError{SaveStage::Create, io_error_from_errno(errno)});
    }
    for (auto part : parts) {
        errno = 0;
        if (!part.empty() && std::fwrite(part.data(), 1, part.size(), file.get()) != part.size()) {
            int err = errno;
            file.reset();
            return fail(SaveStage::Write, io_error_from_errno(err));
        }
    }
    errno = 0;
    if (std::fflush(file.get()) != 0) {
        int err = errno;
        file.reset();
        return fail(SaveStage::Write, io_error_from_errno(err));
    }
    // The content reaches the disk before the name does, so a crash after
    // the rename cannot leave the target empty or partly written.
    errno = 0;
    if (::fsync(::fileno(file.get())) != 0) {
        int err = errno;
        file.reset();
        return fail(SaveStage::Write, io_error_from_errno(err));
    }
    errno = 0;
    if (std::fclose(file.release()) != 0) {
        return fail(SaveStage::Write, io_error_from_errno(errno));
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        return fail(SaveStage::Replace, io_error_from(ec));
    }
    flush_folder(path);
    return {};
}

std::expected<void, SaveFileError> save_file_atomically(const std::filesystem::path& path,
                                                        std::string_view text) {
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return save_file_atomically(path, std::span<const std::span<const uint8_t>>(&bytes, 1));
}

}  // namespace common
