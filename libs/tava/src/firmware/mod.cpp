// The firmware-file loader, the file error, CRC-32 and the safe file writer
// shared by both formats.

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "quorv_logger/log.hpp"
#include "tava/firmware/decrypted.hpp"
#include "tava/firmware/encrypted.hpp"
#include "tava/firmware/firmware.hpp"

namespace tava::firmware {
namespace {

constexpr std::string_view kLogTarget = "tava::firmware";

// The I/O error of a failed file operation, in the shape the program's
// texts use (the Windows error code where one matches).
common::IoError io_error_of(std::error_code ec) {
    if (ec == std::errc::no_such_file_or_directory) {
        return common::IoError::from_os(2);  // ERROR_FILE_NOT_FOUND
    }
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
        ec == std::errc::is_a_directory) {
        return common::IoError::from_os(5);  // ERROR_ACCESS_DENIED
    }
    return common::IoError::custom(common::IoErrorKind::Other, ec.message());
}

common::IoError io_error_of_errno(int err) {
    return io_error_of(std::error_code(err, std::generic_category()));
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

FileError::FileError(Kind kind) : kind_(kind) {
    if (kind == Kind::FileError) {
        // The I/O variant always carries its error; a bare one is a bug.
        std::abort();
    }
}

std::string_view FileError::name() const {
    switch (kind_) {
        case Kind::FileError:
            return "FileError";
        case Kind::InputFileNotFound:
            return "InputFileNotFound";
        case Kind::InvalidFileExtension:
            return "InvalidFileExtension";
        case Kind::InvalidChecksum:
            return "InvalidChecksum";
        case Kind::UnknownUnitType:
            return "UnknownUnitType";
        case Kind::InvalidFileFormat:
            return "InvalidFileFormat";
        case Kind::InvalidFileMagic:
            return "InvalidFileMagic";
        case Kind::InvalidFileLength:
            return "InvalidFileLength";
        case Kind::InvalidFileCrc:
            return "InvalidFileCrc";
        case Kind::InvalidFirmwareVersion:
            return "InvalidFirmwareVersion";
    }
    return "FileError";
}

std::string FileError::message() const {
    return common::debug_string(*this);
}

void FileError::debug_fmt(common::DebugFormatter& f) const {
    if (io_) {
        f.debug_tuple("FileError").field(*io_).finish();
    } else {
        f.write(name());
    }
}

uint32_t crc32(std::span<const uint8_t> bytes) {
    return static_cast<uint32_t>(::crc32_z(0L, bytes.data(), bytes.size()));
}

std::expected<std::unique_ptr<Firmware>, FileError> firmware_from_bytes(
    std::span<const uint8_t> bytes) {
    auto container = encrypted::EncryptedFirmware::try_from(bytes);
    if (container) {
        return std::make_unique<encrypted::EncryptedFirmware>(std::move(*container));
    }
    LOG_DEBUG("Not an encrypted firmware file: {}", container.error().message());
    auto image_set = decrypted::DecryptedFirmware::try_from(bytes);
    if (image_set) {
        return std::make_unique<decrypted::DecryptedFirmware>(std::move(*image_set));
    }
    LOG_DEBUG("Not a plain firmware image set: {}", image_set.error().message());
    return std::unexpected(FileError::Kind::InvalidFileFormat);
}

std::expected<std::unique_ptr<Firmware>, FileError> load_firmware_file(
    const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status) || std::filesystem::is_directory(status)) {
        return std::unexpected(FileError::Kind::InputFileNotFound);
    }
    errno = 0;
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return std::unexpected(FileError::io(io_error_of_errno(errno)));
    }
    std::vector<uint8_t> bytes;
    std::array<uint8_t, 64 * 1024> chunk;
    for (;;) {
        const size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get());
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<ptrdiff_t>(got));
        if (got < chunk.size()) {
            break;
        }
    }
    if (std::ferror(file.get())) {
        return std::unexpected(FileError::io(io_error_of_errno(errno != 0 ? errno : EIO)));
    }
    return firmware_from_bytes(bytes);
}

namespace detail {

std::expected<void, FileError> write_file_atomically(
    const std::filesystem::path& path, std::span<const std::span<const uint8_t>> parts) {
    auto temporary = path;
    temporary += ".tmp";
    auto fail = [&](common::IoError error) -> std::expected<void, FileError> {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return std::unexpected(FileError::io(std::move(error)));
    };

    errno = 0;
    std::FILE* raw = std::fopen(temporary.c_str(), "wb");
    if (raw == nullptr) {
        // Nothing was created; the target is untouched.
        return std::unexpected(FileError::io(io_error_of_errno(errno)));
    }
    FilePtr file(raw);
    for (auto part : parts) {
        if (part.empty()) {
            continue;
        }
        errno = 0;
        if (std::fwrite(part.data(), 1, part.size(), file.get()) != part.size()) {
            const int err = errno != 0 ? errno : EIO;
            file.reset();
            return fail(io_error_of_errno(err));
        }
    }
    errno = 0;
    if (std::fflush(file.get()) != 0) {
        const int err = errno != 0 ? errno : EIO;
        file.reset();
        return fail(io_error_of_errno(err));
    }
    errno = 0;
    if (std::fclose(file.release()) != 0) {
        return fail(io_error_of_errno(errno != 0 ? errno : EIO));
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        return fail(io_error_of(ec));
    }
    return {};
}

}  // namespace detail

}  // namespace tava::firmware
