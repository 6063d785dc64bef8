#pragma once
// The machine profile that a report carries: processor, memory, graphics
// adapters and attached displays. Each record has a JSON form (keys in
// field order, texts as valid UTF-8, non-finite numbers as null) and a
// debug form for log lines.

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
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
    template <class Visit>
    void fields(Visit&& visit) const {
        visit("manufacturer", manufacturer);
        visit("name", name);
        visit("architecture", architecture);
        visit("count", count);
        visit("core_count", core_count);
        visit("logical_core_count", logical_core_count);
    }
    void debug_fmt(common::DebugFormatter& f) const { common::debug_fields(f, "CpuInfo", *this); }
};

struct GpuInfo {
    std::string name;
    GpuState state = GpuState::Unknown;
    uint32_t video_ram_bytes = 0;

    bool operator==(const GpuInfo&) const = default;
    template <class Visit>
    void fields(Visit&& visit) const {
        visit("name", name);
        visit("state", state);
        visit("video_ram_bytes", video_ram_bytes);
    }
    void debug_fmt(common::DebugFormatter& f) const { common::debug_fields(f, "GpuInfo", *this); }
};

/// What a display's DDC/CI interface answered.
struct VcpInfo {
    bool capabilities_success = false;
    /// By VCP code.
    std::map<uint8_t, bool> opcode_successes;

    bool operator==(const VcpInfo&) const = default;
    template <class Visit>
    void fields(Visit&& visit) const {
        visit("capabilities_success", capabilities_success);
        visit("opcode_successes", opcode_successes);  // {2: true}; in JSON {"2": true}
    }
    void debug_fmt(common::DebugFormatter& f) const { common::debug_fields(f, "VcpInfo", *this); }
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
    template <class Visit>
    void fields(Visit&& visit) const {
        visit("name", name);
        visit("resolution", resolution);
        visit("dpi", dpi);
        visit("adapter_name", adapter_name);
        visit("vendor_info", vendor_info);
        visit("vcp_info", vcp_info);
    }
    void debug_fmt(common::DebugFormatter& f) const {
        common::debug_fields(f, "MonitorInfo", *this);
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
    template <class Visit>
    void fields(Visit&& visit) const {
        visit("manufacturer", manufacturer);
        visit("model", model);
        visit("cpu_info", cpu_info);
        visit("total_memory_bytes", total_memory_bytes);
        visit("gpus", gpus);
        visit("monitors", monitors);
    }
    void debug_fmt(common::DebugFormatter& f) const {
        common::debug_fields(f, "MachineInfo", *this);
    }
};

// ---- JSON forms (nlohmann::ordered_json, keys in field order) ------------

/// A text as a JSON string; bytes that are not UTF-8 become U+FFFD.
nlohmann::ordered_json json_text(std::string_view text);
/// A double as a JSON number, or null when it is a NaN or an infinity.
nlohmann::ordered_json json_number(double value);
/// A span of time as {"secs":..,"nanos":..}; a negative span as zero.
nlohmann::ordered_json json_duration(std::chrono::nanoseconds d);

template <class T>
nlohmann::ordered_json json_value(const T& v);

/// The JSON object of a record that lists its fields (`common::HasFields`):
/// every field, keys in field order.
template <common::HasFields R>
nlohmann::ordered_json json_fields(const R& record) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    record.fields([&j](std::string_view name, const auto& value) {
        j[std::string(name)] = json_value(value);
    });
    return j;
}

namespace detail {
template <class T>
struct is_pair : std::false_type {};
template <class T>
struct is_pair<Pair<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};
}  // namespace detail

/// The JSON form of one field's value: records by their fields, texts as
/// valid UTF-8, doubles and absent values as null where they have no
/// number, a map by its keys' decimal texts, everything else (numbers,
/// booleans, values with a `to_json` of their own) as the library writes it.
template <class T>
nlohmann::ordered_json json_value(const T& v) {
    using nlohmann::ordered_json;
    if constexpr (common::HasFields<T>) {
        return json_fields(v);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return json_text(v);
    } else if constexpr (std::is_floating_point_v<T>) {
        return json_number(v);
    } else if constexpr (common::is_optional<T>::value) {
        return v ? json_value(*v) : ordered_json(nullptr);
    } else if constexpr (std::is_same_v<T, std::chrono::nanoseconds>) {
        return json_duration(v);
    } else if constexpr (detail::is_pair<T>::value) {
        return ordered_json::array({json_value(v.first), json_value(v.second)});
    } else if constexpr (common::is_map<T>::value) {
        ordered_json j = ordered_json::object();
        for (const auto& [key, value] : v) {
            j[std::to_string(key)] = json_value(value);
        }
        return j;
    } else if constexpr (detail::is_vector<T>::value) {
        ordered_json j = ordered_json::array();
        for (const auto& element : v) {
            j.push_back(json_value(element));
        }
        return j;
    } else {
        return ordered_json(v);
    }
}

/// Records are written by their fields.
template <common::HasFields R>
void to_json(nlohmann::ordered_json& j, const R& record) {
    j = json_fields(record);
}

void to_json(nlohmann::ordered_json& j, Architecture a);
void to_json(nlohmann::ordered_json& j, GpuState s);

}  // namespace quorv_sysinfo
