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

namespace {
// The code-to-outcome map as `{2: true, 16: false}`.
struct OpcodeMap {
    const std::map<uint8_t, bool>& codes;
    void debug_fmt(common::DebugFormatter& f) const { f.debug_map().entries(codes).finish(); }
};
}  // namespace

void VcpInfo::debug_fmt(common::DebugFormatter& f) const {
    f.debug_struct("VcpInfo")
        .field("capabilities_success", capabilities_success)
        .field("opcode_successes", OpcodeMap{opcode_successes})
        .finish();
}

ordered_json json_text(std::string_view text) {
    return ordered_json(common::utf8_lossy(text));
}

ordered_json json_number(double value) {
    if (!std::isfinite(value)) {
        return ordered_json(nullptr);
    }
    return ordered_json(value);
}

ordered_json vendor_info_json(const edid::VendorInfo& v) {
    ordered_json j = ordered_json::object();
    j["vendor_id"] = json_text(v.vendor_id);
    j["product_id"] = v.product_id;
    j["serial"] = v.serial;
    j["week"] = v.week;
    j["year"] = v.year;
    return j;
}

void to_json(ordered_json& j, Architecture a) {
    j = std::string(architecture_name(a));
}
void to_json(ordered_json& j, GpuState s) {
    j = std::string(gpu_state_name(s));
}

void to_json(ordered_json& j, const CpuInfo& v) {
    j = ordered_json::object();
    j["manufacturer"] = json_text(v.manufacturer);
    j["name"] = json_text(v.name);
    j["architecture"] = v.architecture;
    j["count"] = v.count;
    j["core_count"] = v.core_count;
    j["logical_core_count"] = v.logical_core_count;
}

void to_json(ordered_json& j, const GpuInfo& v) {
    j = ordered_json::object();
    j["name"] = json_text(v.name);
    j["state"] = v.state;
    j["video_ram_bytes"] = v.video_ram_bytes;
}

void to_json(ordered_json& j, const VcpInfo& v) {
    j = ordered_json::object();
    j["capabilities_success"] = v.capabilities_success;
    ordered_json codes = ordered_json::object();
    for (const auto& [code, ok] : v.opcode_successes) {
        codes[std::to_string(code)] = ok;
    }
    j["opcode_successes"] = std::move(codes);
}

void to_json(ordered_json& j, const MonitorInfo& v) {
    j = ordered_json::object();
    j["name"] = json_text(v.name);
    j["resolution"] = ordered_json::array({v.resolution.first, v.resolution.second});
    j["dpi"] = ordered_json::array({json_number(v.dpi.first), json_number(v.dpi.second)});
    j["adapter_name"] = json_text(v.adapter_name);
    j["vendor_info"] = vendor_info_json(v.vendor_info);
    j["vcp_info"] = v.vcp_info;
}

void to_json(ordered_json& j, const MachineInfo& v) {
    j = ordered_json::object();
    j["manufacturer"] = json_text(v.manufacturer);
    j["model"] = json_text(v.model);
    j["cpu_info"] = v.cpu_info;
    j["total_memory_bytes"] = v.total_memory_bytes;
    ordered_json gpus = ordered_json::array();
    for (const auto& g : v.gpus) {
        gpus.push_back(g);
    }
    j["gpus"] = std::move(gpus);
    ordered_json monitors = ordered_json::array();
    for (const auto& m : v.monitors) {
        monitors.push_back(m);
    }
    j["monitors"] = std::move(monitors);
}

}  // namespace quorv_sysinfo
