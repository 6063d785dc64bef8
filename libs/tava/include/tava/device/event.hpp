#pragma once
// What the device-manager thread tells the window about the unit.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/debug.hpp"
#include "tava/device/info.hpp"
#include "tava/device/types.hpp"

namespace tava::device {

class DeviceEvent {
public:
    enum class Kind : uint8_t {
        PluggedIn = 0,
        Unplugged = 1,
        TavaDeviceReady = 2,
        TavaDeviceOpenFailed = 3,
        TavaMonitorEnabled = 4,
        TavaMonitorConfigured = 5,
        TavaMonitorFound = 6,
        TavaDisabledRetina = 7,
        ManagerStopped = 8,
        InvalidCommand = 9,
        FirmwareUpdating = 10,
        FirmwareUpdateComplete = 11,
        FirmwareUpdateFailed = 12,
    };

    /// A variant without payload. `PluggedIn`, `TavaDeviceReady`,
    /// `FirmwareUpdating` and `FirmwareUpdateFailed` carry one and are made
    /// with their own functions; passing one of them here is a programming
    /// error and ends the process.
    DeviceEvent(Kind kind);  // NOLINT: implicit from a variant
    static DeviceEvent plugged_in(UnitType unit_type) {
        DeviceEvent e(Kind::PluggedIn, 0);
        e.unit_type_ = unit_type;
        return e;
    }
    static DeviceEvent tava_device_ready(std::optional<DeviceInfo> info) {
        DeviceEvent e(Kind::TavaDeviceReady, 0);
        e.device_info_ = std::move(info);
        return e;
    }
    static DeviceEvent firmware_updating(float percent) {
        DeviceEvent e(Kind::FirmwareUpdating, 0);
        e.percent_ = percent;
        return e;
    }
    static DeviceEvent firmware_update_failed(std::string text) {
        DeviceEvent e(Kind::FirmwareUpdateFailed, 0);
        e.text_ = std::move(text);
        return e;
    }

    Kind kind() const { return kind_; }
    std::string_view name() const;

    /// Payloads; meaningful only for their own variant.
    UnitType unit_type() const { return unit_type_; }       // PluggedIn
    const std::optional<DeviceInfo>& device_info() const {  // TavaDeviceReady
        return device_info_;
    }
    float percent() const { return percent_; }         // FirmwareUpdating
    const std::string& text() const { return text_; }  // FirmwareUpdateFailed

    bool operator==(const DeviceEvent&) const = default;
    /// The variant name, with the payload in parentheses where there is one:
    /// `PluggedIn(Hdmi)`, `TavaDeviceReady(None)`,
    /// `TavaDeviceReady(Some(DeviceInfo { .. }))`, `FirmwareUpdating(12.5)`,
    /// `FirmwareUpdateFailed("text")`.
    void debug_fmt(common::DebugFormatter& f) const;

private:
    DeviceEvent(Kind kind, int) : kind_(kind) {}
    Kind kind_;
    UnitType unit_type_ = UnitType::Unknown;
    std::optional<DeviceInfo> device_info_;
    float percent_ = 0.0F;
    std::string text_;
};

}  // namespace tava::device
