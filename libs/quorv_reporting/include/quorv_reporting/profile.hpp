#pragma once
// Where ReportBuilder::build gets the machine and operating-system profile:
// `gather_machine_profile` asks the system-information library for the
// machine profile, then the operating-system profile. Tests give build() a
// profile of their own with ScopedProfileSource.

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "common/debug.hpp"
#include "quorv_reporting/quorv_report.hpp"
#include "quorv_sysinfo/os/windows.hpp"
#include "quorv_sysinfo/records.hpp"

namespace quorv_reporting::quorv_report {

/// Why the machine profile could not be gathered.
using SystemInfoError = quorv_sysinfo::os::windows::SystemInfoError;

struct MachineProfile {
    quorv_sysinfo::MachineInfo machine;
    OsInfo os;
};

using ProfileSource = std::function<std::expected<MachineProfile, SystemInfoError>()>;

/// The profile build() puts into a report (the installed source's, if any).
[[nodiscard]] std::expected<MachineProfile, SystemInfoError> gather_machine_profile();

/// Makes build() take its profile from `source` for its life.
class ScopedProfileSource {
public:
    explicit ScopedProfileSource(ProfileSource source);
    ~ScopedProfileSource();
    ScopedProfileSource(const ScopedProfileSource&) = delete;
    ScopedProfileSource& operator=(const ScopedProfileSource&) = delete;

private:
    std::shared_ptr<ProfileSource> previous_;
};

}  // namespace quorv_reporting::quorv_report
