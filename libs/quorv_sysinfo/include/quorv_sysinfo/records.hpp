#pragma once
// The machine profile that a report carries: processor, memory, graphics
// adapters and attached displays. Each record has a JSON form (keys in
// field order, texts as valid UTF-8, non-finite numbers as null) and a
// debug form for log lines.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/debug.hpp"
#include "edid/edid.hpp"

namespace quorv_sysinfo {

enum class Architecture : uint8_t { Unknown = 0, X86 = 1, X86_64 = 2, Arm = 3, Arm64 = 4 };
enum class GpuState : uint8_t { Unknown = 0, Online = 1, Offline = 2 };

std::string_view architecture_name(Architecture a);
std::string_view gpu_state_name(GpuState s);

inline void debug_fmt(common::DebugFormatter& f, Architecture a) {
    f.write(architecture_name(a));
}
inline void debug_fmt(common::DebugFormatter& f, GpuState s) {
    f.write(gpu_state_name(s));
}

struct CpuInfo {
    std::string manufacturer;
    std::string name;
    Architecture architecture = Architecture::Unknown;
    uint32_t count = 0;
    uint32_t core_count = 0;
    uint32_t logical_core_count = 0;

    bool operator==(const CpuInfo&) const = default;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("CpuInfo")
            .field("manufacturer", manufacturer)
            .field("name", name)
            .field("architecture", architecture)
            .field("count", count)
            .field("core_count", core_count)
            .field("logical_core_count", logical_core_count)
            .finish();
    }
};

struct GpuInfo {
    std::string name;
    GpuState state = GpuState::Unknown;
    uint32_t video_ram_bytes = 0;

    bool operator==(const GpuInfo&) const = default;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("GpuInfo")
            .field("name", name)
            .field("state", state)
            .field("video_ram_bytes", video_ram_bytes)
            .finish();
    }
};

/// What a display's DDC/CI interface answered.
struct VcpInfo {
    bool capabilities_success = false;
    /// By VCP code.
    std::map<uint8_t, bool> opcode_successes;

    bool operator==(const VcpInfo&) const = default;
    void debug_fmt(common::DebugFormatter& f) const;
};

/// A pair of values, printed as a tuple `(a, b)`.
template <class T>
struct Pair {
    T first{};
    T second{};

    bool operator==(const Pair&) const = default;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_tuple("").field(first).field(second).finish();
    }
};

/// One attached display.
struct MonitorInfo {
    std::string name;
    Pair<uint64_t> resolution;  // width, height
    Pair<double> dpi;           // horizontal, vertical
    std::string adapter_name;
    edid::VendorInfo vendor_info;
    VcpInfo vcp_info;

    bool operator==(const MonitorInfo&) const = default;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("MonitorInfo")
            .field("name", name)
            .field("resolution", resolution)
            .field("dpi", dpi)
            .field("adapter_name", adapter_name)
            .field("vendor_info", vendor_info)
            .field("vcp_info", vcp_info)
            .finish();
    }
};

struct MachineInfo {
    std::string manufacturer;
    std::string model;
    CpuInfo cpu_info;
    uint64_t total_memory_bytes = 0;
    std::vector<GpuInfo> gpus;
    std::vector<MonitorInfo> monitors;

    bool operator==(const MachineInfo&) const = default;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("MachineInfo")
            .field("manufacturer", manufacturer)
            .field("model", model)
            .field("cpu_info", cpu_info)
            .field("total_memory_bytes", total_memory_bytes)
            .field("gpus", gpus)
            .field("monitors", monitors)
            .finish();
    }
};

// ---- JSON forms (nlohmann::ordered_json, keys in field order) ------------

/// A text as a JSON string; bytes that are not UTF-8 become U+FFFD.
nlohmann::ordered_json json_text(std::string_view text);
/// A double as a JSON number, or null when it is a NaN or an infinity.
nlohmann::ordered_json json_number(double value);

/// The EDID identity as the report writes it.
nlohmann::ordered_json vendor_info_json(const edid::VendorInfo& v);

void to_json(nlohmann::ordered_json& j, Architecture a);
void to_json(nlohmann::ordered_json& j, GpuState s);
void to_json(nlohmann::ordered_json& j, const CpuInfo& v);
void to_json(nlohmann::ordered_json& j, const GpuInfo& v);
void to_json(nlohmann::ordered_json& j, const VcpInfo& v);
void to_json(nlohmann::ordered_json& j, const MonitorInfo& v);
void to_json(nlohmann::ordered_json& j, const MachineInfo& v);

}  // namespace quorv_sysinfo
