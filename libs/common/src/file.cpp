#include "common/file.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>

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
}  // namespace

std::expected<void, SaveFileError> save_file_atomically(
    const std::filesystem::path& path, std::span<const std::span<const uint8_t>> parts) {
    auto temporary = path;
    temporary += ".tmp";
    auto fail = [&](SaveStage stage, IoError error) -> std::expected<void, SaveFileError> {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return std::unexpected(SaveFileError{stage, std::move(error)});
    };

    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(temporary.c_str(), "wb"));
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
    errno = 0;
    if (std::fclose(file.release()) != 0) {
        return fail(SaveStage::Write, io_error_from_errno(errno));
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        return fail(SaveStage::Replace, io_error_from(ec));
    }
    return {};
}

std::expected<void, SaveFileError> save_file_atomically(const std::filesystem::path& path,
                                                        std::string_view text) {
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return save_file_atomically(path, std::span<const std::span<const uint8_t>>(&bytes, 1));
}

}  // namespace common
