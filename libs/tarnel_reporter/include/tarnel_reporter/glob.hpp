#pragma once
// The file patterns of the program's own folders: the folder part of a
// pattern is taken as it is (a "[" or "*" in a user's folder name is just a
// character), only the file-name part after the last "/" or "\" is a
// pattern, where "*" matches any run of characters and "?" any one. Only
// regular files match: anything else of a matching name (a folder, a link,
// a device) is reported as an error entry, so a caller that reads what it
// gets reads files it can name.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/io_error.hpp"

namespace tarnel_reporter::glob {

struct GlobError {
    std::filesystem::path path;
    common::IoError error;

    /// "attempting to read `<path>` resulted in an error: <error>".
    std::string message() const;
};

using GlobEntry = std::expected<std::filesystem::path, GlobError>;

/// Whether `name` matches the file-name pattern.
bool matches(std::string_view pattern, std::string_view name);

/// The entries matching `pattern`, ordered by file name. A folder that does
/// not exist gives none; one that cannot be listed gives one error entry.
std::vector<GlobEntry> glob_files(std::string_view pattern);

}  // namespace tarnel_reporter::glob
