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
    struct HidError {
        static constexpr std::string_view kName = "HidError";
        ::tava::device::HidError error;
        bool operator==(const HidError&) const = default;
    };
    struct InvalidEDID {
        static constexpr std::string_view kName = "InvalidEDID";
        bool operator==(const InvalidEDID&) const = default;
    };
    struct ValueOutOfRange {
        static constexpr std::string_view kName = "ValueOutOfRange";
        bool operator==(const ValueOutOfRange&) const = default;
    };
    struct FailedToReadDeviceInfo {
        static constexpr std::string_view kName = "FailedToReadDeviceInfo";
        bool operator==(const FailedToReadDeviceInfo&) const = default;
    };

    /// The kinds; `Kind` numbers each by its place here.
    using Variant = std::variant<HidError, InvalidEDID, ValueOutOfRange, FailedToReadDeviceInfo>;
    enum class Kind : uint8_t {
        HidError = common::index_of<HidError, Variant>,
        InvalidEDID = common::index_of<InvalidEDID, Variant>,
        ValueOutOfRange = common::index_of<ValueOutOfRange, Variant>,
        FailedToReadDeviceInfo = common::index_of<FailedToReadDeviceInfo, Variant>,
    };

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
    struct InitError {
        static constexpr std::string_view kName = "InitError";
        bool operator==(const InitError&) const = default;
    };
    struct ProbeError {
        static constexpr std::string_view kName = "ProbeError";
        ::ddc::DdcError error;
        bool operator==(const ProbeError&) const = default;
    };
    struct CommunicationError {
        static constexpr std::string_view kName = "CommunicationError";
        bool operator==(const CommunicationError&) const = default;
    };
    struct PacketError {
        static constexpr std::string_view kName = "PacketError";
        common::IoError error;
        bool operator==(const PacketError&) const = default;
    };
    struct FirmwareUpdateError {
        static constexpr std::string_view kName = "FirmwareUpdateError";
        bool operator==(const FirmwareUpdateError&) const = default;
    };
    struct InvalidEDID {
        static constexpr std::string_view kName = "InvalidEDID";
        bool operator==(const InvalidEDID&) const = default;
    };
    struct UsbcError {
        static constexpr std::string_view kName = "UsbcError";
        UsbcDeviceError error;
        bool operator==(const UsbcError&) const = default;
    };
    struct DataNotFound {
        static constexpr std::string_view kName = "DataNotFound";
        bool operator==(const DataNotFound&) const = default;
    };
    struct DataTooLarge {
        static constexpr std::string_view kName = "DataTooLarge";
        bool operator==(const DataTooLarge&) const = default;
    };
    struct DataInvalid {
        static constexpr std::string_view kName = "DataInvalid";
        bool operator==(const DataInvalid&) const = default;
    };
    struct LostMonitor {
        static constexpr std::string_view kName = "LostMonitor";
        bool operator==(const LostMonitor&) const = default;
    };

    /// The kinds; `Kind` numbers each by its place here.
    using Variant =
        std::variant<InitError, ProbeError, CommunicationError, PacketError, FirmwareUpdateError,
                     InvalidEDID, UsbcError, DataNotFound, DataTooLarge, DataInvalid, LostMonitor>;
    enum class Kind : uint8_t {
        InitError = common::index_of<InitError, Variant>,
        ProbeError = common::index_of<ProbeError, Variant>,
        CommunicationError = common::index_of<CommunicationError, Variant>,
        PacketError = common::index_of<PacketError, Variant>,
        FirmwareUpdateError = common::index_of<FirmwareUpdateError, Variant>,
        InvalidEDID = common::index_of<InvalidEDID, Variant>,
        UsbcError = common::index_of<UsbcError, Variant>,
        DataNotFound = common::index_of<DataNotFound, Variant>,
        DataTooLarge = common::index_of<DataTooLarge, Variant>,
        DataInvalid = common::index_of<DataInvalid, Variant>,
        LostMonitor = common::index_of<LostMonitor, Variant>,
    };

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
