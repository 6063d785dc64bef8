// The simulated machine's providers of the hid_* calls: its HID bus, and
// hidapi for real devices while the bus lets them be seen.

#include <memory>

#include "platform/hid_provider.hpp"
#include "platform/hidapi/provider.hpp"
#include "platform/sim/hid_bus.hpp"

namespace platform::sim {

namespace {

// Matches the paths HidBus::plug hands out, so paths with this prefix belong to this provider.
constexpr std::string_view kBusPrefix = "sim-hid:";

// Counts itself as an open handle on the bus for its whole lifetime (+1 in the constructor, -1 in
// the destructor), so open_handles reveals devices never closed.
class BusDevice final : public hid::ProviderDevice {
public:
    BusDevice(std::shared_ptr<HidBus> bus, std::shared_ptr<HidEndpoint> endpoint, std::string path)
        : bus_(std::move(bus)), endpoint_(std::move(endpoint)), path_(std::move(path)) {
        bus_->note_open(+1);
    }
    ~BusDevice() override { bus_->note_open(-1); }
    BusDevice(const BusDevice&) = delete;
    BusDevice& operator=(const BusDevice&) = delete;

    // Each operation runs through call, which first checks the device is still plugged.
    int write(const unsigned char* data, size_t length) override {
        return call([&](HidEndpoint& e) { return e.write({data, length}); });
    }
    int send_feature_report(const unsigned char* data, size_t length) override {
        return call([&](HidEndpoint& e) { return e.send_feature_report({data, length}); });
    }
    int get_feature_report(unsigned char* data, size_t length) override {
        return call([&](HidEndpoint& e) { return e.get_feature_report({data, length}); });
    }
    std::wstring error() override { return error_; }

private:
    // Every call fails once the device was unplugged, as on a removed USB
    // device.
    template <class F>
    int call(F&& f) {
        // Presence is checked by path on every call. After an unplug the endpoint stays alive
        // through endpoint_ but is no longer used, and replugging gives a new path, so this device
        // stays failed.
        if (!bus_->find(path_)) {
            error_ = L"No such device";
            return -1;
        }
        int r = f(*endpoint_);
        // error_ changes only on failure, so error() keeps reporting the last failure after later
        // successful calls.
        if (r < 0) {
            error_ = endpoint_->last_error();
        }
        return r;
    }

    std::shared_ptr<HidBus> bus_;
    std::shared_ptr<HidEndpoint> endpoint_;
    std::string path_;
    std::wstring error_;
};

class BusProvider final : public hid::Provider {
public:
    explicit BusProvider(std::shared_ptr<HidBus> bus) : bus_(std::move(bus)) {}

    std::string_view path_prefix() const override { return kBusPrefix; }
    int init() override { return 0; }
    int exit() override { return 0; }

    // Appends matches to a linked list through the pointer-to-pointer tail and leaves tail at the
    // last node's next, so a following provider can keep extending the same list. A zero vendor or
    // product id matches any.
    void enumerate(unsigned short vendor_id, unsigned short product_id,
                   hid::hid_device_info**& tail) override {
        for (const auto& path : bus_->paths()) {
            // A device unplugged between paths() and find() is skipped.
            auto dev = bus_->find(path);
            if (!dev) {
                continue;
            }
            auto info = dev->info();
            if ((vendor_id != 0 && info.vendor_id != vendor_id) ||
                (product_id != 0 && info.product_id != product_id)) {
                continue;
            }
            auto* node = new hid::hid_device_info(std::move(info));
            // The info's path is replaced with the bus path, so that path can be passed to
            // open_path.
            node->path = path;
            node->next = nullptr;
            *tail = node;
            tail = &node->next;
        }
    }

    std::unique_ptr<hid::ProviderDevice> open_path(const char* path) override {
        auto endpoint = bus_->find(path);
        // An unknown or already unplugged path sets the provider's error and returns null.
        if (!endpoint) {
            error_ = L"No such device";
            return nullptr;
        }
        return std::make_unique<BusDevice>(bus_, std::move(endpoint), path);
    }

    std::wstring error() override { return error_; }

private:
    std::shared_ptr<HidBus> bus_;
    std::wstring error_;
};

}  // namespace

size_t live_hid_enumerations() {
    return hid::live_enumerations();
}

}  // namespace platform::sim

namespace platform::hid {

std::vector<std::shared_ptr<Provider>> providers() {
    // hidapi comes first when real devices are enabled; the bus provider is always present and
    // last. Each call builds a new BusProvider around whichever bus is current at that moment.
    auto bus = sim::HidBus::current();
    std::vector<std::shared_ptr<Provider>> out;
    if (bus->real_devices()) {
        out.push_back(hidapi::provider());
    }
    out.push_back(std::make_shared<sim::BusProvider>(std::move(bus)));
    return out;
}

}  // namespace platform::hid
