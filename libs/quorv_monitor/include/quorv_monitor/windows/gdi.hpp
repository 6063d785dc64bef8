#pragma once
// The GDI view of the displays: display devices (outputs of a graphics
// adapter, named like \\.\DISPLAY1) and the monitor devices under them, with
// the current mode of their display device.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/debug.hpp"
#include "platform/gdi.hpp"

namespace quorv_monitor::windows::gdi {

/// One GDI display device, shared by the monitor records found under it.
struct GdiAdapter {
    uint32_t index = 0;
    platform::DISPLAY_DEVICEA device{};
};

/// One monitor device under a display device.
struct GdiMonitorInfo {
    std::shared_ptr<const GdiAdapter> adapter;
    /// Set by the enumeration to the matching DXGI output's monitor.
    std::optional<platform::HMONITOR> hmonitor;
    uint32_t index = 0;
    /// DeviceID holds the device interface path.
    platform::DISPLAY_DEVICEA device{};
    /// The display device's current settings.
    platform::DEVMODEA mode{};

    /// The multi-line description the enumeration traces.
    std::string text() const;
};

/// Every monitor device of every display device, in index order. Never
/// fails: a device that cannot be listed ends its list.
std::vector<GdiMonitorInfo> enum_system_monitors_gdi();

/// Warns when a GDI refresh rate of 0 or 1 stands for the hardware default.
void warn_hardware_default(uint32_t display_frequency);

class DeviceIdError {
public:
    enum class Kind : uint8_t { Hex, General, Format };
    static DeviceIdError hex(std::string text) { return DeviceIdError(Kind::Hex, std::move(text)); }
    static DeviceIdError general() { return DeviceIdError(Kind::General, {}); }
    static DeviceIdError format() { return DeviceIdError(Kind::Format, {}); }

    Kind kind() const { return kind_; }
    std::string message() const;
    void debug_fmt(common::DebugFormatter& f) const;
    bool operator==(const DeviceIdError&) const = default;

private:
    DeviceIdError(Kind kind, std::string text) : kind_(kind), hex_text_(std::move(text)) {}
    Kind kind_;
    std::string hex_text_;
};

struct DeviceVendor {
    std::string vendor_id;            // the three-letter manufacturer id
    std::vector<uint8_t> product_id;  // the product code bytes
    bool operator==(const DeviceVendor&) const = default;
};

/// The manufacturer id and product code bytes of a monitor's hardware id
/// (the second element of its device interface path: GSM5B08 gives GSM and
/// 0x5B, 0x08).
[[nodiscard]] std::expected<DeviceVendor, DeviceIdError> vendor_from_device_id(
    const GdiMonitorInfo& info);

}  // namespace quorv_monitor::windows::gdi
