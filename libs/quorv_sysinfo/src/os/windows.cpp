/*
 * Builds the Windows half of a machine profile. The OS name, release and build come from the
 * registry's CurrentVersion key. Manufacturer, model, memory, processors and video controllers
 * come from WMI queries, and monitors come from the display library, each probed over DDC/CI for
 * every code in kVcpOpcodes. get_machine_info must join the multithreaded COM apartment before it
 * connects to ROOT\CIMV2. It fails only when the apartment, the connection or the processor or
 * computer-system queries fail. Missing values fall back to "Unknown", Architecture::Unknown or 0.
 */
#include "quorv_sysinfo/os/windows.hpp"

#include <fmt/format.h>

#include "os/windows/registry.hpp"
#include "platform/scoped_com_apartment.hpp"
#include "quorv_logger/log.hpp"

namespace quorv_sysinfo::os::windows {

namespace {

constexpr std::string_view kLogTarget = "quorv_sysinfo::os::windows";

// The key get_os_info opens under HKEY_LOCAL_MACHINE; ProductName, ReleaseId and CurrentBuild are
// read from it.
constexpr std::u16string_view kCurrentVersionKey =
    u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// The fallback for every text field that the registry or WMI leaves empty or null.
constexpr std::string_view kUnknown = "Unknown";

// Takes a plain char, so bytes above 0x7F (negative char) are simply not whitespace and need no
// cast to unsigned char as std::isspace would.
bool is_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Narrows the view from the front, then from the back, and copies only once. For example, "  abc
// \t" gives "abc", and an empty or all-blank input gives "".
std::string trimmed(std::string_view s) {
    while (!s.empty() && is_white_space(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && is_white_space(s.back())) {
        s.remove_suffix(1);
    }
    return std::string(s);
}

/// The WMI architecture code as the profile's architecture: 0 x86, 5 ARM,
/// 9 x64, 12 ARM64 (the codes of Win32_Processor's Architecture).
Architecture architecture_of(uint16_t code) {
    // Any other code, for example 6, gives Architecture::Unknown rather than an error.
    switch (code) {
        case 0:
            return Architecture::X86;
        case 5:
            return Architecture::Arm;
        case 9:
            return Architecture::X86_64;
        case 12:
            return Architecture::Arm64;
        default:
            return Architecture::Unknown;
    }
}

/// An unsigned 64-bit decimal number with an optional leading plus sign;
/// 0 for anything else (nothing, other characters, too large).
uint64_t memory_bytes(const std::optional<std::string>& text) {
    // A null WMI property arrives here as an empty optional.
    if (!text) {
        return 0;
    }
    std::string_view s = *text;
    // A lone "+" leaves s empty and gives 0. A minus sign is not a digit, so "-1" also gives 0.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    if (s.empty()) {
        return 0;
    }
    uint64_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') {
            return 0;
        }
        uint64_t digit = static_cast<uint64_t>(c - '0');
        // value * 10 + digit stays within UINT64_MAX exactly when value <= (UINT64_MAX - digit) /
        // 10. With value 1844674407370955161, digit 5 passes and gives UINT64_MAX, but digit 6
        // fails and the whole text gives 0.
        if (value > (UINT64_MAX - digit) / 10) {
            return 0;
        }
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

std::string_view platform_text(Platform p) {
    switch (p) {
        case Platform::Windows:
            return "Windows";
        case Platform::MacOS:
            return "macOS";
        case Platform::IOS:
            return "iOS";
        case Platform::Linux:
            return "Linux";
    }
    // Reached only for a value outside the four enumerators, for example one cast from an integer.
    return "Windows";
}

// ---- SystemInfoError -------------------------------------------------------------

std::string_view SystemInfoError::name() const {
    return common::kind_name(variant_);
}

// Treats the variant as two alternatives: whatever is not a WmiError is read as a MonitorError.
// The prefix names the API the error came from.
std::string SystemInfoError::message() const {
    if (const auto* e = std::get_if<WmiError>(&variant_)) {
        return "Error with WMI API: " + e->error.message();
    }
    return "Error with monitor API: " + std::get<MonitorError>(variant_).error.message();
}

void SystemInfoError::debug_fmt(common::DebugFormatter& f) const {
    // Writes a tuple named after the held alternative, with the wrapped error as its only field.
    std::visit([&](const auto& k) { f.debug_tuple(name()).field(k.error).finish(); }, variant_);
}

// ---- operating system --------------------------------------------------------------

OsDetails get_os_info() {
    // Starts from the defaults: name "Windows", version and build "Unknown". Each registry value
    // that is missing or not a string keeps its own default, independently of the others.
    OsDetails os{std::string("Windows"), std::string(kUnknown), std::string(kUnknown),
                 Platform::Windows};
    auto key = open_local_machine(kCurrentVersionKey);
    if (!key) {
        // No error result: the report still needs an operating system.
        LOG_WARN(
            "Could not open registry key HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows "
            "NT\\CurrentVersion (error {}), using default OS details",
            key.error());
        return os;
    }
    if (auto name = read_text(key->get(), u"ProductName")) {
        os.name = std::move(*name);
    }
    if (auto version = read_text(key->get(), u"ReleaseId")) {
        os.version = std::move(*version);
    }
    if (auto build = read_text(key->get(), u"CurrentBuild")) {
        os.build = std::move(*build);
    }
    return os;
}

// ---- machine ----------------------------------------------------------------------

CpuInfo cpu_info_from(std::vector<Win32_Processor> rows) {
    // Name, manufacturer and architecture come from the first row alone. Count and core totals
    // cover every row; with no rows, all three counts stay 0.
    CpuInfo cpu;
    cpu.name = std::string(kUnknown);
    cpu.manufacturer = std::string(kUnknown);
    cpu.architecture = Architecture::Unknown;
    if (!rows.empty()) {
        const auto& first = rows.front();
        if (first.name) {
            // Only the name is trimmed; the manufacturer is copied as it comes.
            cpu.name = trimmed(*first.name);
        }
        if (first.manufacturer) {
            cpu.manufacturer = *first.manufacturer;
        }
        cpu.architecture = architecture_of(first.architecture);
    }
    // For example, two rows of 8 cores and 16 logical processors each give count 2, core_count 16
    // and logical_core_count 32.
    cpu.count = static_cast<uint32_t>(rows.size());
    for (const auto& row : rows) {
        // 32-bit sums, wrapping as unsigned arithmetic does.
        cpu.core_count += row.numberOfCores;
        cpu.logical_core_count += row.numberOfLogicalProcessors;
    }
    return cpu;
}

// Only availability 3 and 8 map to a state; every other code, 0 included, gives GpuState::Unknown.
// adapterRam is copied unchanged.
GpuInfo gpu_info_from(Win32_VideoController row) {
    GpuInfo gpu;
    gpu.name = row.name ? std::move(*row.name) : std::string(kUnknown);
    switch (row.availability) {
        case 3:
            gpu.state = GpuState::Online;
            break;
        case 8:
            gpu.state = GpuState::Offline;
            break;
        default:
            gpu.state = GpuState::Unknown;
            break;
    }
    gpu.video_ram_bytes = row.adapterRam;
    return gpu;
}

[[nodiscard]] std::expected<MachineInfo, SystemInfoError> get_machine_info() {
    // Wraps a WMI failure as this library's error so every early return has one type.
    auto wmi_error = [](wmi::WmiError e) {
        return std::unexpected(SystemInfoError(SystemInfoError::WmiError{std::move(e)}));
    };
    // Declared first, so it is left last: after the connection is released.
    // A thread in a single-threaded apartment cannot join (kRpcEChangedMode);
    // nothing is undone then.
    platform::ScopedComApartment apartment(platform::kCoinitMultithreaded);
    // The failing HRESULT from the apartment is reported as a CoInitializeEx error.
    if (!apartment.joined()) {
        return wmi_error(
            wmi::WmiError(wmi::WmiError::HResult{"CoInitializeEx", apartment.result()}));
    }
    // connection is declared after apartment, so it is destroyed first, while the thread is still
    // in the apartment.
    auto connection = wmi::Connection::connect("ROOT\\CIMV2");
    if (!connection) {
        return wmi_error(std::move(connection.error()));
    }

    // A failed processor query ends the profile; an empty one goes on with the Unknown processor
    // from cpu_info_from.
    auto processors = connection->query<Win32_Processor>();
    if (!processors) {
        LOG_ERROR("Error querying Win32_Processor: {}", processors.error().message());
        return wmi_error(std::move(processors.error()));
    }
    if (processors->empty()) {
        LOG_WARN("Win32_Processor returned no rows, using the Unknown processor");
    }

    auto systems = connection->query<Win32_ComputerSystem>();
    if (!systems) {
        LOG_ERROR("Error querying Win32_ComputerSystem: {}", systems.error().message());
        return wmi_error(std::move(systems.error()));
    }
    // Empty when WMI returned no computer-system row. Manufacturer, model and memory then take
    // their fallbacks below.
    std::optional<Win32_ComputerSystem> system;
    if (systems->empty()) {
        LOG_WARN("Win32_ComputerSystem returned no rows, using Unknown manufacturer and model");
    } else {
        system = std::move(systems->front());
    }

    std::vector<GpuInfo> gpus;
    // A failed video-controller query is neither logged nor returned: the profile just has no
    // GPUs.
    if (auto adapters = connection->query<Win32_VideoController>()) {
        for (auto& row : *adapters) {
            gpus.push_back(gpu_info_from(std::move(row)));
        }
    }

    std::vector<MonitorInfo> monitors;
    auto listed = quorv_monitor::enum_monitors();
    if (!listed) {
        // Wrapped only to reuse the "Error with monitor API" message; the profile is still
        // returned, with no monitors.
        SystemInfoError wrapped(SystemInfoError::MonitorError{std::move(listed.error())});
        LOG_ERROR("Error querying monitors: {}", wrapped.message());
    } else {
        for (auto& monitor : *listed) {
            monitors.push_back(monitor_info_from(std::move(monitor)));
        }
    }

    MachineInfo info;
    info.manufacturer =
        system && system->manufacturer ? *system->manufacturer : std::string(kUnknown);
    info.model = system && system->model ? *system->model : std::string(kUnknown);
    info.cpu_info = cpu_info_from(std::move(*processors));
    // 0 when there is no system row, or when TotalPhysicalMemory is null or not a plain decimal
    // number (see memory_bytes).
    info.total_memory_bytes = system ? memory_bytes(system->totalPhysicalMemory) : 0;
    info.gpus = std::move(gpus);
    info.monitors = std::move(monitors);
    return info;
}

// ---- monitors ----------------------------------------------------------------------

MonitorInfo monitor_info_from(std::unique_ptr<quorv_monitor::Monitor> monitor) {
    // Takes ownership of the monitor. Each value is read before the DDC/CI probe, and the monitor
    // is released before the info is returned.
    MonitorInfo info;
    info.name = monitor->product_name();
    // Each pair is read twice, one element per call.
    info.resolution.first = monitor->resolution().first;
    info.resolution.second = monitor->resolution().second;
    info.dpi.first = monitor->pixel_density().first;
    info.dpi.second = monitor->pixel_density().second;
    info.adapter_name = monitor->adapter_description();
    info.vendor_info = monitor->vendor_info();
    info.vcp_info = vcp_info_from(*monitor);
    // The probe tests expect no physical_monitor handle to stay live once this returns.
    monitor.reset();
    return info;
}

// Probes the capability string first, then reads each code in kVcpOpcodes. capabilities_success
// reports only the probe, so reads can succeed while it is false.
VcpInfo vcp_info_from(quorv_monitor::Monitor& monitor) {
    VcpInfo info;
    quorv_monitor::MonitorControl* control = monitor.ddc_control();
    if (!control) {
        // A display without DDC/CI answers nothing: no probe and no reads
        // (each would only repeat the display library's warning).
        for (uint8_t code : kVcpOpcodes) {
            info.opcode_successes[code] = false;
        }
        return info;
    }
    // Cleared before the probe, so a flag set by an earlier call on the same control does not
    // carry over.
    control->skip_capabilities = false;
    auto probed = control->probe_capabilities();
    if (!probed) {
        // No capability data: the reads below log no MCCS descriptions.
        control->skip_capabilities = true;
    }
    info.opcode_successes = probe_vcp_opcodes(kVcpOpcodes, monitor);
    info.capabilities_success = probed.has_value();
    return info;
}

// Asks for the control again for each code. A null control counts as false without a read, and
// only whether the read succeeded is kept, not the value. Repeated codes collapse into one key,
// holding the last result.
std::map<uint8_t, bool> probe_vcp_opcodes(std::span<const uint8_t> codes,
                                          quorv_monitor::Monitor& monitor) {
    std::map<uint8_t, bool> out;
    for (uint8_t code : codes) {
        quorv_monitor::MonitorControl* control = monitor.ddc_control();
        out[code] = control != nullptr && control->get_vcp_feature(code).has_value();
    }
    return out;
}

}  // namespace quorv_sysinfo::os::windows
