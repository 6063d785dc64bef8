/*
 * Reads monitors through GDI: display adapters are listed first, then each adapter's monitors, and
 * each monitor is stored with a shared reference to its adapter and the adapter's current display
 * mode. GdiMonitorInfo::text renders one entry for logs. vendor_from_device_id splits a monitor's
 * device ID into a three-character vendor code and product bytes decoded from hex, and reports a
 * DeviceIdError whose message and debug form follow its kind.
 */
#include "quorv_monitor/windows/gdi.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "quorv_logger/log.hpp"
#include "util/text.hpp"

namespace quorv_monitor::windows::gdi {

namespace {
constexpr std::string_view kLogTarget = "quorv_monitor::windows::gdi";
using namespace platform;
}  // namespace

void warn_hardware_default(uint32_t display_frequency) {
    // Frequencies of 0 and 1 only trigger the warning; the value is still printed as it is.
    if (display_frequency == 0 || display_frequency == 1) {
        LOG_WARN("dmDisplayFrequency indicates hardware default refresh rate");
    }
}

std::string GdiMonitorInfo::text() const {
    warn_hardware_default(mode.dmDisplayFrequency);
    return fmt::format(
        "Index: {}\nAdapter: {}\nAdapter index: {}\nAdapter String: {}\nName: {}\n"
        "Device String: {}\nDevice ID: {}\nDevice Key: {}\nState flags: 0x{:04x}\n"
        "Current mode: ({}, {}, {})",
        index, util::ansi_field(adapter->device.DeviceName), adapter->index,
        util::ansi_field(adapter->device.DeviceString), util::ansi_field(device.DeviceName),
        util::ansi_field(device.DeviceString), util::ansi_field(device.DeviceID),
        util::ansi_field(device.DeviceKey), device.StateFlags, mode.dmPelsWidth, mode.dmPelsHeight,
        util::float_text(static_cast<double>(mode.dmDisplayFrequency)));
}

std::vector<GdiMonitorInfo> enum_system_monitors_gdi() {
    LOG_TRACE("enum_system_monitors_gdi");
    LOG_DEBUG("Searching for valid adapters");
    std::vector<std::pair<uint32_t, DISPLAY_DEVICEA>> devices;
    // Adapter indices run from 0 until EnumDisplayDevicesA fails, and that index is kept as the
    // adapter's index.
    for (DWORD i = 0;; ++i) {
        DISPLAY_DEVICEA device{};
        device.cb = sizeof(device);
        if (!EnumDisplayDevicesA(nullptr, i, &device, kEddGetDeviceInterfaceName)) {
            break;
        }
        LOG_DEBUG("Found GDI adapter: {}", i);
        devices.emplace_back(i, device);
    }
    LOG_DEBUG("No more adapters");
    LOG_DEBUG("Searching adapters for valid monitors");

    std::vector<GdiMonitorInfo> out;
    for (const auto& [i, device] : devices) {
        auto adapter = std::make_shared<const GdiAdapter>(GdiAdapter{i, device});
        LOG_TRACE("Searching for monitors on adapter: {}", adapter->index);
        // An adapter's monitors are asked by the adapter's device name, with index j running from
        // 0 until the call fails.
        for (DWORD j = 0;; ++j) {
            LOG_TRACE("monitor_with_index: {}", j);
            DISPLAY_DEVICEA monitor{};
            monitor.cb = sizeof(monitor);
            if (!EnumDisplayDevicesA(adapter->device.DeviceName, j, &monitor,
                                     kEddGetDeviceInterfaceName)) {
                break;
            }
            LOG_TRACE("State flags: {}", monitor.StateFlags);
            if (monitor.StateFlags & 0x1) {
                LOG_TRACE("Monitor is active");
            }
            if (monitor.StateFlags & 0x2) {
                LOG_TRACE("Monitor is attached");
            }
            if (monitor.StateFlags & 0x8) {
                LOG_TRACE("Monitor is mirroring");
            }
            if (monitor.StateFlags & 0x10) {
                LOG_TRACE("Monitor is vga compatible");
            }
            DEVMODEA mode{};
            mode.dmSize = sizeof(mode);
            // Settings are read for the adapter, not the monitor, so every monitor of one adapter
            // gets the same mode; a failed read only logs a warning, and the entry is still kept.
            if (!EnumDisplaySettingsA(adapter->device.DeviceName, 0, &mode)) {
                LOG_WARN("Failed to cache display settings: 0x{:x}", GetLastError());
            }
            if (!EnumDisplaySettingsA(adapter->device.DeviceName, kEnumCurrentSettings, &mode)) {
                LOG_WARN("Failed to enumerate display settings: 0x{:x}", GetLastError());
            }
            LOG_TRACE("Current width: {}", mode.dmPelsWidth);
            LOG_TRACE("Current height: {}", mode.dmPelsHeight);
            LOG_TRACE("Current bits per pixel: {}", mode.dmBitsPerPel);
            LOG_TRACE("Current refresh: {}", mode.dmDisplayFrequency);
            // The monitor index j is counted per adapter and restarts at 0 on each adapter.
            GdiMonitorInfo info{adapter, std::nullopt, j, monitor, mode};
            LOG_DEBUG("Found monitor: {}, {}", adapter->index, j);
            LOG_TRACE("MonitorInfo: {}", info.text());
            out.push_back(std::move(info));
        }
        LOG_TRACE("No more displays on this adapter");
        LOG_TRACE("Exhausted monitors on adapter {}", adapter->index);
    }
    return out;
}

// Only Hex carries its own text; the other kinds have fixed messages, and their debug form is just
// the kind's name.
std::string DeviceIdError::message() const {
    return std::visit(
        common::Overloaded{
            [](const Hex& k) { return k.text; },
            [](const General&) { return std::string("general error"); },
            [](const Format&) {
                return std::string("the Device ID does not follow the expected format");
            },
        },
        variant_);
}

void DeviceIdError::debug_fmt(common::DebugFormatter& f) const {
    std::visit(common::Overloaded{
                   [&](const Hex& k) { f.debug_tuple(name()).field(k.text).finish(); },
                   [&](const auto&) { f.write(name()); },
               },
               variant_);
}

namespace {
// Value of one hex digit of either case, or -1 for any other character.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

/// Decodes the character starting at byte `i` of valid UTF-8 text.
std::string char_at(std::string_view s, size_t i) {
    // The length comes from the lead byte: 0xF0 and above is four bytes, 0xE0 three, 0xC0 two,
    // anything else one.
    size_t n = 1;
    auto b = static_cast<unsigned char>(s[i]);
    if (b >= 0xF0) {
        n = 4;
    } else if (b >= 0xE0) {
        n = 3;
    } else if (b >= 0xC0) {
        n = 2;
    }
    return std::string(s.substr(i, n));
}
}  // namespace

[[nodiscard]] std::expected<DeviceVendor, DeviceIdError> vendor_from_device_id(
    const GdiMonitorInfo& info) {
    std::string device_id = util::ansi_field(info.device.DeviceID);
    LOG_TRACE("Extracting vendor info from Device ID: {}", device_id);
    // The hardware id is the text between the first '#' and the next one, or the end:
    // "X#ABC12F4#Y" gives "ABC12F4".
    size_t hash = device_id.find('#');
    if (hash == std::string::npos) {
        return std::unexpected(DeviceIdError::format());
    }
    std::string_view rest = std::string_view(device_id).substr(hash + 1);
    std::string_view hardware_id = rest.substr(0, rest.find('#'));
    LOG_TRACE("Readable Monitor Device ID: {}", hardware_id);
    // The text is valid UTF-8: a byte that does not start a character is a
    // continuation byte (10xxxxxx).
    if (hardware_id.size() < 3 ||
        (hardware_id.size() > 3 && (static_cast<unsigned char>(hardware_id[3]) & 0xC0) == 0x80)) {
        return std::unexpected(DeviceIdError::format());
    }
    DeviceVendor out;
    // The vendor is the first three bytes; the check above keeps them from ending inside a
    // multi-byte character.
    out.vendor_id = std::string(hardware_id.substr(0, 3));
    std::string_view digits = hardware_id.substr(3);
    // The digits after the vendor decode in pairs, so an odd count such as "ABC123" fails before
    // any decoding.
    if (digits.size() % 2 != 0) {
        return std::unexpected(DeviceIdError::hex("Odd number of digits"));
    }
    for (size_t i = 0; i < digits.size(); i += 2) {
        int hi = hex_digit(digits[i]);
        int lo = hex_digit(digits[i + 1]);
        if (hi < 0 || lo < 0) {
            // The position is a byte offset within the digits after the vendor, and it always
            // falls on a character's first byte, since every byte before it is an ASCII hex digit:
            // "ABC1G" reports 'G' at position 1.
            size_t at = hi < 0 ? i : i + 1;
            return std::unexpected(DeviceIdError::hex(
                fmt::format("Invalid character '{}' at position {}", char_at(digits, at), at)));
        }
        // The high digit is shifted four bits above the low one: "F4" gives 15 << 4 | 4 = 244.
        out.product_id.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    LOG_TRACE("Vendor ID: {}", out.vendor_id);
    LOG_TRACE("Product ID: [{}]", fmt::join(out.product_id, ", "));
    return out;
}

}  // namespace quorv_monitor::windows::gdi
