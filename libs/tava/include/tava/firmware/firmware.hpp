#pragma once
// Firmware files of the HDMI and mini-DisplayPort units: the common interface
// of a loaded file, the error of reading or writing one, and the loader that
// accepts either format (the encrypted container or the plain image set).

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/debug.hpp"
#include "common/io_error.hpp"
#include "common/variant.hpp"

namespace tava::firmware {

/// The error of reading or writing a firmware file. Each kind is a record of
/// its own and the error is made from one of them, so the I/O kind cannot
/// lack its I/O error:
///     return std::unexpected(FileError::InvalidFileCrc{});
///     return std::unexpected(FileError::io(common::io_error_from_errno(errno)));
/// Its text is the variant name; `FileError` adds the I/O error's debug form
/// in parentheses.
class [[nodiscard]] FileError {
public:
    /// `Kind::FileError`: the file could not be read or written.
    struct Io {
        static constexpr std::string_view kName = "FileError";
        common::IoError error;
        bool operator==(const Io&) const = default;
    };
    struct InputFileNotFound {
        static constexpr std::string_view kName = "InputFileNotFound";
        bool operator==(const InputFileNotFound&) const = default;
    };
    struct InvalidFileExtension {
        static constexpr std::string_view kName = "InvalidFileExtension";
        bool operator==(const InvalidFileExtension&) const = default;
    };
    struct InvalidChecksum {
        static constexpr std::string_view kName = "InvalidChecksum";
        bool operator==(const InvalidChecksum&) const = default;
    };
    struct UnknownUnitType {
        static constexpr std::string_view kName = "UnknownUnitType";
        bool operator==(const UnknownUnitType&) const = default;
    };
    struct InvalidFileFormat {
        static constexpr std::string_view kName = "InvalidFileFormat";
        bool operator==(const InvalidFileFormat&) const = default;
    };
    struct InvalidFileMagic {
        static constexpr std::string_view kName = "InvalidFileMagic";
        bool operator==(const InvalidFileMagic&) const = default;
    };
    struct InvalidFileLength {
        static constexpr std::string_view kName = "InvalidFileLength";
        bool operator==(const InvalidFileLength&) const = default;
    };
    struct InvalidFileCrc {
        static constexpr std::string_view kName = "InvalidFileCrc";
        bool operator==(const InvalidFileCrc&) const = default;
    };
    struct InvalidFirmwareVersion {
        static constexpr std::string_view kName = "InvalidFirmwareVersion";
        bool operator==(const InvalidFirmwareVersion&) const = default;
    };

    /// The kinds; `Kind` numbers each by its place here.
    using Variant = std::variant<Io, InputFileNotFound, InvalidFileExtension, InvalidChecksum,
                                 UnknownUnitType, InvalidFileFormat, InvalidFileMagic,
                                 InvalidFileLength, InvalidFileCrc, InvalidFirmwareVersion>;
    enum class Kind : uint8_t {
        FileError = common::index_of<Io, Variant>,
        InputFileNotFound = common::index_of<InputFileNotFound, Variant>,
        InvalidFileExtension = common::index_of<InvalidFileExtension, Variant>,
        InvalidChecksum = common::index_of<InvalidChecksum, Variant>,
        UnknownUnitType = common::index_of<UnknownUnitType, Variant>,
        InvalidFileFormat = common::index_of<InvalidFileFormat, Variant>,
        InvalidFileMagic = common::index_of<InvalidFileMagic, Variant>,
        InvalidFileLength = common::index_of<InvalidFileLength, Variant>,
        InvalidFileCrc = common::index_of<InvalidFileCrc, Variant>,
        InvalidFirmwareVersion = common::index_of<InvalidFirmwareVersion, Variant>,
    };

    template <common::AlternativeOf<Variant> V>
    FileError(V&& kind) : variant_(std::forward<V>(kind)) {}  // NOLINT: implicit
    static FileError io(common::IoError error) { return Io{std::move(error)}; }

    Kind kind() const { return static_cast<Kind>(variant_.index()); }
    const Variant& variant() const { return variant_; }
    /// The variant name ("InvalidFileCrc").
    std::string_view name() const;
    /// The variant name; for `FileError`, "FileError(<I/O error debug form>)".
    std::string message() const;
    /// The I/O error of `FileError`, null for the other variants.
    const common::IoError* io_error() const {
        const auto* k = std::get_if<Io>(&variant_);
        return k ? &k->error : nullptr;
    }

    bool operator==(const FileError&) const = default;
    void debug_fmt(common::DebugFormatter& f) const;

private:
    Variant variant_;
};

/// An AES-128 key.
using AesKey = std::array<uint8_t, 16>;

/// A loaded firmware file of either format.
class Firmware {
public:
    virtual ~Firmware() = default;

    /// Major, minor, revision and build.
    virtual std::array<uint32_t, 4> version() const = 0;
    /// Writes the file in the format it was read from. The bytes go to a
    /// temporary file beside `path` that replaces it only when complete.
    [[nodiscard]] virtual std::expected<void, FileError> save(
        const std::filesystem::path& path) const = 0;
    /// Recomputes the integrity words of image 1 and image 2.
    [[nodiscard]] virtual std::expected<void, FileError> verify() = 0;
    /// The object as an encrypted container (consumes it).
    [[nodiscard]] virtual std::expected<std::unique_ptr<Firmware>, FileError> encrypt(
        const AesKey& key) && = 0;
    virtual std::vector<uint8_t> image1_bytes() const = 0;
    virtual std::vector<uint8_t> image2_bytes() const = 0;
    virtual bool is_encrypted() const = 0;
};

/// The largest firmware file of either format. The unit's pages are
/// numbered in 16 bits, so no image set holds more than 65536 pages of 64
/// bytes, and a container holds at most as much behind its 32-byte header.
inline constexpr size_t kMaxFileSize = 32 + size_t{65536} * 64;

/// Reads a firmware file of either format: the container first, then the
/// plain image set. Only a regular file is read, and one larger than
/// `kMaxFileSize` is refused by its size as `InvalidFileFormat` before
/// anything is read.
[[nodiscard]] std::expected<std::unique_ptr<Firmware>, FileError> load_firmware_file(
    const std::filesystem::path& path);

/// The decision of `load_firmware_file` on bytes already read.
[[nodiscard]] std::expected<std::unique_ptr<Firmware>, FileError> firmware_from_bytes(
    std::span<const uint8_t> bytes);

/// CRC-32 (IEEE 802.3) of `bytes`.
uint32_t crc32(std::span<const uint8_t> bytes);

namespace detail {
/// Writes `bytes` to a temporary file beside `path`, then renames it over
/// `path`. On failure the temporary file is removed and `path` is untouched.
[[nodiscard]] std::expected<void, FileError> write_file_atomically(
    const std::filesystem::path& path, std::span<const std::span<const uint8_t>> parts);
}  // namespace detail

}  // namespace tava::firmware
