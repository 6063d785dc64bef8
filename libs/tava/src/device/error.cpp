// The errors of the device layer.

#include "tava/device/error.hpp"

#include <string>

namespace tava::device {

// The name comes from the variant alternative currently held, so it always matches the kind that
// message and debug_fmt describe.
std::string_view UsbcDeviceError::name() const {
    return common::kind_name(variant_);
}

std::string UsbcDeviceError::message() const {
    // Only the HID kind appends a wrapped error's message after its prefix; the other three kinds
    // give fixed text.
    return std::visit(
        common::Overloaded{
            [](const HidError& k) { return "HID error: " + k.error.message(); },
            [](const InvalidEDID&) { return std::string("EDID provided is invalid"); },
            [](const ValueOutOfRange&) { return std::string("Value is out of range"); },
            [](const FailedToReadDeviceInfo&) { return std::string("Error reading device info"); },
        },
        variant_);
}

void UsbcDeviceError::debug_fmt(common::DebugFormatter& f) const {
    // Only the HID kind carries an inner error. When hid() gives one, it is printed as a tuple
    // field; otherwise only the kind name is written.
    if (const auto* error = hid()) {
        f.debug_tuple(name()).field(*error).finish();
    } else {
        f.write(name());
    }
}

std::string_view TavaDeviceError::name() const {
    return common::kind_name(variant_);
}

// ProbeError, PacketError and UsbcError append the wrapped error's own message after a fixed
// prefix; every other kind maps to fixed text.
std::string TavaDeviceError::message() const {
    return std::visit(
        common::Overloaded{
            [](const InitError&) { return std::string("Device initialization error"); },
            [](const ProbeError& k) { return "Device probe error: " + k.error.message(); },
            [](const CommunicationError&) { return std::string("Communication error"); },
            [](const PacketError& k) {
                return "Packet error reading or parsing data: " + k.error.message();
            },
            [](const FirmwareUpdateError&) { return std::string("Firmware update error"); },
            [](const InvalidEDID&) { return std::string("EDID does not exist or is invalid"); },
            [](const UsbcError& k) { return "Tava USB-C error: " + k.error.message(); },
            [](const DataNotFound&) { return std::string("Storage slot data not found"); },
            [](const DataTooLarge&) { return std::string("Storage slot data is too large"); },
            [](const DataInvalid&) { return std::string("Storage slot data is invalid"); },
            [](const LostMonitor&) { return std::string("Lost monitor reference"); },
        },
        variant_);
}

void TavaDeviceError::debug_fmt(common::DebugFormatter& f) const {
    // The three kinds that wrap an inner error print it as a tuple field. The generic lambda takes
    // every other alternative, because the exact overloads are preferred over the template for
    // those three.
    std::visit(common::Overloaded{
                   [&](const ProbeError& k) { f.debug_tuple(name()).field(k.error).finish(); },
                   [&](const PacketError& k) { f.debug_tuple(name()).field(k.error).finish(); },
                   [&](const UsbcError& k) { f.debug_tuple(name()).field(k.error).finish(); },
                   [&](const auto&) { f.write(name()); },
               },
               variant_);
}

}  // namespace tava::device
