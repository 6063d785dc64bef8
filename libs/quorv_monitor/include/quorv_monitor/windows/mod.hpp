#pragma once
// The Windows monitor: what the enumeration gathered for one DXGI output.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/clock.hpp"
#include "platform/shell.hpp"
#include "quorv_monitor/lib.hpp"
#include "quorv_monitor/monitor_control.hpp"
#include "quorv_monitor/windows/dxgi.hpp"
#include "quorv_monitor/windows/gdi.hpp"

namespace quorv_monitor::windows {

using DpiPair = std::pair<uint32_t, uint32_t>;

/// The process's DPI awareness, as the enumeration read it.
enum class DpiAwareness { Unaware, System, PerMonitor, Unknown };

/// Its name in logs: "unaware", "system", "per_monitor" or "unknown".
std::string_view awareness_name(DpiAwareness awareness);

class WindowsMonitor final : public Monitor {
public:
    DpiAwareness dpi_awareness = DpiAwareness::Unknown;
    DpiPair effective_dpi{0, 0};
    DpiPair angular_dpi{0, 0};
    DpiPair raw_dpi{0, 0};
    DpiPair default_dpi{0, 0};
    std::optional<MonitorControl> control;
    std::optional<std::vector<uint8_t>> edid_bytes;
    std::optional<platform::GUID> container_id;
    std::vector<gdi::GdiMonitorInfo> gdi_info;
    dxgi::DxgiOutput dxgi_output;
    common::Clock::time_point created{};
    platform::RECT normalized_rect{};
    bool multiple_outputs = false;

    uint32_t index() const override;
    uint32_t output_index() const override;
    std::string display_description() const override;
    std::string product_name() const override;
    std::string adapter_description() const override;
    std::tuple<uint64_t, uint64_t, double> gdi_mode() const override;
    std::tuple<uint64_t, uint64_t, double> dxgi_mode() const override;
    uint32_t rotation() const override;
    std::pair<uint64_t, uint64_t> physical_size() const override;
    std::vector<uint8_t> edid() const override;
    std::pair<uint64_t, uint64_t> resolution() const override;
    std::pair<uint64_t, uint64_t> logical_resolution() const override;
    platform::RECT desktop_rect() const override;
    platform::RECT normalized_desktop_rect() const override;
    [[nodiscard]] std::expected<std::pair<int32_t, int32_t>, DisplayEnumError> source_position()
        const override;
    [[nodiscard]] std::expected<void, DisplayEnumError> set_source_position(
        int32_t x, int32_t y) const override;
    std::pair<double, double> scale_factor() const override;
    std::pair<double, double> pixel_density() const override;
    std::pair<double, double> native_pixel_density() const override;
    std::chrono::nanoseconds age() const override;
    std::string summary() const override;
    edid::VendorInfo vendor_info() const override;
    MonitorControl* ddc_control() override;
    bool is_connected() const override;
    const void* as_any() const override { return this; }
    std::type_index type_id() const override { return typeid(WindowsMonitor); }

    /// The desktop monitor handle of its DXGI output.
    platform::HMONITOR hmonitor() const { return dxgi_output.desc.Monitor; }
};

/// Fills the monitor's EDID and container id from the registry of the
/// present monitor devices. Never fails; failures are logged.
void fetch_edid(WindowsMonitor& monitor);
/// Attaches the DDC/CI control of the monitor's first physical monitor.
void enum_control(WindowsMonitor& monitor);
/// The enumeration behind `enum_monitors`.
[[nodiscard]] std::expected<std::vector<std::unique_ptr<Monitor>>, DisplayEnumError>
enum_monitors_windows();

}  // namespace quorv_monitor::windows
