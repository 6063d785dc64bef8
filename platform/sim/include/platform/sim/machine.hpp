#pragma once
// The simulated Windows machine behind the seam's Linux providers. One
// process-wide Machine holds what the program can see of the computer:
// displays with their DDC/CI endpoints, and one object per family of the
// rest (registry, COM and WMI, handles, folders, programs, power, network,
// random source), each with its own lock. Tests install a fresh one with
// ScopedMachine and build it in a few lines.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "platform/display_types.hpp"
#include "platform/power.hpp"
#include "platform/shell.hpp"
#include "platform/sim/com_wmi.hpp"
#include "platform/sim/folders.hpp"
#include "platform/sim/handles.hpp"
#include "platform/sim/network.hpp"
#include "platform/sim/power_requests.hpp"
#include "platform/sim/programs.hpp"
#include "platform/sim/random_source.hpp"
#include "platform/sim/registry_hive.hpp"
#include "platform/win_types.hpp"

namespace platform::sim {

/// What answers DDC/CI behind one physical-monitor handle: an ordinary
/// monitor's table, or the emulated Tava. Errors are Windows error codes.
class DdcEndpoint {
public:
    struct VcpValue {
        uint8_t type = 0;  // MC_VCP_CODE_TYPE: 0 momentary, 1 set parameter
        uint32_t current = 0;
        uint32_t maximum = 0;
    };
    virtual ~DdcEndpoint() = default;
    [[nodiscard]] virtual std::expected<VcpValue, DWORD> get_vcp(uint8_t code) = 0;
    [[nodiscard]] virtual std::expected<void, DWORD> set_vcp(uint8_t code, uint32_t value) = 0;
    /// The capability string without its terminating NUL.
    [[nodiscard]] virtual std::expected<std::string, DWORD> capabilities() = 0;
};

/// A device property as SetupAPI reports it: its DEVPROPTYPE and its bytes.
struct DeviceProperty {
    uint32_t type = 0xD;  // kDevpropTypeGuid
    std::vector<uint8_t> data;
};

/// One entry of a display's DXGI mode list.
struct DisplayMode {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t refresh_numerator = 60;
    uint32_t refresh_denominator = 1;
};

/// One display of the machine: the monitor device (its ids, its registry
/// key, its container id), where it sits on the desktop, its modes, its DPI
/// and its DDC/CI endpoints. The defaults make an ordinary 1920 x 1080
/// monitor at 60 Hz.
struct MonitorSetup {
    /// The monitor device's DeviceString ("Generic PnP Monitor").
    std::string device_string = "Generic PnP Monitor";
    /// One endpoint per physical monitor of the display (usually one; none
    /// when the display has no DDC/CI).
    std::vector<std::shared_ptr<DdcEndpoint>> physical;

    // ---- monitor device ----------------------------------------------
    /// The PNP hardware id: manufacturer id and product code ("GSM5B08").
    std::string hardware_id = "GSM5B08";
    /// The last element of the device instance id; made unique per monitor
    /// when empty ("5&1a2b3c4d&0&UID4352").
    std::string instance_suffix;
    /// The device interface path GDI reports as the monitor device's
    /// DeviceID; derived from the instance id when empty.
    std::string interface_path;
    /// Monitor-device StateFlags (kDisplayDeviceActive | kDisplayDeviceAttached). A
    /// monitor that is not active is listed by GDI only.
    DWORD state_flags = 0x3;
    /// Listed among the present monitor devices (SetupAPI).
    bool device_present = true;
    /// The values of the device's hardware registry key, in key order.
    std::vector<RegistryValue> registry;
    /// The key cannot be opened (SetupDiOpenDevRegKey fails).
    bool registry_key_fails = false;
    /// kDevpkeyDeviceContainerid; none: the property is missing.
    std::optional<DeviceProperty> container_id;

