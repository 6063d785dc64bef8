#pragma once
// File helpers shared by everything that saves a file the program relies on
// (firmware files, the saved user details).

#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/io_error.hpp"

namespace common {

/// The I/O error of a failed file operation, with the Windows error code
/// where one matches (file not found, access denied).
IoError io_error_from(std::error_code ec);
IoError io_error_from_errno(int err);

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
/// An open file, closed when dropped.
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

/// How `open_regular_file` opens a file.
enum class OpenMode {
    Read,      // for reading; the file must exist
    Append,    // for writing at its end; made when missing
    Truncate,  // for writing from its start, emptied; made when missing
};

/// Whether a symbolic link in the file's place is followed or refused.
enum class Links { Follow, Refuse };

/// The error of a path that names something other than a regular file (a
/// folder, a pipe, a device): "not a regular file".
IoError not_a_regular_file();

/// Opens the regular file at `path`, and nothing else. The open never waits:
/// a pipe in the file's place (which an ordinary open would wait on until
/// the other side came) is refused at once, and the kind is checked on the
/// opened file itself, so nothing put in the file's place meanwhile is used.
/// A folder is refused as access denied (as Windows refuses it), anything
/// else with `not_a_regular_file`. With `Links::Refuse` a symbolic link in
/// the file's place is refused too.
[[nodiscard]] std::expected<FilePtr, IoError> open_regular_file(const std::filesystem::path& path,
                                                                OpenMode mode,
                                                                Links links = Links::Follow);

/// Why reading a file failed.
enum class ReadStage {
    Open,      // it could not be opened, or it is not a regular file
    TooLarge,  // it holds more than the limit
    Read,      // reading it failed
};

struct ReadFileError {
    ReadStage stage;
    IoError error;
};

/// The whole content of the regular file at `path` (opened as
/// `open_regular_file` does), when it holds at most `max_size` bytes. A
/// larger file is refused by its size before anything is read, and no more
/// than `max_size` + 1 bytes are ever read, so a file that grows meanwhile
/// is refused too.
[[nodiscard]] std::expected<std::vector<uint8_t>, ReadFileError> read_regular_file(
    const std::filesystem::path& path, uint64_t max_size, Links links = Links::Follow);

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
/// temporary file is removed. The new file has the permission bits of the
/// file it replaces (the temporary file never has more).
[[nodiscard]] std::expected<void, SaveFileError> save_file_atomically(
    const std::filesystem::path& path, std::span<const std::span<const uint8_t>> parts);
[[nodiscard]] std::expected<void, SaveFileError> save_file_atomically(
    const std::filesystem::path& path, std::string_view text);

/// Removes the temporary files that saves of `path` left behind (killed
/// before they were done) when the process that made one no longer runs,
/// as `process_runs` tells by its id; those of running processes, which
/// may still be saving, stay. Only files named as `save_file_atomically`
/// names them are looked at. A file that cannot be removed stays.
void remove_stale_temporaries(const std::filesystem::path& path,
                              const std::function<bool(uint32_t process_id)>& process_runs);

}  // namespace common
