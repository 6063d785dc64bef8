/*
 * JSON helpers for the profile. Enumerations are written as their names, text is passed through
 * common::utf8_lossy, non-finite numbers become null, and durations become an object of whole
 * seconds and remaining nanoseconds. The two to_json overloads let nlohmann write Architecture and
 * GpuState fields directly.
 */
#include "quorv_sysinfo/records.hpp"

#include <cmath>

#include "common/utf.hpp"

namespace quorv_sysinfo {

using nlohmann::ordered_json;

std::string_view architecture_name(Architecture a) {
    switch (a) {
        case Architecture::Unknown:
            return "Unknown";
        case Architecture::X86:
            return "X86";
        case Architecture::X86_64:
            return "X86_64";
        case Architecture::Arm:
            return "Arm";
        case Architecture::Arm64:
            return "Arm64";
    }
    return "Unknown";
}

std::string_view gpu_state_name(GpuState s) {
    switch (s) {
        case GpuState::Unknown:
            return "Unknown";
        case GpuState::Online:
            return "Online";
        case GpuState::Offline:
            return "Offline";
    }
    return "Unknown";
}

ordered_json json_text(std::string_view text) {
    return ordered_json(common::utf8_lossy(text));
}

// NaN and infinities become null, which is how a monitor without EDID shows its dpi as
// [null,null].
ordered_json json_number(double value) {
    if (!std::isfinite(value)) {
        return ordered_json(nullptr);
    }
    return ordered_json(value);
}

// Negative durations clamp to zero. For example, 1,500,000,000 ns gives secs 1 and nanos
// 500000000.
ordered_json json_duration(std::chrono::nanoseconds d) {
    if (d < std::chrono::nanoseconds::zero()) {
        d = std::chrono::nanoseconds::zero();
    }
    auto count = static_cast<uint64_t>(d.count());
    ordered_json j = ordered_json::object();
    j["secs"] = count / 1'000'000'000u;
    j["nanos"] = static_cast<uint32_t>(count % 1'000'000'000u);
    return j;
}

void to_json(ordered_json& j, Architecture a) {
    j = std::string(architecture_name(a));
}
void to_json(ordered_json& j, GpuState s) {
    j = std::string(gpu_state_name(s));
}

}  // namespace quorv_sysinfo
