#pragma once
// What the device-manager thread tells the window about the unit.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "common/debug.hpp"
#include "common/variant.hpp"
#include "tava/device/info.hpp"
#include "tava/device/types.hpp"

namespace tava::device {

/// Each kind is a record of its own and the event is made from one of them,
/// so a kind cannot lack its payload:
///     DeviceEvent e = DeviceEvent::Unplugged{};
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

    struct PluggedIn {
        UnitType unit_type = UnitType::Unknown;
        bool operator==(const PluggedIn&) const = default;
    };
    struct Unplugged {
        bool operator==(const Unplugged&) const = default;
    };
    struct TavaDeviceReady {
        std::optional<DeviceInfo> info;
        bool operator==(const TavaDeviceReady&) const = default;
    };
    struct TavaDeviceOpenFailed {
        bool operator==(const TavaDeviceOpenFailed&) const = default;
    };
    struct TavaMonitorEnabled {
        bool operator==(const TavaMonitorEnabled&) const = default;
    };
    struct TavaMonitorConfigured {
        bool operator==(const TavaMonitorConfigured&) const = default;
    };
    struct TavaMonitorFound {
        bool operator==(const TavaMonitorFound&) const = default;
    };
    struct TavaDisabledRetina {
        bool operator==(const TavaDisabledRetina&) const = default;
    };
    struct ManagerStopped {
        bool operator==(const ManagerStopped&) const = default;
    };
    struct InvalidCommand {
        bool operator==(const InvalidCommand&) const = default;
    };
    struct FirmwareUpdating {
        float percent = 0.0F;
        bool operator==(const FirmwareUpdating&) const = default;
    };
    struct FirmwareUpdateComplete {
        bool operator==(const FirmwareUpdateComplete&) const = default;
    };
    struct FirmwareUpdateFailed {
        std::string text;
        bool operator==(const FirmwareUpdateFailed&) const = default;
    };

    /// The kinds in `Kind` order: the index is the kind.
    using Variant = std::variant<PluggedIn, Unplugged, TavaDeviceReady, TavaDeviceOpenFailed,
                                 TavaMonitorEnabled, TavaMonitorConfigured, TavaMonitorFound,
                                 TavaDisabledRetina, ManagerStopped, InvalidCommand,
                                 FirmwareUpdating, FirmwareUpdateComplete, FirmwareUpdateFailed>;
    static_assert(static_cast<size_t>(Kind::FirmwareUpdateFailed) + 1 ==
                  std::variant_size_v<Variant>);

    template <common::AlternativeOf<Variant> V>
    DeviceEvent(V&& kind) : variant_(std::forward<V>(kind)) {}  // NOLINT: implicit
    static DeviceEvent plugged_in(UnitType unit_type) { return PluggedIn{unit_type}; }
    static DeviceEvent tava_device_ready(std::optional<DeviceInfo> info) {
        return TavaDeviceReady{std::move(info)};
    }
    static DeviceEvent firmware_updating(float percent) { return FirmwareUpdating{percent}; }
    static DeviceEvent firmware_update_failed(std::string text) {
        return FirmwareUpdateFailed{std::move(text)};
    }

    Kind kind() const { return static_cast<Kind>(variant_.index()); }
    const Variant& variant() const { return variant_; }
    std::string_view name() const;

    /// Payloads of their own variant; for the other variants `Unknown`,
    /// none, 0 and the empty text.
    UnitType unit_type() const;                            // PluggedIn
    const std::optional<DeviceInfo>& device_info() const;  // TavaDeviceReady
    float percent() const;                                 // FirmwareUpdating
    const std::string& text() const;                       // FirmwareUpdateFailed

    bool operator==(const DeviceEvent&) const = default;
    /// The variant name, with the payload in parentheses where there is one:
    /// `PluggedIn(Hdmi)`, `TavaDeviceReady(None)`,
    /// `TavaDeviceReady(Some(DeviceInfo { .. }))`, `FirmwareUpdating(12.5)`,
    /// `FirmwareUpdateFailed("text")`.
    void debug_fmt(common::DebugFormatter& f) const;

private:
    Variant variant_;
};

}  // namespace tava::device
