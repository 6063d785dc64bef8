#pragma once
// A unit that is present but not opened: a USB-C HID interface or a Tava
// monitor. Each new candidate gets its own default progress callback; a copy
// copies the record or the serials and shares the callback.

#include <cstdint>
#include <utility>
#include <variant>

#include "common/variant.hpp"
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

    using Variant = std::variant<Hid, Monitor>;
    enum class Kind : uint8_t {
        Hid = common::index_of<Hid, Variant>,
        Monitor = common::index_of<Monitor, Variant>,
    };

    template <common::AlternativeOf<Variant> V>
    DeviceCandidate(V&& kind) : variant_(std::forward<V>(kind)) {}  // NOLINT: implicit

    /// A HID candidate with a new default callback.
    static DeviceCandidate hid(HidDeviceRecord device) {
        return DeviceCandidate(Hid{std::move(device), ProgressCallback()});
    }
    /// A monitor candidate with a new default callback.
    static DeviceCandidate monitor(uint32_t serial, uint32_t alt_serial) {
        return DeviceCandidate(Monitor{ProgressCallback(), serial, alt_serial});
    }

    Kind kind() const { return static_cast<Kind>(variant_.index()); }
    /// The record of the candidate's own variant; null for the other.
    const Hid* as_hid() const { return std::get_if<Hid>(&variant_); }
    Hid* as_hid() { return std::get_if<Hid>(&variant_); }
    const Monitor* as_monitor() const { return std::get_if<Monitor>(&variant_); }
    Monitor* as_monitor() { return std::get_if<Monitor>(&variant_); }

    /// The callback of either variant.
    const ProgressCallback& progress() const;
    void set_progress(ProgressCallback progress);

private:
    Variant variant_;
};

}  // namespace tava::device
