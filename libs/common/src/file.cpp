#include "common/file.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>

#include "common/utf.hpp"
#include "platform/fileapi.hpp"
#include "platform/process.hpp"
#include "platform/scoped_handle.hpp"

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

namespace {

/// The error of the file call that just failed.
IoError last_error() {
    return IoError::from_os(platform::GetLastError());
}

/// The handle behind an open stream.
platform::HANDLE handle_of(std::FILE* file) {
    return reinterpret_cast<platform::HANDLE>(platform::_get_osfhandle(platform::_fileno(file)));
}

/// A stream that owns `handle` (closed either way).
[[nodiscard]] std::expected<FilePtr, IoError> stream_of(platform::ScopedHandle handle,
                                                        int descriptor_flags,
                                                        const char* stream_mode) {
    const int fd =
        platform::_open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), descriptor_flags);
    if (fd < 0) {
        return std::unexpected(io_error_from_errno(errno));
    }
    (void)handle.detach();  // the descriptor owns it now
    FilePtr file(platform::_fdopen(fd, stream_mode));
    if (!file) {
        const int err = errno;
        platform::_close(fd);
        return std::unexpected(io_error_from_errno(err));
    }
    return file;
}

// A file the helpers hold open stays free for others to read, write, rename
// or delete: a save renames over a file that another may have open.
constexpr platform::DWORD kShareAll =
    platform::kFileShareRead | platform::kFileShareWrite | platform::kFileShareDelete;

}  // namespace

[[nodiscard]] std::expected<FilePtr, IoError> open_regular_file(const std::filesystem::path& path,
                                                                OpenMode mode, Links links) {
    platform::DWORD access = platform::kGenericRead;
    platform::DWORD disposition = platform::kOpenExisting;
    int descriptor_flags = 0;
    const char* stream_mode = "rb";
    switch (mode) {
        case OpenMode::Read:
            break;
        case OpenMode::Append:
            access = platform::kFileAppendData;
            disposition = platform::kOpenAlways;
            descriptor_flags = platform::kOAppend;
            stream_mode = "ab";
            break;
        case OpenMode::Truncate:
            // Emptied only once it is known to be a regular file.
            access = platform::kGenericWrite;
            disposition = platform::kOpenAlways;
            stream_mode = "wb";
            break;
    }
    platform::DWORD flags = platform::kFileAttributeNormal;
    if (links == Links::Refuse) {
        flags |= platform::kFileFlagOpenReparsePoint;  // the link itself, refused below
    }
    // Opening never waits: a pipe or a device in the file's place gives a
    // handle at once, and the kind is checked on that handle, so nothing put
    // in the file's place meanwhile is used. A folder is refused by the open
    // (access denied).
    platform::ScopedHandle handle(platform::CreateFileW(
        path_to_utf16(path).c_str(), access, kShareAll, nullptr, disposition, flags, nullptr));
    if (!handle) {
        return std::unexpected(last_error());
    }
    if (platform::GetFileType(handle.get()) != platform::kFileTypeDisk) {
        return std::unexpected(not_a_regular_file());
    }
    platform::BY_HANDLE_FILE_INFORMATION info{};
    if (platform::GetFileInformationByHandle(handle.get(), &info) == 0) {
        return std::unexpected(last_error());
    }
    if ((info.dwFileAttributes & platform::kFileAttributeReparsePoint) != 0) {
        return std::unexpected(not_a_regular_file());
    }
    // A regular file: reads and writes go on as usual from here.
    if (mode == OpenMode::Truncate && platform::SetEndOfFile(handle.get()) == 0) {
        return std::unexpected(last_error());
    }
    return stream_of(std::move(handle), descriptor_flags, stream_mode);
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
    platform::BY_HANDLE_FILE_INFORMATION info{};
    if (platform::GetFileInformationByHandle(handle_of(file->get()), &info) == 0) {
        return std::unexpected(ReadFileError{ReadStage::Read, last_error()});
    }
    const uint64_t size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    if (size > max_size) {
        return too_large();
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(size));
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
    temporary +=
        fmt::format(".{}-{}-{:016x}.tmp", platform::GetCurrentProcessId(), counter++, random);
    return temporary;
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

    // The new file keeps the permission bits of the one it replaces: the
    // temporary file is made with that file as its template, so it is never
    // more open than the file it replaces. Anything but a regular file (or
    // nothing) in its place lends nothing.
    platform::ScopedHandle replaced(platform::CreateFileW(
        path_to_utf16(path).c_str(), platform::kGenericRead, kShareAll, nullptr,
        platform::kOpenExisting, platform::kFileAttributeNormal, nullptr));
    if (replaced && platform::GetFileType(replaced.get()) != platform::kFileTypeDisk) {
        replaced.reset();
    }
    // Made exclusively: a file of that name is never someone else's to
    // overwrite.
    platform::ScopedHandle handle(platform::CreateFileW(
        path_to_utf16(temporary).c_str(), platform::kGenericWrite, 0, nullptr, platform::kCreateNew,
        platform::kFileAttributeNormal, replaced ? replaced.get() : nullptr));
    if (!handle) {
        // Nothing was made; the target is untouched.
        return std::unexpected(SaveFileError{SaveStage::Create, last_error()});
    }
    replaced.reset();
    auto file = stream_of(std::move(handle), 0, "wb");
    if (!file) {
        return fail(SaveStage::Create, std::move(file.error()));
    }
    for (auto part : parts) {
        errno = 0;
        if (!part.empty() && std::fwrite(part.data(), 1, part.size(), file->get()) != part.size()) {
            int err = errno;
            file->reset();
            return fail(SaveStage::Write, io_error_from_errno(err));
        }
    }
    errno = 0;
    if (std::fflush(file->get()) != 0) {
        int err = errno;
        file->reset();
        return fail(SaveStage::Write, io_error_from_errno(err));
    }
    // The content reaches the disk before the name does, so a crash after
    // the rename cannot leave the target empty or partly written.
    if (platform::FlushFileBuffers(handle_of(file->get())) == 0) {
        auto error = last_error();
        file->reset();
        return fail(SaveStage::Write, std::move(error));
    }
    errno = 0;
    if (std::fclose(file->release()) != 0) {
        return fail(SaveStage::Write, io_error_from_errno(errno));
    }
    // Written through: the call returns once the new name is on disk too.
    if (platform::MoveFileExW(
            path_to_utf16(temporary).c_str(), path_to_utf16(path).c_str(),
            platform::kMovefileReplaceExisting | platform::kMovefileWriteThrough) == 0) {
        return fail(SaveStage::Replace, last_error());
    }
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
