/*
 * A process-wide simulated USB HID bus. current() returns the shared instance kept in an atomic
 * shared_ptr slot, creating it on first use, and install() swaps in another. plug gives each
 * device a fresh "sim-hid:N" path and, like unplug, broadcasts a device-change message after
 * releasing the lock. The bus also holds a switch for whether real devices are visible, plus an
 * open-handle count that device wrappers adjust through note_open.
 */
#include "platform/sim/hid_bus.hpp"

#include "platform/sim/desktop.hpp"

#include <algorithm>
#include <atomic>

namespace platform::sim {

namespace {
// Never destroyed: threads that are never joined may read it until the
// process is gone.
std::atomic<std::shared_ptr<HidBus>>& slot() {
    static auto* s = new std::atomic<std::shared_ptr<HidBus>>;
    return *s;
}
}  // namespace

std::shared_ptr<HidBus> HidBus::current() {
    // Two threads may both find the slot empty; the compare-exchange lets one bus win. The loser
    // gets the winner from `expected`, which the failed exchange fills in, and its own fresh bus
    // is dropped.
    auto b = slot().load();
    if (!b) {
        auto fresh = std::make_shared<HidBus>();
        std::shared_ptr<HidBus> expected;
        return slot().compare_exchange_strong(expected, fresh) ? fresh : expected;
    }
    return b;
}

std::shared_ptr<HidBus> HidBus::install(std::shared_ptr<HidBus> bus) {
    // Returns the bus it replaces; callers already holding that bus keep it alive through their
    // shared_ptr.
    return slot().exchange(std::move(bus));
}

namespace {
// What Windows tells every top-level window when a USB device arrives or
// leaves.
void announce_device_change() {
    broadcast_message(kWmDevicechange, kDbtDevnodesChanged, 0);
}
}  // namespace

std::string HidBus::plug(std::shared_ptr<HidEndpoint> device) {
    std::string path;
    {
        std::lock_guard g(mutex_);
        // The counter never goes back, so unplugging sim-hid:0 and plugging again yields
        // sim-hid:1; stale paths never match a new device.
        path = "sim-hid:" + std::to_string(next_++);
        devices_.emplace_back(path, std::move(device));
    }
    // Broadcast after the lock is released, so message handlers can query the bus without waiting
    // on a lock this call holds.
    announce_device_change();
    return path;
}

bool HidBus::unplug(const std::string& path) {
    {
        std::lock_guard g(mutex_);
        auto it = std::find_if(devices_.begin(), devices_.end(),
                               [&](const auto& d) { return d.first == path; });
        // Unknown paths return false and send no broadcast.
        if (it == devices_.end()) {
            return false;
        }
        devices_.erase(it);
    }
    announce_device_change();
    return true;
}

std::shared_ptr<HidEndpoint> HidBus::find(const std::string& path) const {
    std::lock_guard g(mutex_);
    for (const auto& [p, d] : devices_) {
        if (p == path) {
            return d;
        }
    }
    return nullptr;
}

std::vector<std::string> HidBus::paths() const {
    std::lock_guard g(mutex_);
    std::vector<std::string> out;
    for (const auto& [p, d] : devices_) {
        out.push_back(p);
    }
    return out;
}

void HidBus::set_real_devices(bool enabled) {
    std::lock_guard g(mutex_);
    real_devices_ = enabled;
}

bool HidBus::real_devices() const {
    std::lock_guard g(mutex_);
    return real_devices_;
}

size_t HidBus::open_handles() const {
    std::lock_guard g(mutex_);
    return open_handles_;
}

void HidBus::note_open(int delta) {
    std::lock_guard g(mutex_);
    // The count goes through a signed long so a delta of -1 can be applied to the unsigned
    // counter.
    open_handles_ = static_cast<size_t>(static_cast<long>(open_handles_) + delta);
}

}  // namespace platform::sim
