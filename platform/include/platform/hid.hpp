#pragma once
// The USB HID seam, shaped like hidapi's C interface (the calls the device
// layer makes, with hidapi's return-count conventions). Two providers stand
// behind one device list: hidapi itself (real devices) and the simulated
// machine's HID bus (emulated devices). Paths tell them apart; the device
// layer sees one library.
//
// Conventions kept from hidapi:
// - hid_init returns 0 on success, -1 on failure.
// - hid_enumerate returns a linked list to be freed with hid_free_enumeration,
//   or null when nothing matches; vendor or product 0 matches any.
// - hid_write and hid_send_feature_report return the bytes written (the report
//   id byte included), -1 on error.
// - hid_get_feature_report takes the report id in data[0] and returns the
//   bytes read including that id byte (as hidapi does on Linux), -1 on error.
// - hid_error(nullptr) describes the last failure of an open or enumeration,
//   hid_error(dev) the last failure on that device; null when there is none.

#include <cstddef>
#include <optional>
#include <string>

namespace platform::hid {

struct hid_device;

struct hid_device_info {
    std::string path;
    unsigned short vendor_id = 0;
    unsigned short product_id = 0;
    std::optional<std::wstring> serial_number;
    unsigned short release_number = 0;
    std::optional<std::wstring> manufacturer_string;
    std::optional<std::wstring> product_string;
    unsigned short usage_page = 0;
    unsigned short usage = 0;
    int interface_number = -1;
    hid_device_info* next = nullptr;
};

int hid_init();
int hid_exit();
hid_device_info* hid_enumerate(unsigned short vendor_id, unsigned short product_id);
void hid_free_enumeration(hid_device_info* devs);
hid_device* hid_open(unsigned short vendor_id, unsigned short product_id,
                     const wchar_t* serial_number);
hid_device* hid_open_path(const char* path);
int hid_write(hid_device* dev, const unsigned char* data, size_t length);
int hid_send_feature_report(hid_device* dev, const unsigned char* data, size_t length);
int hid_get_feature_report(hid_device* dev, unsigned char* data, size_t length);
const wchar_t* hid_error(hid_device* dev);
void hid_close(hid_device* dev);

}  // namespace platform::hid
