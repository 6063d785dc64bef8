/*
 * Resolves per-user known folders through the platform shell call and builds the per-application
 * data folders under them. known_folder() picks the folder id, asks the shell for its path in
 * UTF-16 and converts it to UTF-8 before utf8_path() makes the path, so non-ASCII names survive.
 * ProjectDirs::from() needs both application-data folders and joins organization, application and
 * "data" under each.
 */
#include "quorv_identity/project_dirs.hpp"

#include <string>

#include "common/utf.hpp"
#include "platform/scoped_handle.hpp"
#include "platform/shell.hpp"

namespace quorv_identity {

namespace {

// A path from UTF-8 text, the same on every platform (a narrow string would
// be read in the ANSI code page on Windows).
std::filesystem::path utf8_path(std::string_view text) {
    // Copies the bytes unchanged into a u8string, so the path constructor reads them as UTF-8.
    std::u8string u8(text.size(), u8'\0');
    for (size_t i = 0; i < text.size(); ++i) {
        u8[i] = static_cast<char8_t>(text[i]);
    }
    return std::filesystem::path(u8);
}

}  // namespace

std::optional<std::filesystem::path> known_folder(KnownFolder which) {
    const platform::KNOWNFOLDERID* id = &platform::kFolderidProfile;
    switch (which) {
        case KnownFolder::LocalAppData:
            id = &platform::kFolderidLocalappdata;
            break;
        case KnownFolder::RoamingAppData:
            id = &platform::kFolderidRoamingappdata;
            break;
        case KnownFolder::Profile:
            id = &platform::kFolderidProfile;
            break;
    }
    platform::ScopedCoMem<char16_t> path;
    platform::HRESULT hr =
        platform::SHGetKnownFolderPath(*id, platform::kKfFlagDefault, nullptr, path.put());
    // A failed call and a null result both give none.
    if (platform::failed(hr) || !path) {
        return std::nullopt;
    }
    return utf8_path(common::utf16_to_utf8(path.get()));
}

std::optional<ProjectDirs> ProjectDirs::from(std::string_view /*qualifier*/,
                                             std::string_view organization,
                                             std::string_view application) {
    auto local = known_folder(KnownFolder::LocalAppData);
    auto roaming = known_folder(KnownFolder::RoamingAppData);
    // The profile folder is never asked for here, so its absence does not stop this.
    if (!local || !roaming) {
        return std::nullopt;
    }
    ProjectDirs dirs;
    dirs.project_path_ = utf8_path(organization) / utf8_path(application);
    dirs.data_dir_ = *roaming / dirs.project_path_ / "data";
    dirs.data_local_dir_ = *local / dirs.project_path_ / "data";
    return dirs;
}

}  // namespace quorv_identity
