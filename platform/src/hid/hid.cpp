/*
 * Serves the hid_* calls from two sources: emulated endpoints on the current simulated HID bus,
 * and real devices through the `real` forwarding layer when the bus allows them. A path that
 * starts with the simulated prefix always goes to an emulated endpoint, and any other path goes to
 * hidapi. Enumeration lists the real devices first and the bus devices after them, and counts each
 * non-empty list until it is freed. Library failures go into one process-wide string, while each
 * open device keeps its own last error, which is refreshed from hidapi for real devices.
 */
#include "platform/hid.hpp"

#include <atomic>
#include <cstring>
#include <memory>

#include "platform/sim/hid_bus.hpp"
#include "real.hpp"

namespace platform::hid {

// The handle given to callers. `path` and `bus` let each emulated call check again that the device
// is still plugged in, and `error` holds the device's last failure.
struct hid_device {
    // Exactly one of the two is set.
    void* real = nullptr;
    std::shared_ptr<sim::HidEndpoint> emulated;
    std::shared_ptr<sim::HidBus> bus;
    std::string path;
    std::wstring error;
};

namespace {

constexpr std::string_view kSimPrefix = "sim-hid:";

// The number of non-empty lists returned and not yet freed; a null list is never counted in either
// direction.
std::atomic<size_t> g_live_enumerations{0};

// hidapi keeps the last library-level failure per process; so do we.
std::mutex g_error_mutex;
std::wstring g_error;
// hid_error(null) returns a pointer into the calling thread's own copy, so a later failure on
// another thread does not change the text the caller is reading.
thread_local std::wstring t_error_copy;

void set_global_error(std::wstring e) {
    std::lock_guard g(g_error_mutex);
    g_error = std::move(e);
}

bool is_emulated_path(std::string_view path) {
    return path.starts_with(kSimPrefix);
}

// An emulated device's call: fails when the device was unplugged.
template <class F>
int emulated_call(hid_device* dev, F&& call) {
    // The path is looked up on the bus again for every call, so a device unplugged after opening
    // fails with "No such device".
    if (!dev->bus->find(dev->path)) {
        dev->error = L"No such device";
        return -1;
    }
    int r = call(*dev->emulated);
    if (r < 0) {
        dev->error = dev->emulated->last_error();
    }
    return r;
}

}  // namespace

int hid_init() {
    auto bus = sim::HidBus::current();
    // Without real devices, hidapi is never initialised and the call succeeds.
    if (!bus->real_devices()) {
        return 0;
    }
    int r = real::init();
    if (r != 0) {
        set_global_error(real::error(nullptr));
    }
    return r;
}

int hid_exit() {
    auto bus = sim::HidBus::current();
    return bus->real_devices() ? real::exit() : 0;
}

hid_device_info* hid_enumerate(unsigned short vendor_id, unsigned short product_id) {
    hid_device_info* head = nullptr;
    hid_device_info** tail = &head;
    auto bus = sim::HidBus::current();
    if (bus->real_devices()) {
        real::enumerate(vendor_id, product_id, tail);
    }
    // A path whose endpoint is gone by lookup time is skipped.
    for (const auto& path : bus->paths()) {
        auto dev = bus->find(path);
        if (!dev) {
            continue;
        }
        auto info = dev->info();
        // A zero vendor or product id matches any value.
        if ((vendor_id != 0 && info.vendor_id != vendor_id) ||
            (product_id != 0 && info.product_id != product_id)) {
            continue;
        }
        // The node is built from the endpoint's info, then gets the bus path and ends the list.
        auto* node = new hid_device_info(std::move(info));
        node->path = path;
        node->next = nullptr;
        *tail = node;
        tail = &node->next;
    }
    if (head != nullptr) {
        ++g_live_enumerations;
    }
    return head;
}

void hid_free_enumeration(hid_device_info* devs) {
    if (devs != nullptr) {
        --g_live_enumerations;
    }
    while (devs != nullptr) {
        auto* next = devs->next;
        delete devs;
        devs = next;
    }
}

hid_device* hid_open_path(const char* path) {
    if (path == nullptr) {
        set_global_error(L"Invalid path");
        return nullptr;
    }
    auto bus = sim::HidBus::current();
    if (is_emulated_path(path)) {
        auto endpoint = bus->find(path);
        if (!endpoint) {
            set_global_error(L"No such device");
            return nullptr;
        }
        // Counts the open on the bus; hid_close undoes it.
        bus->note_open(+1);
        return new hid_device{nullptr, std::move(endpoint), bus, path, {}};
    }
    if (!bus->real_devices()) {
        set_global_error(L"No such device");
        return nullptr;
    }
    void* real_dev = real::open_path(path);
    if (real_dev == nullptr) {
        set_global_error(real::error(nullptr));
        return nullptr;
    }
    return new hid_device{real_dev, nullptr, nullptr, path, {}};
}

hid_device* hid_open(unsigned short vendor_id, unsigned short product_id,
                     const wchar_t* serial_number) {
    hid_device_info* list = hid_enumerate(vendor_id, product_id);
    std::string path;
    // The first match wins, so a real device comes before an emulated one with the same ids. With
    // a null serial, any serial matches.
    for (auto* d = list; d != nullptr; d = d->next) {
        if (d->vendor_id == vendor_id && d->product_id == product_id &&
            (serial_number == nullptr ||
             (d->serial_number && *d->serial_number == serial_number))) {
            path = d->path;
            break;
        }
    }
    hid_free_enumeration(list);
    // An empty path means no match; the list is freed before returning in both cases.
    if (path.empty()) {
        set_global_error(L"No HID devices with requested VID/PID/serial_number");
        return nullptr;
    }
    return hid_open_path(path.c_str());
}

int hid_write(hid_device* dev, const unsigned char* data, size_t length) {
    if (dev->real) {
        return real::write(dev->real, data, length);
    }
    return emulated_call(dev, [&](sim::HidEndpoint& e) { return e.write({data, length}); });
}

int hid_send_feature_report(hid_device* dev, const unsigned char* data, size_t length) {
    if (dev->real) {
        return real::send_feature_report(dev->real, data, length);
    }
    return emulated_call(dev, [&](sim::HidEndpoint& e) {
        return e.send_feature_report({data, length});
    });
}

int hid_get_feature_report(hid_device* dev, unsigned char* data, size_t length) {
    if (dev->real) {
        return real::get_feature_report(dev->real, data, length);
    }
    return emulated_call(dev, [&](sim::HidEndpoint& e) {
        return e.get_feature_report({data, length});
    });
}

// With a null device this gives the process-wide failure. Otherwise a real device's text is
// refreshed from hidapi first, and an empty text is returned as null.
const wchar_t* hid_error(hid_device* dev) {
    if (dev == nullptr) {
        std::lock_guard g(g_error_mutex);
        if (g_error.empty()) {
            return nullptr;
        }
        t_error_copy = g_error;
        return t_error_copy.c_str();
    }
    if (dev->real) {
        dev->error = real::error(dev->real);
    }
    return dev->error.empty() ? nullptr : dev->error.c_str();
}

void hid_close(hid_device* dev) {
    if (dev == nullptr) {
        return;
    }
    // A real device is closed in hidapi, while an emulated one only lowers the bus's open count.
    if (dev->real) {
        real::close(dev->real);
    } else {
        dev->bus->note_open(-1);
    }
    delete dev;
}

}  // namespace platform::hid

namespace platform::sim {

// Lets the simulation check that every enumeration list has been freed.
size_t live_hid_enumerations() {
    return hid::g_live_enumerations.load();
}

}  // namespace platform::sim
