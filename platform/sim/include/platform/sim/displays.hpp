#pragma once
// The simulated machine's displays: the monitors (each with its device ids,
// registry key, desktop rectangle, modes, DPI and DDC/CI endpoints), the
// graphics adapters, the system-wide switches of the display calls and the
// count of live DXGI objects. One lock guards them; it is never held while
// a DDC/CI endpoint answers or while a notification is posted, so an
// endpoint (the emulated Tava) may plug, unplug or edit displays from any
// thread. Providers read a consistent copy of what one call needs.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/display_types.hpp"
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

/// The system-wide switches of the display calls.
struct DisplaySwitches {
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
};

/// A copy of the displays taken at one moment: what one provider call reads,
/// so that it sees no monitor half edited and no source whose monitor has
/// gone.
class DisplaySnapshot {
public:
    /// Null when the display was not attached.
    const MonitorSetup* monitor(HMONITOR monitor) const;
    std::vector<HMONITOR> monitors() const;
    /// The monitor's device instance id ("DISPLAY\\GSM5B08\\5&..."); empty
    /// when the display was not attached.
    std::string instance_id(HMONITOR monitor) const;
    /// The monitor's device interface path (GDI's DeviceID); empty when the
    /// display was not attached.
    std::string interface_path(HMONITOR monitor) const;
    /// The display sources, ordered by display number.
    const std::vector<DisplaySource>& sources() const { return sources_; }
    /// The adapters; one default adapter when the machine has none.
    const std::vector<AdapterSetup>& adapters() const { return adapters_; }
    const DisplaySwitches& switches() const { return switches_; }

private:
    friend class Displays;
    std::map<uintptr_t, MonitorSetup> monitors_;
    std::vector<DisplaySource> sources_;
    std::vector<AdapterSetup> adapters_;
    DisplaySwitches switches_;
};

class Displays {
public:
    Displays() = default;
    Displays(const Displays&) = delete;
    Displays& operator=(const Displays&) = delete;

    // ---- monitors ------------------------------------------------------
    /// Attaches a display without a notification (a machine being built).
    HMONITOR add_monitor(MonitorSetup msetup);
    /// Detaches a display without a notification.
    bool remove_monitor(HMONITOR monitor);
    /// Attaches a display as Windows does: the monitor appears, then
    /// kWmDevicechange and kWmDisplaychange go to every top-level window.
    HMONITOR plug(MonitorSetup msetup);
    /// Detaches a display with the same notifications.
    bool unplug(HMONITOR monitor);
    /// A copy of the display; none when it is not (or no longer) attached.
    std::optional<MonitorSetup> monitor(HMONITOR monitor) const;
    /// Changes an attached display in place; false when it is not attached.
    /// `edit` runs under the displays' lock: it must not call back into the
    /// displays nor into a DDC/CI endpoint.
    bool edit_monitor(HMONITOR monitor, const std::function<void(MonitorSetup&)>& edit);
    /// The DDC/CI endpoints of an attached display, to be called once this
    /// returns (without the displays' lock); none when it is not attached.
    std::optional<std::vector<std::shared_ptr<DdcEndpoint>>> endpoints(HMONITOR monitor) const;
    std::vector<HMONITOR> monitors() const;
    /// See DisplaySnapshot.
    std::string instance_id(HMONITOR monitor) const;
    std::vector<DisplaySource> sources() const;
    /// The desktop monitor handle of a source: its first active monitor.
    static HMONITOR source_monitor(const DisplaySource& source);

    // ---- adapters ------------------------------------------------------
    /// Adds an adapter and returns its index. A machine with none reports
    /// one default adapter.
    uint32_t add_adapter(AdapterSetup asetup);

    // ---- desktop layout ------------------------------------------------
    /// Moves and resizes the sources of a configuration and, when anything
    /// changed, announces it with kWmDisplaychange (SetDisplayConfig's
    /// effect). Returns whether anything changed.
    bool apply_source_layout(const std::vector<std::pair<uint32_t, RECT>>& source_rects);
    /// Gives every cloned monitor a source of its own, placed to the right
    /// of the desktop, and announces the change when there was one.
    bool extend_desktop();

    // ---- system-wide switches ------------------------------------------
    DisplaySwitches switches() const;
    /// Changes the switches under the displays' lock (`edit` must not call
    /// back into the displays).
    void edit_switches(const std::function<void(DisplaySwitches&)>& edit);
    /// Records one SetDisplayConfig call (its flags).
    void record_set_config(UINT32 flags);
    /// The calls SetDisplayConfig received (flags), in order.
    std::vector<UINT32> set_config_calls() const;
    void clear_set_config_calls();

    // ---- one provider call ---------------------------------------------
    /// Everything above at one moment.
    DisplaySnapshot snapshot() const;

    // ---- DXGI ----------------------------------------------------------
    /// Live DXGI objects (a leak check for reference counts).
    size_t dxgi_objects_live() const;
    void dxgi_object_created();
    void dxgi_object_destroyed();

private:
    mutable std::mutex mutex_;
    std::map<uintptr_t, MonitorSetup> monitors_;
    std::vector<AdapterSetup> adapters_;
    DisplaySwitches switches_;
    std::vector<UINT32> set_config_calls_;
    uint32_t next_display_ = 1;
    uint32_t next_instance_ = 1;
    uintptr_t next_monitor_ = 0x10001;
    std::atomic<size_t> dxgi_live_{0};
};

}  // namespace platform::sim
