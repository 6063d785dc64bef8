#pragma once
// A unit that is present but not opened: a USB-C HID interface or a Tava
// monitor. Each new candidate gets its own default progress callback; a copy
// copies the record or the serials and shares the callback.

#include <cstdint>
#include <optional>

#include "tava/device/hid_record.hpp"
#include "tava/device/progress.hpp"

namespace tava::device {

class DeviceCandidate {
public:
    /// A USB-C unit's HID interface.
    struct Hid {
        HidDeviceRecord device;
        ProgressCallback progress;
    };
    /// A Tava monitor; both serials are the EDID serial of the unit's
    /// monitor when it was listed.
    struct Monitor {
        ProgressCallback progress;
        uint32_t serial = 0;
        uint32_t alt_serial = 0;
    };

    enum class Kind : uint8_t { Hid, Monitor };

    DeviceCandidate(Hid hid) : hid_(std::move(hid)) {}                  // NOLINT: implicit
    DeviceCandidate(Monitor monitor) : monitor_(std::move(monitor)) {}  // NOLINT: implicit

    /// A HID candidate with a new default callback.
    static DeviceCandidate hid(HidDeviceRecord device) {
        return DeviceCandidate(Hid{std::move(device), ProgressCallback()});
    }
    /// A monitor candidate with a new default callback.
    static DeviceCandidate monitor(uint32_t serial, uint32_t alt_serial) {
        return DeviceCandidate(Monitor{ProgressCallback(), serial, alt_serial});
    }

    Kind kind() const { return hid_ ? Kind::Hid : Kind::Monitor; }
    /// The record of the candidate's own variant; null for the other.
    const Hid* as_hid() const { return hid_ ? &*hid_ : nullptr; }
    Hid* as_hid() { return hid_ ? &*hid_ : nullptr; }
    const Monitor* as_monitor() const { return monitor_ ? &*monitor_ : nullptr; }
    Monitor* as_monitor() { return monitor_ ? &*monitor_ : nullptr; }

    /// The callback of either variant.
    const ProgressCallback& progress() const;
    void set_progress(ProgressCallback progress);

private:
    // Exactly one is set.
    std::optional<Hid> hid_;
    std::optional<Monitor> monitor_;
};

}  // namespace tava::device