    // ---- desktop ------------------------------------------------------
    /// Index into the machine's adapters.
    uint32_t adapter = 0;
    /// The GDI name of the display source ("\\.\DISPLAY1"); numbered in
    /// order when empty. Monitors with the same name clone one source.
    std::string gdi_name;
    /// When set, the UTF-16 name Windows reports for the source instead of
    /// `gdi_name` (GetMonitorInfoW, the source-name request), which may hold
    /// units that do not decode.
    std::u16string wide_gdi_name;
    RECT desktop{0, 0, 1920, 1080};
    /// DXGI_MODE_ROTATION.
    int32_t rotation = 1;
    /// The current GDI mode's refresh rate and colour depth.
    uint32_t refresh_hz = 60;
    uint32_t bits_per_pixel = 32;
    /// EnumDisplaySettingsA fails for this display device.
    bool gdi_settings_fail = false;
    /// The DXGI mode list; one mode of the desktop size at 60 Hz when empty.
    std::vector<DisplayMode> modes;
    /// An internal panel (a laptop's).
    bool internal = false;
    /// EnumOutputs / GetDisplayModeList1 fail with these results.
    HRESULT enum_output_error = 0;
    HRESULT mode_list_error = 0;

    // ---- DPI ----------------------------------------------------------
    std::pair<uint32_t, uint32_t> effective_dpi{96, 96};
    std::pair<uint32_t, uint32_t> angular_dpi{96, 96};
    std::pair<uint32_t, uint32_t> raw_dpi{96, 96};
    /// MONITOR_DPI_TYPE values whose query fails.
    std::vector<int32_t> dpi_failures;
};

/// One graphics adapter of the machine.
struct AdapterSetup {
    std::string description = "Simulated Display Adapter";
    LUID luid{0x1000, 0};
    uint32_t vendor_id = 0x1414;
    uint32_t device_id = 0x8C;
    /// GetDesc1 fails with this result.
    HRESULT desc_error = 0;
    /// EnumOutputs fails with this result at every index, past the last
    /// output too.
    HRESULT enum_outputs_error = 0;
};

/// What the machine's derived views are made of: one display source (a GDI
/// display device, a DXGI output, a display-configuration source) with the
/// monitors that show it.
struct DisplaySource {
    std::string gdi_name;
    uint32_t adapter = 0;
    uint32_t source_id = 0;                 // the display number minus one
    std::vector<HMONITOR> monitors;         // every monitor device, in order
    std::vector<HMONITOR> active_monitors;  // those that show the source
};

class Machine {
public:
    /// An empty machine whose folders live under a fresh temporary root.
    Machine();
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    /// The installed machine (an empty one is made on first use).
    static std::shared_ptr<Machine> current();
    /// Installs `m` and returns the machine it replaces.
    static std::shared_ptr<Machine> install(std::shared_ptr<Machine> m);

    /// Guards the displays, adapters and display switches below; the seam's
    /// display providers hold it for the length of one call. The families
    /// reached through registry(), com(), handles(), folders(), programs(),
    /// power(), network() and random() each own their lock.
    std::recursive_mutex& mutex() const { return mutex_; }

    // ---- displays ----------------------------------------------------
    HMONITOR add_monitor(MonitorSetup msetup);
    bool remove_monitor(HMONITOR monitor);
    /// Null when the display is not (or no longer) attached.
    MonitorSetup* monitor(HMONITOR monitor);
    std::vector<HMONITOR> monitors() const;
    /// The monitor's device instance id ("DISPLAY\\GSM5B08\\5&...").
    std::string instance_id(HMONITOR monitor) const;
    /// The monitor's device interface path (GDI's DeviceID).
    std::string interface_path(HMONITOR monitor) const;
    /// The display sources, ordered by display number.
    std::vector<DisplaySource> sources() const;
    /// The desktop monitor handle of a source: its first active monitor.
    HMONITOR source_monitor(const DisplaySource& source) const;

    // ---- adapters ----------------------------------------------------
    /// Adds an adapter and returns its index. A machine with none reports
    /// one default adapter.
    uint32_t add_adapter(AdapterSetup msetup);
    std::vector<AdapterSetup> adapters() const;

