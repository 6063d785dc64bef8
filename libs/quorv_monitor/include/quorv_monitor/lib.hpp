#pragma once
// The display library's entry point: the attached displays as `Monitor`
// objects, one per DXGI output, each with its GDI records, DPI, EDID and
// DDC/CI control.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <tuple>
#include <typeindex>
#include <utility>
#include <vector>

#include "edid/edid.hpp"
#include "platform/display_types.hpp"
#include "quorv_monitor/error.hpp"
#include "quorv_monitor/monitor_control.hpp"

namespace quorv_monitor {

/// One attached display, as enumerated. Apart from `age`, `is_connected`,
/// the source position and the DDC/CI control, it is a snapshot taken at
/// enumeration; enumerate again after a display change.
class Monitor {
public:
    virtual ~Monitor() = default;

    virtual uint32_t index() const = 0;
    virtual uint32_t output_index() const = 0;
    virtual std::string display_description() const = 0;
    virtual std::string product_name() const = 0;
    virtual std::string adapter_description() const = 0;
    /// Width, height and refresh rate of the GDI record.
    virtual std::tuple<uint64_t, uint64_t, double> gdi_mode() const = 0;
    /// Width, height and refresh rate of the last DXGI mode.
    virtual std::tuple<uint64_t, uint64_t, double> dxgi_mode() const = 0;
    /// Degrees: 0, 90, 180 or 270.
    virtual uint32_t rotation() const = 0;
    /// Millimetres, from the EDID's first detailed timing.
    virtual std::pair<uint64_t, uint64_t> physical_size() const = 0;
    virtual std::vector<uint8_t> edid() const = 0;
    virtual std::pair<uint64_t, uint64_t> resolution() const = 0;
    virtual std::pair<uint64_t, uint64_t> logical_resolution() const = 0;
    virtual platform::RECT desktop_rect() const = 0;
    virtual platform::RECT normalized_desktop_rect() const = 0;
    [[nodiscard]] virtual std::expected<std::pair<int32_t, int32_t>, DisplayEnumError>
    source_position() const = 0;
    [[nodiscard]] virtual std::expected<void, DisplayEnumError> set_source_position(
        int32_t x, int32_t y) const = 0;
    virtual std::pair<double, double> scale_factor() const = 0;
    virtual std::pair<double, double> pixel_density() const = 0;
    virtual std::pair<double, double> native_pixel_density() const = 0;
    virtual std::chrono::nanoseconds age() const = 0;
    virtual std::string summary() const = 0;
    virtual edid::VendorInfo vendor_info() const = 0;
    /// The DDC/CI control for exclusive use; null (after a warning) for a
    /// display without one.
    virtual MonitorControl* ddc_control() = 0;
    virtual bool is_connected() const = 0;

    /// The object itself, type-erased, and its type: callers that know the
    /// platform's monitor type reach its records through these.
    virtual const void* as_any() const = 0;
    virtual std::type_index type_id() const = 0;
};

/// The displays of the desktop in DXGI adapter and output order.
[[nodiscard]] std::expected<std::vector<std::unique_ptr<Monitor>>, DisplayEnumError>
enum_monitors();

/// The displays whose EDID manufacturer id is exactly `vendor_id`.
[[nodiscard]] std::expected<std::vector<std::unique_ptr<Monitor>>, DisplayEnumError>
enum_monitors_with_vendor(std::string vendor_id);

/// The EDID identity of `edid_bytes`, or the default identity (after an
/// error log) when they do not parse.
edid::VendorInfo vendor_info(const std::vector<uint8_t>& edid_bytes);

}  // namespace quorv_monitor
