#pragma once
// The simulated machine's USB HID bus: emulated HID devices that the seam's
// hid_* calls list and open beside the real ones. Each plugged device gets a
// path of its own ("sim-hid:<n>"); a device unplugged while open fails every
// call on its open handles, as a removed USB device does. Plugging and
// unplugging post kWmDevicechange to every top-level window, as Windows does.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/hid.hpp"

namespace platform::sim {

/// One emulated HID interface. The report calls follow hidapi's conventions
/// (bytes transferred including the report id, -1 on error).
class HidEndpoint {
public:
    virtual ~HidEndpoint() = default;
    /// The record hid_enumerate lists (path and next are filled by the bus).
    virtual hid::hid_device_info info() const = 0;
    virtual int write(std::span<const uint8_t> report) = 0;
    virtual int send_feature_report(std::span<const uint8_t> report) = 0;
    /// `buffer[0]` holds the requested report id.
    virtual int get_feature_report(std::span<uint8_t> buffer) = 0;
    /// What hid_error reports after a failed call.
    virtual std::wstring last_error() const { return L"Emulated device error"; }
};

class HidBus {
public:
    HidBus() = default;
    HidBus(const HidBus&) = delete;
    HidBus& operator=(const HidBus&) = delete;

    /// The installed bus (an empty one is made on first use).
    static std::shared_ptr<HidBus> current();
    /// Installs `bus` and returns the bus it replaces.
    static std::shared_ptr<HidBus> install(std::shared_ptr<HidBus> bus);

    /// Plugs a device in and returns its path.
    std::string plug(std::shared_ptr<HidEndpoint> device);
    /// Unplugs the device at `path`; false when none is there.
    bool unplug(const std::string& path);
    /// The device at `path`, or null.
    std::shared_ptr<HidEndpoint> find(const std::string& path) const;
    std::vector<std::string> paths() const;

    /// Whether hid_enumerate and hid_open_path also ask hidapi for real
    /// devices (on by default; tests that want only emulated devices turn it
    /// off).
    void set_real_devices(bool enabled);
    bool real_devices() const;

    /// Handles opened on emulated devices and not yet closed.
    size_t open_handles() const;
    void note_open(int delta);

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::shared_ptr<HidEndpoint>>> devices_;
    unsigned next_ = 1;
    bool real_devices_ = true;
    size_t open_handles_ = 0;
};

/// Installs a fresh bus (real devices off) for a test's scope and puts the
/// previous one back.
class ScopedHidBus {
public:
    ScopedHidBus() : bus_(std::make_shared<HidBus>()), previous_(HidBus::install(bus_)) {
        bus_->set_real_devices(false);
    }
    ~ScopedHidBus() { HidBus::install(previous_); }
    ScopedHidBus(const ScopedHidBus&) = delete;
    ScopedHidBus& operator=(const ScopedHidBus&) = delete;

    HidBus& operator*() const { return *bus_; }
    HidBus* operator->() const { return bus_.get(); }

private:
    std::shared_ptr<HidBus> bus_;
    std::shared_ptr<HidBus> previous_;
};

/// Enumeration lists not yet freed (for leak checks in tests).
size_t live_hid_enumerations();

}  // namespace platform::sim
