#pragma once
// The computer a report comes from: the Windows product, release and build
// from the registry, and the machine profile from WMI (processors, computer
// system, graphics adapters) and the display library (every attached
// monitor, with a DDC/CI probe of each). Nothing is cached: every call asks
// anew.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "common/debug.hpp"
#include "common/variant.hpp"
#include "quorv_monitor/error.hpp"
#include "quorv_monitor/lib.hpp"
#include "quorv_sysinfo/os/windows/wmi.hpp"
#include "quorv_sysinfo/records.hpp"

namespace quorv_sysinfo::os::windows {

enum class Platform : uint8_t { Windows = 0, MacOS = 1, IOS = 2, Linux = 3 };

/// "Windows", "macOS", "iOS", "Linux".
std::string_view platform_text(Platform p);

/// What `get_os_info` reads.
struct OsDetails {
    std::string name;
    std::string version;
    std::string build;
    Platform platform = Platform::Windows;

    bool operator==(const OsDetails&) const = default;
};

/// The error of the machine profile.
class SystemInfoError {
public:
    /// The WMI client failed.
    struct WmiError {
        static constexpr std::string_view kName = "WmiError";
        wmi::WmiError error;
        bool operator==(const WmiError&) const = default;
    };
    /// The display library failed (only ever worded in a log line).
    struct MonitorError {
        static constexpr std::string_view kName = "MonitorError";
        quorv_monitor::DisplayEnumError error;
        bool operator==(const MonitorError&) const = default;
    };
    /// The kinds; `Kind` numbers each by its place here.
    using Variant = std::variant<WmiError, MonitorError>;
    enum class Kind : uint8_t {
        WmiError = common::index_of<WmiError, Variant>,
        MonitorError = common::index_of<MonitorError, Variant>,
    };

    template <common::AlternativeOf<Variant> V>
    SystemInfoError(V&& kind) : variant_(std::forward<V>(kind)) {}  // NOLINT: implicit

    Kind kind() const { return static_cast<Kind>(variant_.index()); }
    const Variant& variant() const { return variant_; }
    /// "WmiError" or "MonitorError".
    std::string_view name() const;
    /// "Error with WMI API: " or "Error with monitor API: ", then the carried
    /// error's text.
    std::string message() const;
    /// The variant name with the carried error's debug form in parentheses.
    void debug_fmt(common::DebugFormatter& f) const;
    bool operator==(const SystemInfoError&) const = default;

private:
    Variant variant_;
};

// ---- the WMI records ----------------------------------------------------------

/// One processor package.
struct Win32_Processor {
    std::optional<std::string> name;
    std::optional<std::string> manufacturer;
    uint16_t architecture = 0;
    uint32_t numberOfCores = 0;
    uint32_t numberOfLogicalProcessors = 0;

    static constexpr std::string_view kClassName = "Win32_Processor";
    static constexpr auto properties() {
        using R = Win32_Processor;
        return std::tuple{
            wmi::property("name", &R::name), wmi::property("manufacturer", &R::manufacturer),
            wmi::property("architecture", &R::architecture),
            wmi::property("numberOfCores", &R::numberOfCores),
            wmi::property("numberOfLogicalProcessors", &R::numberOfLogicalProcessors)};
    }
    bool operator==(const Win32_Processor&) const = default;
};

struct Win32_ComputerSystem {
    std::optional<std::string> manufacturer;
    std::optional<std::string> model;
    /// A 64-bit number as WMI delivers it: decimal text.
    std::optional<std::string> totalPhysicalMemory;
    uint32_t numberOfLogicalProcessors = 0;
    uint32_t numberOfProcessors = 0;
    std::optional<std::string> systemFamily;
    std::optional<std::string> systemType;

    static constexpr std::string_view kClassName = "Win32_ComputerSystem";
    static constexpr auto properties() {
        using R = Win32_ComputerSystem;
        return std::tuple{wmi::property("manufacturer", &R::manufacturer),
                          wmi::property("model", &R::model),
                          wmi::property("totalPhysicalMemory", &R::totalPhysicalMemory),
                          wmi::property("numberOfLogicalProcessors", &R::numberOfLogicalProcessors),
                          wmi::property("numberOfProcessors", &R::numberOfProcessors),
                          wmi::property("systemFamily", &R::systemFamily),
                          wmi::property("systemType", &R::systemType)};
    }
    bool operator==(const Win32_ComputerSystem&) const = default;
};

/// One graphics adapter.
struct Win32_VideoController {
    std::optional<std::string> name;
    std::optional<std::string> driverVersion;
    std::optional<std::string> driverDate;
    uint16_t availability = 0;
    uint32_t adapterRam = 0;

    static constexpr std::string_view kClassName = "Win32_VideoController";
    static constexpr auto properties() {
        using R = Win32_VideoController;
        return std::tuple{wmi::property("name", &R::name),
                          wmi::property("driverVersion", &R::driverVersion),
                          wmi::property("driverDate", &R::driverDate),
                          wmi::property("availability", &R::availability),
                          wmi::property("adapterRam", &R::adapterRam)};
    }
    bool operator==(const Win32_VideoController&) const = default;
};

// ---- the profile ---------------------------------------------------------------

/// The Windows product name, release and build; a value that cannot be
/// read gives "Windows", "Unknown" and "Unknown".
OsDetails get_os_info();

/// The machine profile. Fails only when COM or WMI cannot be used or the
/// processor or computer-system query fails; the graphics adapters and the
/// monitors are best effort.
[[nodiscard]] std::expected<MachineInfo, SystemInfoError> get_machine_info();

/// The processor packages folded into one profile (the first package's
/// name, maker and architecture; counts summed over all).
CpuInfo cpu_info_from(std::vector<Win32_Processor> rows);
/// One graphics adapter's profile.
GpuInfo gpu_info_from(Win32_VideoController row);

/// The VCP codes the probe reads, in order.
inline constexpr std::array<uint8_t, 6> kVcpOpcodes = {0x02, 0x10, 0x52, 0xC8, 0xC9, 0xDF};

/// A monitor's profile; the monitor is released when it is taken.
MonitorInfo monitor_info_from(std::unique_ptr<quorv_monitor::Monitor> monitor);
/// What the monitor's DDC/CI interface answers: its capability string and
/// each code of `kVcpOpcodes`.
VcpInfo vcp_info_from(quorv_monitor::Monitor& monitor);
/// One VCP read of each code, in order: whether it succeeded.
std::map<uint8_t, bool> probe_vcp_opcodes(std::span<const uint8_t> codes,
                                          quorv_monitor::Monitor& monitor);

}  // namespace quorv_sysinfo::os::windows
