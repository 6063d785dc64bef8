// The firmware-file loader, the file error, CRC-32 and the safe file writer
// shared by both formats.

#include <zlib.h>

#include <array>
#include <system_error>

#include "common/file.hpp"
#include "quorv_logger/log.hpp"
#include "tava/firmware/decrypted.hpp"
#include "tava/firmware/encrypted.hpp"
#include "tava/firmware/firmware.hpp"

namespace tava::firmware {
namespace {

constexpr std::string_view kLogTarget = "tava::firmware";

}  // namespace

std::string_view FileError::name() const {
    // Returns the name of the error kind that the held variant stands for.
    return common::kind_name(variant_);
}

std::string FileError::message() const {
    return common::debug_string(*this);
}

void FileError::debug_fmt(common::DebugFormatter& f) const {
    // Errors that carry an I/O error print as name(error); all others print the bare name.
    if (const auto* error = io_error()) {
        f.debug_tuple(name()).field(*error).finish();
    } else {
        f.write(name());
    }
}

uint32_t crc32(std::span<const uint8_t> bytes) {
    // Uses zlib's CRC-32 seeded with 0, so an empty span gives 0. crc32_z takes a size_t length,
    // so large spans are not cut to 32 bits.
    return static_cast<uint32_t>(::crc32_z(0L, bytes.data(), bytes.size()));
}

[[nodiscard]] std::expected<std::unique_ptr<Firmware>, FileError> firmware_from_bytes(
    std::span<const uint8_t> bytes) {
    // The container format is tried first, and the data is parsed as a plain image set only when
    // that fails. The specific errors of both attempts go only to the debug log; the caller gets
    // InvalidFileFormat.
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
    return std::unexpected(FileError::InvalidFileFormat{});
}

[[nodiscard]] std::expected<std::unique_ptr<Firmware>, FileError> load_firmware_file(
    const std::filesystem::path& path) {
    std::error_code ec;
    // The error_code overload does not throw. A path whose status cannot be read counts as not
    // existing and is reported as InputFileNotFound.
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status) || std::filesystem::is_directory(status)) {
        return std::unexpected(FileError::InputFileNotFound{});
    }
    // A file larger than any firmware file is refused by its size, unread.
    auto bytes = common::read_regular_file(path, kMaxFileSize);
    if (!bytes) {
        // A file over the size limit is reported as a format error; any other read failure keeps
        // its I/O error.
        if (bytes.error().stage == common::ReadStage::TooLarge) {
            return std::unexpected(FileError::InvalidFileFormat{});
        }
        return std::unexpected(FileError::io(std::move(bytes.error().error)));
    }
    return firmware_from_bytes(*bytes);
}

namespace detail {

[[nodiscard]] std::expected<void, FileError> write_file_atomically(
    const std::filesystem::path& path, std::span<const std::span<const uint8_t>> parts) {
    // The common save's error is rewrapped as FileError::io.
    auto saved = common::save_file_atomically(path, parts);
    if (!saved) {
        return std::unexpected(FileError::io(std::move(saved.error().error)));
    }
    return {};
}

}  // namespace detail

}  // namespace tava::firmware
