#pragma once
// The providers behind the hid_* calls. The front (hid.hpp) merges what
// every provider lists into one device list and sends each open to the
// provider whose path prefix matches the path best; the device layer never
// sees which provider answers. A backend of the seam defines `providers()`:
// the simulated machine offers its HID bus and hidapi, a Windows build
// offers hidapi alone.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hid.hpp"

namespace platform::hid {

/// One device opened by a provider; closed when destroyed. The report
/// calls follow hidapi's conventions (hid.hpp).
class ProviderDevice {
public:
    virtual ~ProviderDevice() = default;
    virtual int write(const unsigned char* data, size_t length) = 0;
    virtual int send_feature_report(const unsigned char* data, size_t length) = 0;
    virtual int get_feature_report(unsigned char* data, size_t length) = 0;
    /// The text of the last failure on this device; empty when there is none.
    virtual std::wstring error() = 0;
};

class Provider {
public:
    virtual ~Provider() = default;
    /// The start of every path this provider lists ("" for a provider that
    /// takes any path).
    virtual std::string_view path_prefix() const = 0;
    /// 0 on success, -1 on failure (then `error()` says why).
    virtual int init() = 0;
    virtual int exit() = 0;
    /// Appends the matching devices to the list ending at `*tail` and
    /// leaves `tail` at the new end; vendor or product 0 matches any.
    virtual void enumerate(unsigned short vendor_id, unsigned short product_id,
                           hid_device_info**& tail) = 0;
    /// Opens the device at `path`; null on failure (then `error()` says why).
    virtual std::unique_ptr<ProviderDevice> open_path(const char* path) = 0;
    /// The text of the last failure of init, enumerate or open_path.
    virtual std::wstring error() = 0;
};

/// The providers in listing order. Defined by the backend that the program
/// links; asked on every hid_* call, so a backend may change them at run time.
std::vector<std::shared_ptr<Provider>> providers();

/// Enumeration lists made by hid_enumerate and not yet freed.
size_t live_enumerations();

}  // namespace platform::hid
