/*
 * Adapts hidapi's C calls to the provider interface behind the hid_* front. Enumeration copies
 * each hidapi record into a newly allocated hid_device_info linked at the caller's tail, then
 * frees hidapi's own list. Opening wraps the hidapi handle in a Device, which closes it when
 * destroyed. All callers share one provider instance.
 */
#include "platform/hidapi/provider.hpp"

#include <hidapi.h>

#include <optional>
#include <string>

namespace platform::hidapi {

namespace {

// A null string becomes nullopt, so an absent field stays distinct from an empty one.
std::optional<std::wstring> text(const wchar_t* s) {
    if (s == nullptr) {
        return std::nullopt;
    }
    return std::wstring(s);
}

// hid_error may give null when there is no failure; that becomes an empty string, as the error()
// calls promise. A null `dev` asks for the last open or enumeration failure.
std::wstring error_text(::hid_device* dev) {
    const wchar_t* e = ::hid_error(dev);
    return e ? std::wstring(e) : std::wstring();
}

class Device final : public hid::ProviderDevice {
public:
    explicit Device(::hid_device* dev) : dev_(dev) {}
    // The handle is closed exactly here; copying is deleted so two Devices never close the same
    // handle.
    ~Device() override { ::hid_close(dev_); }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    int write(const unsigned char* data, size_t length) override {
        return ::hid_write(dev_, data, length);
    }
    int send_feature_report(const unsigned char* data, size_t length) override {
        return ::hid_send_feature_report(dev_, data, length);
    }
    int get_feature_report(unsigned char* data, size_t length) override {
        return ::hid_get_feature_report(dev_, data, length);
    }
    std::wstring error() override { return error_text(dev_); }

private:
    ::hid_device* dev_;
};

class Hidapi final : public hid::Provider {
public:
    std::string_view path_prefix() const override { return ""; }
    int init() override { return ::hid_init(); }
    int exit() override { return ::hid_exit(); }

    void enumerate(unsigned short vendor_id, unsigned short product_id,
                   hid::hid_device_info**& tail) override {
        ::hid_device_info* list = ::hid_enumerate(vendor_id, product_id);
        for (auto* d = list; d != nullptr; d = d->next) {
            // A null path becomes "", since a std::string built from null is undefined. Every
            // field is copied, so hidapi's list can be freed right after the loop.
            auto* info = new hid::hid_device_info{d->path ? d->path : "",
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
            // Moving `tail` onto the new record's `next` keeps later appends, including another
            // provider's, in order. Example: with `tail` at the head pointer, two devices A and B
            // give head→A→B and leave `tail` at `&B->next`.
            tail = &info->next;
        }
        ::hid_free_enumeration(list);
    }

    std::unique_ptr<hid::ProviderDevice> open_path(const char* path) override {
        ::hid_device* dev = ::hid_open_path(path);
        if (dev == nullptr) {
            return nullptr;
        }
        return std::make_unique<Device>(dev);
    }

    std::wstring error() override { return error_text(nullptr); }
};

}  // namespace

std::shared_ptr<hid::Provider> provider() {
    // Never destroyed: a thread still running at exit may list devices.
    static const auto* instance = new std::shared_ptr<hid::Provider>(std::make_shared<Hidapi>());
    return *instance;
}

}  // namespace platform::hidapi
