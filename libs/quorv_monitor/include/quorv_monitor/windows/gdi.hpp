#pragma once
// The GDI view of the displays: display devices (outputs of a graphics
// adapter, named like \\.\DISPLAY1) and the monitor devices under them, with
// the current mode of their display device.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/debug.hpp"
#include "common/variant.hpp"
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

/// Why a monitor's device id gave no manufacturer id and product code. Each
/// kind is a record of its own and the error is made from one of them, so
/// `Hex` cannot lack the decoder's text.
class [[nodiscard]] DeviceIdError {
public:
    /// The hexadecimal decoder's error, by its text.
    struct Hex {
        static constexpr std::string_view kName = "Hex";
        std::string text;
        bool operator==(const Hex&) const = default;
    };
    /// An error of no other kind ("general error").
    struct General {
        static constexpr std::string_view kName = "General";
        bool operator==(const General&) const = default;
    };
    /// The device id does not have the expected form.
    struct Format {
        static constexpr std::string_view kName = "Format";
        bool operator==(const Format&) const = default;
    };

    /// The kinds; `Kind` numbers each by its place here.
    using Variant = std::variant<Hex, General, Format>;
    enum class Kind : uint8_t {
        Hex = common::index_of<Hex, Variant>,
        General = common::index_of<General, Variant>,
        Format = common::index_of<Format, Variant>,
    };

    template <common::AlternativeOf<Variant> V>
    DeviceIdError(V&& kind) : variant_(std::forward<V>(kind)) {}  // NOLINT: implicit
    static DeviceIdError hex(std::string text) { return Hex{std::move(text)}; }
    static DeviceIdError format() { return Format{}; }

    Kind kind() const { return static_cast<Kind>(variant_.index()); }
    const Variant& variant() const { return variant_; }
    /// "Hex", "General" or "Format".
    std::string_view name() const { return common::kind_name(variant_); }
    /// The decoder's text, "general error", or "the Device ID does not follow
    /// the expected format".
    std::string message() const;
    /// `Hex("<text>")`, `General`, `Format`.
    void debug_fmt(common::DebugFormatter& f) const;
    bool operator==(const DeviceIdError&) const = default;

private:
    Variant variant_;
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
