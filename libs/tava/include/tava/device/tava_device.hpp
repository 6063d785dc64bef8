#pragma once
// An opened Tava over either transport: a plain tagged union of the USB-C
// device and the DDC device, moved by value. The four operations every
// caller uses whatever the transport live here; the rest belong to the
// transport's own device, reached through `as_usbc` and `as_ddc`.

#include <expected>
#include <utility>
#include <variant>

#include "common/variant.hpp"
#include "tava/device/candidate.hpp"
#include "tava/device/ddc/mod.hpp"
#include "tava/device/error.hpp"
#include "tava/device/info.hpp"
#include "tava/device/types.hpp"
#include "tava/device/usbc/mod.hpp"

namespace tava::device {

struct TavaOpenError;

class TavaDevice {
public:
    using Variant = std::variant<usbc::UsbcDevice, ddc::DdcDevice>;
    enum class Kind : uint8_t {
        Usbc = common::index_of<usbc::UsbcDevice, Variant>,
        Ddc = common::index_of<ddc::DdcDevice, Variant>,
    };

    template <common::AlternativeOf<Variant> V>
    TavaDevice(V&& device) : device_(std::forward<V>(device)) {}  // NOLINT: implicit

    /// Opens a candidate with its transport: a `Hid` candidate becomes
    /// `Usbc`, a `Monitor` candidate `Ddc`. On failure the candidate comes
    /// back with the error, for a later attempt.
    [[nodiscard]] static std::expected<TavaDevice, TavaOpenError> open(DeviceCandidate candidate);

    Kind kind() const { return static_cast<Kind>(device_.index()); }
    /// `Usbc` for a USB-C unit, `Hdmi` for every DDC unit (also an mDP one).
    UnitType unit_type() const;
    /// The running image's version, from the identity read at open.
    [[nodiscard]] std::expected<FirmwareVersion, TavaDeviceError> firmware_version() const;
    /// A copy of the identity read at open.
    DeviceInfo device_info() const;

    usbc::UsbcDevice* as_usbc() { return std::get_if<usbc::UsbcDevice>(&device_); }
    const usbc::UsbcDevice* as_usbc() const { return std::get_if<usbc::UsbcDevice>(&device_); }
    ddc::DdcDevice* as_ddc() { return std::get_if<ddc::DdcDevice>(&device_); }
    const ddc::DdcDevice* as_ddc() const { return std::get_if<ddc::DdcDevice>(&device_); }

private:
    Variant device_;
};

/// A failed open: the candidate handed back with the reason.
struct TavaOpenError {
    DeviceCandidate candidate;
    TavaDeviceError error;

    /// The reason's text.
    std::string message() const { return error.message(); }
};

}  // namespace tava::device
