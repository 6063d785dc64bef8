#pragma once
// Where ReportBuilder::build gets the machine and operating-system profile.
//
// The gatherers of the machine profile are not part of this library yet:
// `gather_machine_profile` is the one place that will call them (the machine
// profile, then the operating-system profile). Until then it gives an empty
// machine and the platform "Windows" with empty texts, and `SystemInfoError`
// stands in for the gatherers' error type. Tests give build() a profile of
// their own with ScopedProfileSource.

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "common/debug.hpp"
#include "quorv_reporting/quorv_report.hpp"
#include "quorv_sysinfo/records.hpp"

namespace quorv_reporting::quorv_report {

/// Why the machine profile could not be gathered.
struct SystemInfoError {
    std::string message;

    bool operator==(const SystemInfoError&) const = default;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_tuple("SystemInfoError").field(message).finish();
    }
};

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
