// The hid_* calls over the backend's providers: one merged device list, and
// each open sent to the provider whose path prefix matches best.

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/hid.hpp"
#include "platform/hid_provider.hpp"

namespace platform::hid {

// Owns the provider's device; deleting this handle in hid_close destroys it.
struct hid_device {
    std::unique_ptr<ProviderDevice> device;
    std::wstring error;
};

namespace {

// The number of non-empty lists returned and not yet freed.
std::atomic<size_t> g_live_enumerations{0};

// hidapi keeps the last library-level failure per process; so do we.
std::mutex g_error_mutex;
std::wstring g_error;
// hid_error(null) returns a pointer into this thread's own copy of the shared string.
thread_local std::wstring t_error_copy;

void set_global_error(std::wstring e) {
    std::lock_guard g(g_error_mutex);
    g_error = std::move(e);
}

// The provider whose prefix is the longest that `path` starts with.
std::shared_ptr<Provider> provider_for(std::string_view path) {
    // The strict `>` keeps the first provider among prefixes of equal length. Example: for the
    // prefixes "a:" and "a:b:", the path "a:b:1" goes to the second; a path that matches no prefix
    // gets null.
    std::shared_ptr<Provider> best;
    for (auto& p : providers()) {
        if (path.starts_with(p->path_prefix()) &&
            (!best || p->path_prefix().size() > best->path_prefix().size())) {
            best = p;
        }
    }
    return best;
}

}  // namespace

size_t live_enumerations() {
    return g_live_enumerations.load();
}

int hid_init() {
    // Stops at the first provider that fails; providers before it stay initialised.
    for (auto& p : providers()) {
        if (p->init() != 0) {
            set_global_error(p->error());
            return -1;
        }
    }
    return 0;
}

int hid_exit() {
    int result = 0;
    // Every provider is asked to exit, even after one has failed.
    for (auto& p : providers()) {
        if (p->exit() != 0) {
            result = -1;
        }
    }
    return result;
}

hid_device_info* hid_enumerate(unsigned short vendor_id, unsigned short product_id) {
    hid_device_info* head = nullptr;
    hid_device_info** tail = &head;
    // Each provider appends its devices after the previous ones, in the order of providers().
    for (auto& p : providers()) {
        p->enumerate(vendor_id, product_id, tail);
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
    // A path with no matching provider fails without calling any provider.
    auto provider = provider_for(path);
    if (!provider) {
        set_global_error(L"No such device");
        return nullptr;
    }
    auto device = provider->open_path(path);
    if (!device) {
        set_global_error(provider->error());
        return nullptr;
    }
    return new hid_device{std::move(device), {}};
}

hid_device* hid_open(unsigned short vendor_id, unsigned short product_id,
                     const wchar_t* serial_number) {
    hid_device_info* list = hid_enumerate(vendor_id, product_id);
    std::string path;
    for (auto* d = list; d != nullptr; d = d->next) {
        // The first match in provider order wins, and with a null serial any serial matches.
        if (d->vendor_id == vendor_id && d->product_id == product_id &&
            (serial_number == nullptr ||
             (d->serial_number && *d->serial_number == serial_number))) {
            path = d->path;
            break;
        }
    }
    hid_free_enumeration(list);
    if (path.empty()) {
        set_global_error(L"No HID devices with requested VID/PID/serial_number");
        return nullptr;
    }
    return hid_open_path(path.c_str());
}

int hid_write(hid_device* dev, const unsigned char* data, size_t length) {
    return dev->device->write(data, length);
}

int hid_send_feature_report(hid_device* dev, const unsigned char* data, size_t length) {
    return dev->device->send_feature_report(data, length);
}

int hid_get_feature_report(hid_device* dev, unsigned char* data, size_t length) {
    return dev->device->get_feature_report(data, length);
}

const wchar_t* hid_error(hid_device* dev) {
    if (dev == nullptr) {
        std::lock_guard g(g_error_mutex);
        if (g_error.empty()) {
            return nullptr;
        }
        t_error_copy = g_error;
        return t_error_copy.c_str();
    }
    // The text is fetched from the provider on every call; an empty text is returned as null.
    dev->error = dev->device->error();
    return dev->error.empty() ? nullptr : dev->error.c_str();
}

void hid_close(hid_device* dev) {
    delete dev;
}

}  // namespace platform::hid
