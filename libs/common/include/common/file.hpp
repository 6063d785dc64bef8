#pragma once
// File helpers shared by everything that saves a file the program relies on
// (firmware files, the saved user details).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <string_view>
#include <system_error>

#include "common/io_error.hpp"

namespace common {

/// The I/O error of a failed file operation, with the Windows error code
/// where one matches (file not found, access denied).
IoError io_error_from(std::error_code ec);
IoError io_error_from_errno(int err);

/// Where saving a file failed.
enum class SaveStage {
    Create,   // the temporary file could not be created
    Write,    // writing or closing it failed
    Replace,  // it could not be renamed over the target
};

struct SaveFileError {
    SaveStage stage;
    IoError error;
};

/// Writes `parts` one after the other into a temporary file beside `path`
/// (named "<path>.<process>-<count>-<random>.tmp", unique to the process and
/// the call), flushes it to disk and renames it over `path` only once it is
/// complete, then flushes the folder. A failed or interrupted save never
/// leaves a truncated file: the old file stays whole. On failure the
/// temporary file is removed.
[[nodiscard]] std::expected<void, SaveFileError> save_file_atomically(
    const std::filesystem::path& path, std::span<const std::span<const uint8_t>> parts);
[[nodiscard]] std::expected<void, SaveFileError> save_file_atomically(
    const std::filesystem::path& path, std::string_view text);

}  // namespace common
