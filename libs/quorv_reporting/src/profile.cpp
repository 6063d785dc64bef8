/*
 * Keeps one process-wide profile source behind a mutex. ScopedProfileSource installs its source,
 * keeps the one it replaced and puts that back on destruction, so scopes must end in the reverse
 * order of their creation. gather_machine_profile calls the installed source, or without one reads
 * the machine profile and then the operating-system profile from the system.
 */
#include "quorv_reporting/profile.hpp"

#include <mutex>
#include <utility>

namespace quorv_reporting::quorv_report {

namespace {

std::mutex& source_lock() {
    static std::mutex m;
    return m;
}
std::shared_ptr<ProfileSource>& installed_source() {
    static std::shared_ptr<ProfileSource> s;
    return s;
}

/// The machine profile, then the operating-system profile.
[[nodiscard]] std::expected<MachineProfile, SystemInfoError> system_profile() {
    namespace sys = quorv_sysinfo::os::windows;
    auto machine = sys::get_machine_info();
    if (!machine) {
        return std::unexpected(std::move(machine.error()));
    }
    auto os = sys::get_os_info();
    MachineProfile p;
    p.machine = std::move(*machine);
    p.os = OsInfo{std::string(sys::platform_text(os.platform)), std::move(os.name),
                  std::move(os.version), std::move(os.build)};
    return p;
}

}  // namespace

[[nodiscard]] std::expected<MachineProfile, SystemInfoError> gather_machine_profile() {
    std::shared_ptr<ProfileSource> source;
    {
        std::lock_guard g(source_lock());
        // Copying the shared pointer under the lock lets the source run unlocked and outlive a
        // scope that ends meanwhile.
        source = installed_source();
    }
    if (source && *source) {
        return (*source)();
    }
    return system_profile();
}

ScopedProfileSource::ScopedProfileSource(ProfileSource source) {
    auto next = std::make_shared<ProfileSource>(std::move(source));
    std::lock_guard g(source_lock());
    previous_ = std::exchange(installed_source(), std::move(next));
}

ScopedProfileSource::~ScopedProfileSource() {
    std::lock_guard g(source_lock());
    installed_source() = std::move(previous_);
}

}  // namespace quorv_reporting::quorv_report
