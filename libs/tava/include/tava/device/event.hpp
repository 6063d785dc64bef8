/*
 * Defines the unit events as one value type: each kind is a small record, and `DeviceEvent` holds
 * exactly one of them in a `std::variant`. `Kind` mirrors the variant's alternative order, so
 * `kind()` is just the variant index cast. The factories and accessors let callers build and read
 * a payload without visiting the variant. Accessors on the wrong kind return neutral defaults
 * instead of failing. `debug_fmt` gives the variant name with its payload.
 */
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
    struct PluggedIn {
        static constexpr std::string_view kName = "PluggedIn";
        // Defaults to `Unknown`, so `PluggedIn{}` built without a type reads the same through
        // `unit_type()` as any event of another kind.
        UnitType unit_type = UnitType::Unknown;
        bool operator==(const PluggedIn&) const = default;
    };
    struct Unplugged {
        static constexpr std::string_view kName = "Unplugged";
        bool operator==(const Unplugged&) const = default;
    };
    struct TavaDeviceReady {
        static constexpr std::string_view kName = "TavaDeviceReady";
        // May be empty. `device_info()` then gives the same empty optional it gives for every
        // other kind, so check `kind()` before treating an empty result as "ready without
        // identity".
        std::optional<DeviceInfo> info;
        bool operator==(const TavaDeviceReady&) const = default;
    };
    struct TavaDeviceOpenFailed {
        static constexpr std::string_view kName = "TavaDeviceOpenFailed";
        bool operator==(const TavaDeviceOpenFailed&) const = default;
    };
    struct TavaMonitorEnabled {
        static constexpr std::string_view kName = "TavaMonitorEnabled";
        bool operator==(const TavaMonitorEnabled&) const = default;
    };
    struct TavaMonitorConfigured {
        static constexpr std::string_view kName = "TavaMonitorConfigured";
        bool operator==(const TavaMonitorConfigured&) const = default;
    };
    struct TavaMonitorFound {
        static constexpr std::string_view kName = "TavaMonitorFound";
        bool operator==(const TavaMonitorFound&) const = default;
    };
    struct TavaDisabledRetina {
        static constexpr std::string_view kName = "TavaDisabledRetina";
        bool operator==(const TavaDisabledRetina&) const = default;
    };
    struct ManagerStopped {
        static constexpr std::string_view kName = "ManagerStopped";
        bool operator==(const ManagerStopped&) const = default;
    };
    struct InvalidCommand {
        static constexpr std::string_view kName = "InvalidCommand";
        bool operator==(const InvalidCommand&) const = default;
    };
    struct FirmwareUpdating {
        static constexpr std::string_view kName = "FirmwareUpdating";
        // Defaults to 0. Since `percent()` also returns 0 for the other kinds, a 0 is only a real
        // progress value when `kind()` is `FirmwareUpdating`.
        float percent = 0.0F;
        bool operator==(const FirmwareUpdating&) const = default;
    };
    struct FirmwareUpdateComplete {
        static constexpr std::string_view kName = "FirmwareUpdateComplete";
        bool operator==(const FirmwareUpdateComplete&) const = default;
    };
    struct FirmwareUpdateFailed {
        static constexpr std::string_view kName = "FirmwareUpdateFailed";
        // An empty text is ambiguous in the same way: `text()` returns an empty text for every
        // other kind.
        std::string text;
        bool operator==(const FirmwareUpdateFailed&) const = default;
    };

    /// The kinds; `Kind` numbers each by its place here.
    using Variant = std::variant<PluggedIn, Unplugged, TavaDeviceReady, TavaDeviceOpenFailed,
                                 TavaMonitorEnabled, TavaMonitorConfigured, TavaMonitorFound,
                                 TavaDisabledRetina, ManagerStopped, InvalidCommand,
                                 FirmwareUpdating, FirmwareUpdateComplete, FirmwareUpdateFailed>;
    // Each value equals its record's index in `Variant`, e.g. `TavaDeviceReady` is 2. Reordering
    // `Variant` renumbers these. A new alternative needs its own entry here, or `kind()` would
    // yield a value with no name.
    enum class Kind : uint8_t {
        PluggedIn = common::index_of<PluggedIn, Variant>,
        Unplugged = common::index_of<Unplugged, Variant>,
        TavaDeviceReady = common::index_of<TavaDeviceReady, Variant>,
        TavaDeviceOpenFailed = common::index_of<TavaDeviceOpenFailed, Variant>,
        TavaMonitorEnabled = common::index_of<TavaMonitorEnabled, Variant>,
        TavaMonitorConfigured = common::index_of<TavaMonitorConfigured, Variant>,
        TavaMonitorFound = common::index_of<TavaMonitorFound, Variant>,
        TavaDisabledRetina = common::index_of<TavaDisabledRetina, Variant>,
        ManagerStopped = common::index_of<ManagerStopped, Variant>,
        InvalidCommand = common::index_of<InvalidCommand, Variant>,
        FirmwareUpdating = common::index_of<FirmwareUpdating, Variant>,
        FirmwareUpdateComplete = common::index_of<FirmwareUpdateComplete, Variant>,
        FirmwareUpdateFailed = common::index_of<FirmwareUpdateFailed, Variant>,
    };

    // Constrained to the alternatives of `Variant`, so only the thirteen records convert. It is
    // implicit so a record can be returned or assigned wherever a `DeviceEvent` is expected.
    template <common::AlternativeOf<Variant> V>
    DeviceEvent(V&& kind) : variant_(std::forward<V>(kind)) {}  // NOLINT: implicit
    // Shorthands for the kinds with a payload; each builds the record and converts through the
    // implicit constructor above.
    static DeviceEvent plugged_in(UnitType unit_type) { return PluggedIn{unit_type}; }
    static DeviceEvent tava_device_ready(std::optional<DeviceInfo> info) {
        return TavaDeviceReady{std::move(info)};
    }
    static DeviceEvent firmware_updating(float percent) { return FirmwareUpdating{percent}; }
    static DeviceEvent firmware_update_failed(std::string text) {
        return FirmwareUpdateFailed{std::move(text)};
    }

    // Valid only because `Kind` lists every alternative at its variant index; the cast performs no
    // check.
    Kind kind() const { return static_cast<Kind>(variant_.index()); }
    const Variant& variant() const { return variant_; }
    std::string_view name() const;

    /// Payloads of their own variant; for the other variants `Unknown`,
    /// none, 0 and the empty text.
    UnitType unit_type() const;                            // PluggedIn
    const std::optional<DeviceInfo>& device_info() const;  // TavaDeviceReady
    float percent() const;                                 // FirmwareUpdating
    const std::string& text() const;                       // FirmwareUpdateFailed

    // Compares the held alternative first, then its payload. Two `FirmwareUpdating` events with
    // 12.5 and 13.0 are unequal, while two `Unplugged` events are always equal.
    bool operator==(const DeviceEvent&) const = default;
    /// The variant name, with the payload in parentheses where there is one:
    /// `PluggedIn(Hdmi)`, `TavaDeviceReady(None)`,
    /// `TavaDeviceReady(Some(DeviceInfo { .. }))`, `FirmwareUpdating(12.5)`,
    /// `FirmwareUpdateFailed("text")`.
    void debug_fmt(common::DebugFormatter& f) const;

private:
    // The only state; every accessor, `kind()` and comparison read it.
    Variant variant_;
};

}  // namespace tava::device
