#include "common/file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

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

namespace {
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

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

[[nodiscard]] std::expected<void, SaveFileError> save_file_atomically(
    const std::filesystem::path& path, std::string_view text) {
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return save_file_atomically(path, std::span<const std::span<const uint8_t>>(&bytes, 1));
}

}  // namespace common
