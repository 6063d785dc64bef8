#pragma once
// The simulated machine's folders and files: a fresh temporary root under
// which the known folders and the running program's executable live.

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include "platform/win_types.hpp"

namespace platform::sim {

enum class KnownFolder { LocalAppData, RoamingAppData, Profile };

class Folders {
public:
    /// Makes a fresh temporary root with the user's profile folders and the
    /// executable's folder.
    Folders();
    /// Removes the root.
    ~Folders();
    Folders(const Folders&) = delete;
    Folders& operator=(const Folders&) = delete;

    /// The root under which the machine's folders live.
    const std::filesystem::path& root() const { return root_; }
    /// Removes the temporary root (the destructor does; for the installed
    /// machine, which is never destroyed, the process's exit does).
    void remove_root();

    /// The folder, or none when the machine is set up to refuse it.
    std::optional<std::filesystem::path> known_folder(KnownFolder which) const;
    void set_known_folder(KnownFolder which, std::optional<std::filesystem::path> path);

    /// The executable's full path, as GetModuleFileNameW gives it:
    /// "<root>/Program Files/Tava Updater/tava_test_gui.exe" (its folder
    /// made, the file not) unless set.
    std::filesystem::path executable_path() const;
    void set_executable_path(std::filesystem::path path);
    /// GetModuleFileNameW fails with this last error while set.
    void set_module_file_name_error(std::optional<DWORD> error);
    std::optional<DWORD> module_file_name_error() const;

private:
    const std::filesystem::path root_;
    mutable std::mutex mutex_;
    std::map<KnownFolder, std::optional<std::filesystem::path>> folders_;
    std::filesystem::path executable_;
    std::optional<DWORD> module_file_name_error_;
};

}  // namespace platform::sim
