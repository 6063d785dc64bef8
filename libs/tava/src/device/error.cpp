// The errors of the device layer.

#include "tava/device/error.hpp"

#include <cstdlib>
#include <string>

namespace tava::device {

UsbcDeviceError::UsbcDeviceError(Kind kind) : kind_(kind) {
    if (kind == Kind::HidError) {
        std::abort();  // the HID variant is made with hid_error()
    }
}

std::string_view UsbcDeviceError::name() const {
    switch (kind_) {
        case Kind::HidError:
            return "HidError";
        case Kind::InvalidEDID:
            return "InvalidEDID";
        case Kind::ValueOutOfRange:
            return "ValueOutOfRange";
        case Kind::FailedToReadDeviceInfo:
            return "FailedToReadDeviceInfo";
    }
    return "HidError";
}

std::string UsbcDeviceError::message() const {
    switch (kind_) {
        case Kind::HidError:
            return "HID error: " + (hid_ ? hid_->message() : std::string());
        case Kind::InvalidEDID:
            return "EDID provided is invalid";
        case Kind::ValueOutOfRange:
            return "Value is out of range";
        case Kind::FailedToReadDeviceInfo:
            return "Error reading device info";
    }
    return {};
}

void UsbcDeviceError::debug_fmt(common::DebugFormatter& f) const {
    if (hid_) {
        f.debug_tuple(name()).field(*hid_).finish();
    } else {
        f.write(name());
    }
}

TavaDeviceError::TavaDeviceError(Kind kind) : kind_(kind) {
    if (kind == Kind::ProbeError || kind == Kind::PacketError || kind == Kind::UsbcError) {
        std::abort();  // these variants are made with the functions that take their error
    }
}

std::string_view TavaDeviceError::name() const {
    switch (kind_) {
        case Kind::InitError:
            return "InitError";
        case Kind::ProbeError:
            return "ProbeError";
        case Kind::CommunicationError:
            return "CommunicationError";
        case Kind::PacketError:
            return "PacketError";
        case Kind::FirmwareUpdateError:
            return "FirmwareUpdateError";
        case Kind::InvalidEDID:
            return "InvalidEDID";
        case Kind::UsbcError:
            return "UsbcError";
        case Kind::DataNotFound:
            return "DataNotFound";
        case Kind::DataTooLarge:
            return "DataTooLarge";
        case Kind::DataInvalid:
            return "DataInvalid";
        case Kind::LostMonitor:
            return "LostMonitor";
    }
    return "InitError";
}

std::string TavaDeviceError::message() const {
    switch (kind_) {
        case Kind::InitError:
            return "Device initialization error";
        case Kind::ProbeError:
            return "Device probe error: " + (ddc_error() ? ddc_error()->message() : std::string());
        case Kind::CommunicationError:
            return "Communication error";
        case Kind::PacketError:
            return "Packet error reading or parsing data: " +
                   (io_error() ? io_error()->message() : std::string());
        case Kind::FirmwareUpdateError:
            return "Firmware update error";
        case Kind::InvalidEDID:
            return "EDID does not exist or is invalid";
        case Kind::UsbcError:
            return "Tava USB-C error: " + (usbc() ? usbc()->message() : std::string());
        case Kind::DataNotFound:
            return "Storage slot data not found";
        case Kind::DataTooLarge:
            return "Storage slot data is too large";
        case Kind::DataInvalid:
            return "Storage slot data is invalid";
        case Kind::LostMonitor:
            return "Lost monitor reference";
    }
    return {};
}

void TavaDeviceError::debug_fmt(common::DebugFormatter& f) const {
    if (ddc_) {
        f.debug_tuple(name()).field(*ddc_).finish();
    } else if (io_) {
        f.debug_tuple(name()).field(*io_).finish();
    } else if (usbc_) {
        f.debug_tuple(name()).field(*usbc_).finish();
    } else {
        f.write(name());
    }
}

}  // namespace tava::device
