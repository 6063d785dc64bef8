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

/// The profile while no gatherer is linked in: an empty machine on Windows.
std::expected<MachineProfile, SystemInfoError> placeholder_profile() {
    MachineProfile p;
    p.os.platform = "Windows";
    return p;
}

}  // namespace

std::expected<MachineProfile, SystemInfoError> gather_machine_profile() {
    std::shared_ptr<ProfileSource> source;
    {
        std::lock_guard g(source_lock());
        source = installed_source();
    }
    if (source && *source) {
        return (*source)();
    }
    return placeholder_profile();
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
