#pragma once
// The record of one HID device interface as the HID library lists it. The
// USB-C transport fills it from the library's enumeration; strings are UTF-8.

#include <cstdint>
#include <optional>
#include <string>

#include "common/debug.hpp"

namespace tava::device {

struct HidDeviceRecord {
    std::string path;
    uint16_t vendor_id = 0;
    uint16_t product_id = 0;
    std::optional<std::string> serial_number;
    uint16_t release_number = 0;
    std::optional<std::string> manufacturer_string;
    std::optional<std::string> product_string;
    uint16_t usage_page = 0;
    uint16_t usage = 0;
    int32_t interface_number = -1;

    bool operator==(const HidDeviceRecord&) const = default;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("HidDeviceRecord")
            .field("path", path)
            .field("vendor_id", vendor_id)
            .field("product_id", product_id)
            .field("serial_number", serial_number)
            .field("release_number", release_number)
            .field("manufacturer_string", manufacturer_string)
            .field("product_string", product_string)
            .field("usage_page", usage_page)
            .field("usage", usage)
            .field("interface_number", interface_number)
            .finish();
    }
};

}  // namespace tava::device
