#include "common/file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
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

[[nodiscard]] std::expected<FilePtr, IoError> open_regular_file(const std::filesystem::path& path,
                                                                OpenMode mode, Links links) {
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

[[nodiscard]] std::expected<std::vector<uint8_t>, ReadFileError> read_regular_file(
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

[[nodiscard]] std::expected<void, SaveFileError> save_file_atomically(
    const std::filesystem::path& path, std::span<const std::span<const uint8_t>> parts) {
    const auto temporary = temporary_name(path);
    auto fail = [&](SaveStage stage, IoError error) -> std::expected<void, SaveFileError> {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return std::unexpected(SaveFileError{stage, std::move(error)});
    };

    // The new file keeps the permission bits of the one it replaces. The
    // temporary file is made with them (less what the process's mask takes
    // away), so it is never more open than the file it replaces.
    struct stat target {};
    const bool replacing = ::stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode);
    const mode_t mode = replacing ? (target.st_mode & 07777) : 0666;
    errno = 0;
    // Created exclusively: a file of that name is never someone else's to
    // overwrite.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        // Nothing was created; the target is untouched.
        return std::unexpected(SaveFileError{SaveStage::Create, io_error_from_errno(errno)});
    }
    if (replacing) {
        (void)::fchmod(fd, mode);  // exactly those bits; at worst fewer of them
    }
    FilePtr file(::fdopen(fd, "wb"));
    if (!file) {
        int err = errno;
        ::close(fd);
        return fail(SaveStage::Create, io_error_from_errno(err));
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

namespace {
// The process id in a temporary file's name as `temporary_name` makes it:
// "<name>.<process>-<count>-<16 hex digits>.tmp"; none for any other name.
std::optional<uint32_t> temporary_file_process(std::string_view file_name,
                                               std::string_view target_name) {
    auto digits = [](std::string_view s, bool hex) {
        return !s.empty() && std::all_of(s.begin(), s.end(), [hex](char c) {
            return (c >= '0' && c <= '9') || (hex && c >= 'a' && c <= 'f');
        });
    };
    constexpr std::string_view kSuffix = ".tmp";
    if (file_name.size() <= target_name.size() + 1 || !file_name.starts_with(target_name) ||
        file_name[target_name.size()] != '.' || !file_name.ends_with(kSuffix)) {
        return std::nullopt;
    }
    std::string_view rest = file_name.substr(
        target_name.size() + 1, file_name.size() - target_name.size() - 1 - kSuffix.size());
    const size_t first = rest.find('-');
    const size_t second = first == std::string_view::npos ? first : rest.find('-', first + 1);
    if (second == std::string_view::npos) {
        return std::nullopt;
    }
    const auto process = rest.substr(0, first);
    const auto count = rest.substr(first + 1, second - first - 1);
    const auto random = rest.substr(second + 1);
    if (!digits(process, false) || !digits(count, false) || random.size() != 16 ||
        !digits(random, true)) {
        return std::nullopt;
    }
    uint32_t id = 0;
    auto [end, ec] = std::from_chars(process.data(), process.data() + process.size(), id);
    if (ec != std::errc{} || end != process.data() + process.size()) {
        return std::nullopt;
    }
    return id;
}
}  // namespace

void remove_stale_temporaries(const std::filesystem::path& path,
                              const std::function<bool(uint32_t process_id)>& process_runs) {
    auto folder = path.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    const std::string target_name = path.filename().string();
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const auto process = temporary_file_process(it->path().filename().string(), target_name);
        std::error_code type_ec;
        if (!process || !it->is_regular_file(type_ec) || it->is_symlink(type_ec) ||
            process_runs(*process)) {
            continue;
        }
        std::error_code ignored;
        std::filesystem::remove(it->path(), ignored);
    }
}

[[nodiscard]] std::expected<void, SaveFileError> save_file_atomically(
    const std::filesystem::path& path, std::string_view text) {
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return save_file_atomically(path, std::span<const std::span<const uint8_t>>(&bytes, 1));
}

}  // namespace common
