#pragma once
// The errors of the device layer: `TavaDeviceError`, the error of every
// device operation, and `UsbcDeviceError`, the USB-C transport's error that
// it carries, with the HID library's error below that.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/debug.hpp"
#include "common/io_error.hpp"
#include "ddc/error.hpp"

namespace tava::device {

/// An error of the HID library: the text its hid_error gave.
class HidError {
public:
    /// The text used when the library gave none.
    static constexpr std::string_view kNoMessage = "(could not get error message)";

    explicit HidError(std::string message) : message_(std::move(message)) {}
    /// From hid_error's text converted to UTF-8; none gives `kNoMessage`.
    static HidError from_text(std::optional<std::string> text) {
        return HidError(text ? std::move(*text) : std::string(kNoMessage));
    }

    const std::string& message() const { return message_; }
    bool operator==(const HidError&) const = default;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("HidError").field("message", message_).finish();
    }

private:
    std::string message_;
};

/// The USB-C transport's error.
class UsbcDeviceError {
public:
    enum class Kind : uint8_t {
        HidError = 0,
        InvalidEDID = 1,
        ValueOutOfRange = 2,
        FailedToReadDeviceInfo = 3,
    };

    /// A variant that carries nothing; `Kind::HidError` needs `hid_error`.
    UsbcDeviceError(Kind kind);  // NOLINT: implicit from a variant
    static UsbcDeviceError hid_error(HidError error) {
        return UsbcDeviceError(Kind::HidError, std::move(error));
    }

    Kind kind() const { return kind_; }
    /// The variant name.
    std::string_view name() const;
    /// "HID error: " + the HID error's text, "EDID provided is invalid", ...
    std::string message() const;
    /// The HID error of `HidError`, null for the other variants.
    const HidError* hid() const { return hid_ ? &*hid_ : nullptr; }

    bool operator==(const UsbcDeviceError&) const = default;
    /// The variant name; `HidError(<the HID error's debug form>)`.
    void debug_fmt(common::DebugFormatter& f) const;

private:
    UsbcDeviceError(Kind kind, HidError error) : kind_(kind), hid_(std::move(error)) {}
    Kind kind_;
    std::optional<HidError> hid_;
};

/// The error of every device operation.
class TavaDeviceError {
public:
    enum class Kind : uint8_t {
        InitError = 0,
        ProbeError = 1,
        CommunicationError = 2,
        PacketError = 3,
        FirmwareUpdateError = 4,
        InvalidEDID = 5,
        UsbcError = 6,
        DataNotFound = 7,
        DataTooLarge = 8,
        DataInvalid = 9,
        LostMonitor = 10,
    };

    /// A variant that carries nothing. `ProbeError`, `PacketError` and
    /// `UsbcError` carry a lower-layer error and are made with
    /// `probe_error`, `packet_error` and `usbc_error`; passing one of them
    /// here is a programming error and ends the process.
    TavaDeviceError(Kind kind);  // NOLINT: implicit from a variant
    static TavaDeviceError probe_error(::ddc::DdcError error) {
        TavaDeviceError e(Kind::ProbeError, 0);
        e.ddc_ = std::move(error);
        return e;
    }
    static TavaDeviceError packet_error(common::IoError error) {
        TavaDeviceError e(Kind::PacketError, 0);
        e.io_ = std::move(error);
        return e;
    }
    static TavaDeviceError usbc_error(UsbcDeviceError error) {
        TavaDeviceError e(Kind::UsbcError, 0);
        e.usbc_ = std::move(error);
        return e;
    }

    Kind kind() const { return kind_; }
    /// The variant name ("PacketError").
    std::string_view name() const;
    /// The display text, with the wrapped error's text where there is one.
    std::string message() const;

    /// The wrapped errors, null for the other variants.
    const ::ddc::DdcError* ddc_error() const { return ddc_ ? &*ddc_ : nullptr; }
    const common::IoError* io_error() const { return io_ ? &*io_ : nullptr; }
    const UsbcDeviceError* usbc() const { return usbc_ ? &*usbc_ : nullptr; }

    bool operator==(const TavaDeviceError&) const = default;
    /// The variant name, with the wrapped error's debug form in parentheses.
    void debug_fmt(common::DebugFormatter& f) const;

private:
    TavaDeviceError(Kind kind, int) : kind_(kind) {}
    Kind kind_;
    // At most one is set, by the variant that carries it.
    std::optional<::ddc::DdcError> ddc_;
    std::optional<common::IoError> io_;
    std::optional<UsbcDeviceError> usbc_;
};

}  // namespace tava::device
