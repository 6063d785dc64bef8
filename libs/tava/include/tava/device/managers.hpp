#pragma once
// Discovery: the pair of device managers that the device-manager thread
// polls (a USB-C unit before a DDC one), and the bounded search for the
// Tava's monitor.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/debug.hpp"

#include "quorv_monitor/lib.hpp"
#include "tava/device/candidate.hpp"
#include "tava/device/ddc/win32_manager.hpp"
#include "tava/device/usbc/win32_manager.hpp"

namespace tava::device {

class DeviceManagers {
public:
    /// The DDC manager, then the USB-C manager, each with its first list.
    DeviceManagers() = default;

    /// Asks both managers (DDC first); a USB-C candidate wins over a DDC
    /// one. Entries stay in the lists, so the same unit is offered again at
    /// the next poll.
    std::optional<DeviceCandidate> available_device() const;

    ddc::DdcManager ddc;
    usbc::UsbcManager usbc;
};

/// The text of a search that found nothing in time.
inline constexpr std::string_view kSearchTimeout = "Search timeout, no Tava detected";

/// Why the search for the Tava's monitor ended without one: its only kind
/// is that its time ran out.
class [[nodiscard]] MonitorSearchError {
public:
    enum class Kind : uint8_t { Timeout = 0 };

    Kind kind() const { return Kind::Timeout; }
    std::string_view name() const { return "Timeout"; }
    /// `kSearchTimeout`.
    std::string message() const { return std::string(kSearchTimeout); }
    void debug_fmt(common::DebugFormatter& f) const { f.write(name()); }
    bool operator==(const MonitorSearchError&) const = default;
};

/// Looks for a "KVR" monitor (with `serial`, its EDID serial; otherwise the
/// first listed) every 500 ms until one is found or more than `timeout` has
/// passed since the start; at least one listing is made. A listing that
/// fails counts as an empty one.
[[nodiscard]] std::expected<std::unique_ptr<quorv_monitor::Monitor>, MonitorSearchError>
find_tava_monitor(std::optional<uint32_t> serial, std::chrono::nanoseconds timeout);

}  // namespace tava::device
