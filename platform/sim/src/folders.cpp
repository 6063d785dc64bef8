/*
 * Builds a throwaway directory tree under the system temp directory for one simulated machine. The
 * tree holds a user profile, local and roaming app-data folders, and the parent directory of the
 * executable path, and the destructor deletes it all. The known-folder map, the executable path
 * and the module-file-name error can be overridden by setters. One mutex guards all three, so
 * readers on other threads always see a whole value.
 */
#include "platform/sim/folders.hpp"

#include <atomic>
#include <string>

#include <unistd.h>

namespace platform::sim {

namespace {
// The name joins the process id with a per-process counter, so several instances in one process,
// or tests running in parallel, never share a root; e.g. pid 4242's second instance gets
// "tava-sim-4242-1". create_directories without an error_code throws when it fails.
std::filesystem::path make_root() {
    static std::atomic<unsigned> counter{0};
    auto base = std::filesystem::temp_directory_path() /
                ("tava-sim-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(base);
    return base;
}
}  // namespace

Folders::Folders() : root_(make_root()) {
    auto profile = root_ / "Users" / "tava";
    folders_[KnownFolder::Profile] = profile;
    folders_[KnownFolder::LocalAppData] = profile / "AppData" / "Local";
    folders_[KnownFolder::RoamingAppData] = profile / "AppData" / "Roaming";
    // All three entries were just given a path, so dereferencing each optional here is valid.
    for (const auto& [k, p] : folders_) {
        std::filesystem::create_directories(*p);
    }
    executable_ = root_ / "Program Files" / "Tava Updater" / "tava_test_gui.exe";
    std::filesystem::create_directories(executable_.parent_path());
}

Folders::~Folders() {
    remove_root();
}

// The error_code overload keeps a failed removal from throwing out of the destructor.
void Folders::remove_root() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

std::optional<std::filesystem::path> Folders::known_folder(KnownFolder which) const {
    std::lock_guard g(mutex_);
    auto it = folders_.find(which);
    // A folder cleared with set_known_folder(nullopt) and one never set both come back as nullopt.
    return it == folders_.end() ? std::nullopt : it->second;
}

// Passing nullopt keeps the key but makes known_folder report no folder; no directory is created
// for a new path.
void Folders::set_known_folder(KnownFolder which, std::optional<std::filesystem::path> path) {
    std::lock_guard g(mutex_);
    folders_[which] = std::move(path);
}

std::filesystem::path Folders::executable_path() const {
    std::lock_guard g(mutex_);
    return executable_;
}

void Folders::set_executable_path(std::filesystem::path path) {
    std::lock_guard g(mutex_);
    executable_ = std::move(path);
}

void Folders::set_module_file_name_error(std::optional<DWORD> error) {
    std::lock_guard g(mutex_);
    module_file_name_error_ = error;
}

std::optional<DWORD> Folders::module_file_name_error() const {
    std::lock_guard g(mutex_);
    return module_file_name_error_;
}

}  // namespace platform::sim
