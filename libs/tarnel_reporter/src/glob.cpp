/*
 * Matches file names against a pattern with "*" and "?" and lists the matching regular files of
 * one folder. glob_files splits the pattern at its last separator, runs matches on each name in
 * that folder, sorts the hits by name and checks each hit without following links. Errors travel
 * as failed entries in the list instead of ending it.
 */
#include "tarnel_reporter/glob.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "common/file.hpp"
#include "common/utf.hpp"

namespace tarnel_reporter::glob {

std::string GlobError::message() const {
    return fmt::format("attempting to read `{}` resulted in an error: {}",
                       common::path_to_utf8(path), error.message());
}

// '?' takes any one character, '*' any run including none, and anything else must be equal, case
// included. Trace "a*.log" on "ab.log": 'a' matches, the star is noted with star_n 1, '.' fails on
// 'b', so n restarts at 2 and ".log" then matches.
bool matches(std::string_view pattern, std::string_view name) {
    // Greedy match with one backtrack point for the last "*".
    size_t p = 0;
    size_t n = 0;
    size_t star = std::string_view::npos;
    size_t star_n = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_n = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++star_n;
        } else {
            return false;
        }
    }
    // Stars left at the end match the empty rest, so "x*" matches "x".
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

std::vector<GlobEntry> glob_files(std::string_view pattern) {
    size_t cut = pattern.find_last_of("/\\");
    std::filesystem::path folder = cut == std::string_view::npos
                                       ? std::filesystem::path(".")
                                       : common::utf8_to_path(pattern.substr(0, cut));
    std::string_view name_pattern =
        cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);

    std::vector<GlobEntry> entries;
    std::error_code ec;
    // A missing folder, or one whose existence cannot be checked, gives an empty list rather than
    // an error.
    if (!std::filesystem::exists(folder, ec)) {
        return entries;
    }
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) {
        entries.push_back(std::unexpected(GlobError{folder, common::io_error_from(ec)}));
        return entries;
    }
    std::vector<std::pair<std::string, std::filesystem::path>> found;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const auto& path = it->path();
        std::string name = common::path_to_utf8(path.filename());
        if (matches(name_pattern, name)) {
            found.emplace_back(std::move(name), path);
        }
    }
    if (ec) {
        entries.push_back(std::unexpected(GlobError{folder, common::io_error_from(ec)}));
    }
    // Entries come in byte order of their names, whatever order the folder lists them in.
    std::sort(found.begin(), found.end());
    for (auto& [name, path] : found) {
        std::error_code sec;
        // symlink_status does not follow a link, so a link, even one to a file, is reported as not
        // a regular file.
        auto status = std::filesystem::symlink_status(path, sec);
        if (sec) {
            entries.push_back(std::unexpected(GlobError{path, common::io_error_from(sec)}));
        } else if (!std::filesystem::is_regular_file(status)) {
            entries.push_back(std::unexpected(GlobError{
                path,
                common::IoError::custom(common::IoErrorKind::InvalidInput, "not a regular file")}));
        } else {
            entries.push_back(std::move(path));
        }
    }
    return entries;
}

}  // namespace tarnel_reporter::glob