    // ---- system-wide switches ------------------------------------------
    /// PROCESS_DPI_AWARENESS of the program; none: the query fails.
    std::optional<int32_t> dpi_awareness = 2;
    /// CreateDXGIFactory1 fails with this result.
    HRESULT dxgi_factory_error = 0;
    /// EnumAdapters1 fails at these adapter indices with these results.
    std::map<uint32_t, HRESULT> enum_adapter_errors;
    /// SetupDiGetClassDevsExA fails with this last error.
    std::optional<DWORD> device_list_error;
    /// SetupDiEnumDeviceInfo fails at these member indices with these
    /// errors.
    std::map<uint32_t, DWORD> enum_device_errors;
    /// GetDisplayConfigBufferSizes / QueryDisplayConfig fail with these.
    LONG config_sizes_error = 0;
    LONG query_config_error = 0;
    /// SetDisplayConfig refuses every configuration with this result.
    LONG set_config_error = 0;
    /// The calls SetDisplayConfig received (flags), in order.
    std::vector<UINT32> set_config_calls;
    /// Live DXGI objects (a leak check for reference counts).
    size_t dxgi_objects_live() const;
    void dxgi_object_created();
    void dxgi_object_destroyed();

    // ---- network -------------------------------------------------------
    Network& network() { return network_; }
    const Network& network() const { return network_; }

    // ---- events ------------------------------------------------------
    /// Attaches a display as Windows does: the monitor appears, then
    /// kWmDevicechange and kWmDisplaychange go to every top-level window.
    HMONITOR plug(MonitorSetup msetup);
    /// Detaches a display with the same notifications.
    bool unplug(HMONITOR monitor);
    /// Moves and resizes the sources of a configuration and, when anything
    /// changed, announces it with kWmDisplaychange (SetDisplayConfig's
    /// effect). Returns whether anything changed.
    bool apply_source_layout(const std::vector<std::pair<uint32_t, RECT>>& source_rects);
    /// Gives every cloned monitor a source of its own, placed to the right
    /// of the desktop, and announces the change when there was one.
    bool extend_desktop();

    // ---- registry (HKEY_LOCAL_MACHINE) -------------------------------
    RegistryHive& registry() { return registry_; }
    const RegistryHive& registry() const { return registry_; }

    // ---- COM and WMI ---------------------------------------------------
    Com& com() { return com_; }
    const Com& com() const { return com_; }

    // ---- handles -----------------------------------------------------
    HandleTable& handles() { return handles_; }
    const HandleTable& handles() const { return handles_; }

    // ---- known folders and files -------------------------------------
    Folders& folders() { return folders_; }
    const Folders& folders() const { return folders_; }

    // ---- processes and programs ----------------------------------------
    Programs& programs() { return programs_; }
    const Programs& programs() const { return programs_; }

    // ---- power ---------------------------------------------------------
    PowerRequests& power() { return power_; }
    const PowerRequests& power() const { return power_; }

    // ---- randomness --------------------------------------------------
    RandomSource& random() { return random_; }
    const RandomSource& random() const { return random_; }

private:
    mutable std::recursive_mutex mutex_;
    std::map<uintptr_t, MonitorSetup> monitors_;
    std::vector<AdapterSetup> adapters_;
    std::atomic<size_t> dxgi_live_{0};
    uint32_t next_display_ = 1;
    uint32_t next_instance_ = 1;
    uintptr_t next_monitor_ = 0x10001;
    Com com_;
    Folders folders_;
    HandleTable handles_;
    Network network_;
    PowerRequests power_{handles_};
    Programs programs_;
    RegistryHive registry_;
    RandomSource random_;
};

/// Installs a fresh Machine for a test's scope and puts the previous one back.
class ScopedMachine {
public:
    ScopedMachine()
        : machine_(std::make_shared<Machine>()), previous_(Machine::install(machine_)) {}
    ~ScopedMachine() { Machine::install(previous_); }
    ScopedMachine(const ScopedMachine&) = delete;
    ScopedMachine& operator=(const ScopedMachine&) = delete;

    Machine& operator*() const { return *machine_; }
    Machine* operator->() const { return machine_.get(); }
    std::shared_ptr<Machine> get() const { return machine_; }

private:
    std::shared_ptr<Machine> machine_;
    std::shared_ptr<Machine> previous_;
};

}  // namespace platform::sim
