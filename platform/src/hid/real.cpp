/*
 * Forwards each call to hidapi with its device pointer cast back. Enumeration copies hidapi's list
 * into this library's own nodes, with a null path becoming empty and null text becoming no value,
 * and frees hidapi's list before returning.
 */
#include "real.hpp"

#include <hidapi/hidapi.h>

namespace platform::hid::real {

namespace {
// hidapi gives null for text it lacks; that becomes an empty optional instead of an empty string.
std::optional<std::wstring> text(const wchar_t* s) {
    if (s == nullptr) {
        return std::nullopt;
    }
    return std::wstring(s);
}
}  // namespace

int init() {
    return ::hid_init();
}

int exit() {
    return ::hid_exit();
}

void enumerate(unsigned short vendor_id, unsigned short product_id, hid_device_info**& tail) {
    ::hid_device_info* list = ::hid_enumerate(vendor_id, product_id);
    for (auto* d = list; d != nullptr; d = d->next) {
        // Every field is copied, so the new node stays valid after hidapi's list is freed below.
        auto* info = new hid_device_info{d->path ? d->path : "",
                                         d->vendor_id,
                                         d->product_id,
                                         text(d->serial_number),
                                         d->release_number,
                                         text(d->manufacturer_string),
                                         text(d->product_string),
                                         d->usage_page,
                                         d->usage,
                                         d->interface_number,
                                         nullptr};
        *tail = info;
        // The caller's tail moves to the new last node, so later sources append after hidapi's
        // devices.
        tail = &info->next;
    }
    ::hid_free_enumeration(list);
}

void* open_path(const char* path) {
    return ::hid_open_path(path);
}

int write(void* dev, const unsigned char* data, size_t length) {
    return ::hid_write(static_cast<::hid_device*>(dev), data, length);
}

int send_feature_report(void* dev, const unsigned char* data, size_t length) {
    return ::hid_send_feature_report(static_cast<::hid_device*>(dev), data, length);
}

int get_feature_report(void* dev, unsigned char* data, size_t length) {
    return ::hid_get_feature_report(static_cast<::hid_device*>(dev), data, length);
}

// A null result from hidapi becomes an empty string.
std::wstring error(void* dev) {
    const wchar_t* e = ::hid_error(static_cast<::hid_device*>(dev));
    return e ? std::wstring(e) : std::wstring();
}

void close(void* dev) {
    ::hid_close(static_cast<::hid_device*>(dev));
}

}  // namespace platform::hid::real
