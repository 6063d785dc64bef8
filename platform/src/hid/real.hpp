#pragma once
// hidapi itself, behind the seam: real USB HID devices.

#include <string>

#include "platform/hid.hpp"

namespace platform::hid::real {

int init();
int exit();
/// Appends hidapi's matching devices to the list ending at `*tail`.
void enumerate(unsigned short vendor_id, unsigned short product_id, hid_device_info**& tail);
void* open_path(const char* path);
int write(void* dev, const unsigned char* data, size_t length);
int send_feature_report(void* dev, const unsigned char* data, size_t length);
int get_feature_report(void* dev, unsigned char* data, size_t length);
/// hidapi's text for the last failure on `dev` (null: of the library), or empty.
std::wstring error(void* dev);
void close(void* dev);

}  // namespace platform::hid::real
