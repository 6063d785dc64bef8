#pragma once
// The per-user known folders and the per-application folders formed from a
// qualifier, an organization and an application name. On Windows the
// qualifier takes no part: the project path is organization\application.

#include <filesystem>
#include <optional>
#include <string_view>

namespace quorv_identity {

enum class KnownFolder { LocalAppData, RoamingAppData, Profile };

/// The folder's path, or none when the system cannot name it.
std::optional<std::filesystem::path> known_folder(KnownFolder which);

class ProjectDirs {
public:
    /// None when the local or the roaming application-data folder cannot be
    /// named.
    static std::optional<ProjectDirs> from(std::string_view qualifier,
                                           std::string_view organization,
                                           std::string_view application);

    /// organization / application.
    const std::filesystem::path& project_path() const { return project_path_; }
    /// Roaming application data / project path / "data".
    const std::filesystem::path& data_dir() const { return data_dir_; }
    /// Local application data / project path / "data".
    const std::filesystem::path& data_local_dir() const { return data_local_dir_; }

private:
    ProjectDirs() = default;
    std::filesystem::path project_path_;
    std::filesystem::path data_dir_;
    std::filesystem::path data_local_dir_;
};

}  // namespace quorv_identity
