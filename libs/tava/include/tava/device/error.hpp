#pragma once
// The errors of the device layer: `TavaDeviceError`, the error of every
// device operation, and `UsbcDeviceError`, the USB-C transport's error that
// it carries, with the HID library's error below that.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "common/debug.hpp"
#include "common/io_error.hpp"
#include "common/variant.hpp"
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
    /// An output report the library took only in part: "Partial write: 5 of
    /// 8 bytes".
    static HidError partial_write(size_t written, size_t size) {
        return HidError("Partial write: " + std::to_string(written) + " of " +
                        std::to_string(size) + " bytes");
    }

    const std::string& message() const { return message_; }
    bool operator==(const HidError&) const = default;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("HidError").field("message", message_).finish();
    }

private:
    std::string message_;
};

/// The USB-C transport's error. Each kind is a record of its own and the
/// error is made from one of them, so the HID kind cannot lack its HID error:
///     UsbcDeviceError e = UsbcDeviceError::InvalidEDID{};
class [[nodiscard]] UsbcDeviceError {
public:
    enum class Kind : uint8_t {
        HidError = 0,
        InvalidEDID = 1,
        ValueOutOfRange = 2,
        FailedToReadDeviceInfo = 3,
    };

    struct HidError {
        ::tava::device::HidError error;
        bool operator==(const HidError&) const = default;
    };
    struct InvalidEDID {
        bool operator==(const InvalidEDID&) const = default;
    };
    struct ValueOutOfRange {
        bool operator==(const ValueOutOfRange&) const = default;
    };
    struct FailedToReadDeviceInfo {
        bool operator==(const FailedToReadDeviceInfo&) const = default;
    };

    /// The kinds in `Kind` order: the index is the kind.
    using Variant = std::variant<HidError, InvalidEDID, ValueOutOfRange, FailedToReadDeviceInfo>;
    static_assert(static_cast<size_t>(Kind::FailedToReadDeviceInfo) + 1 ==
                  std::variant_size_v<Variant>);

    template <common::AlternativeOf<Variant> V>
    UsbcDeviceError(V&& kind) : variant_(std::forward<V>(kind)) {}  // NOLINT: implicit
    static UsbcDeviceError hid_error(::tava::device::HidError error) {
        return HidError{std::move(error)};
    }

    Kind kind() const { return static_cast<Kind>(variant_.index()); }
    const Variant& variant() const { return variant_; }
    /// The variant name.
    std::string_view name() const;
    /// "HID error: " + the HID error's text, "EDID provided is invalid", ...
    std::string message() const;
    /// The HID error of `HidError`, null for the other variants.
    const ::tava::device::HidError* hid() const {
        const auto* k = std::get_if<HidError>(&variant_);
        return k ? &k->error : nullptr;
    }

    bool operator==(const UsbcDeviceError&) const = default;
    /// The variant name; `HidError(<the HID error's debug form>)`.
    void debug_fmt(common::DebugFormatter& f) const;

private:
    Variant variant_;
};

/// The error of every device operation. Each kind is a record of its own and
/// the error is made from one of them, so a kind that wraps a lower-layer
/// error cannot lack it:
///     return std::unexpected(TavaDeviceError::DataNotFound{});
///     return std::unexpected(TavaDeviceError::probe_error(ddc_error));
class [[nodiscard]] TavaDeviceError {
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

    struct InitError {
        bool operator==(const InitError&) const = default;
    };
    struct ProbeError {
        ::ddc::DdcError error;
        bool operator==(const ProbeError&) const = default;
    };
    struct CommunicationError {
        bool operator==(const CommunicationError&) const = default;
    };
    struct PacketError {
        common::IoError error;
        bool operator==(const PacketError&) const = default;
    };
    struct FirmwareUpdateError {
        bool operator==(const FirmwareUpdateError&) const = default;
    };
    struct InvalidEDID {
        bool operator==(const InvalidEDID&) const = default;
    };
    struct UsbcError {
        UsbcDeviceError error;
        bool operator==(const UsbcError&) const = default;
    };
    struct DataNotFound {
        bool operator==(const DataNotFound&) const = default;
    };
    struct DataTooLarge {
        bool operator==(const DataTooLarge&) const = default;
    };
    struct DataInvalid {
        bool operator==(const DataInvalid&) const = default;
    };
    struct LostMonitor {
        bool operator==(const LostMonitor&) const = default;
    };

    /// The kinds in `Kind` order: the index is the kind.
    using Variant =
        std::variant<InitError, ProbeError, CommunicationError, PacketError, FirmwareUpdateError,
                     InvalidEDID, UsbcError, DataNotFound, DataTooLarge, DataInvalid, LostMonitor>;

    template <common::AlternativeOf<Variant> V>
    TavaDeviceError(V&& kind) : variant_(std::forward<V>(kind)) {}  // NOLINT: implicit
    static TavaDeviceError probe_error(::ddc::DdcError error) {
        return ProbeError{std::move(error)};
    }
    static TavaDeviceError packet_error(common::IoError error) {
        return PacketError{std::move(error)};
    }
    static TavaDeviceError usbc_error(UsbcDeviceError error) { return UsbcError{std::move(error)}; }

    Kind kind() const { return static_cast<Kind>(variant_.index()); }
    const Variant& variant() const { return variant_; }
    /// The variant name ("PacketError").
    std::string_view name() const;
    /// The display text, with the wrapped error's text where there is one.
    std::string message() const;

    /// The wrapped errors, null for the other variants.
    const ::ddc::DdcError* ddc_error() const {
        const auto* k = std::get_if<ProbeError>(&variant_);
        return k ? &k->error : nullptr;
    }
    const common::IoError* io_error() const {
        const auto* k = std::get_if<PacketError>(&variant_);
        return k ? &k->error : nullptr;
    }
    const UsbcDeviceError* usbc() const {
        const auto* k = std::get_if<UsbcError>(&variant_);
        return k ? &k->error : nullptr;
    }

    bool operator==(const TavaDeviceError&) const = default;
    /// The variant name, with the wrapped error's debug form in parentheses.
    void debug_fmt(common::DebugFormatter& f) const;

private:
    Variant variant_;
};

}  // namespace tava::device
