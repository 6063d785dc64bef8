// The events of the device layer and their debug forms.

#include "tava/device/event.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace tava::device {

namespace {

// The shortest text that reads back as the same f32: "12.5", "100.0",
// "1e-5", "NaN", "inf".
std::string debug_f32(float v) {
    if (std::isnan(v)) {
        return "NaN";
    }
    if (std::isinf(v)) {
        return v < 0 ? "-inf" : "inf";
    }
    char buf[64];
    const float a = std::fabs(v);
    if (a != 0.0F && (a >= 1e16F || a < 1e-4F)) {
        auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
        std::string s(buf, res.ptr);
        auto e = s.find('e');
        if (e == std::string::npos) {
            return s;
        }
        return s.substr(0, e) + "e" + std::to_string(std::stoi(s.substr(e + 1)));
    }
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    std::string s(buf, res.ptr);
    if (s.find('.') == std::string::npos) {
        s += ".0";
    }
    return s;
}

}  // namespace

DeviceEvent::DeviceEvent(Kind kind) : kind_(kind) {
    if (kind == Kind::PluggedIn || kind == Kind::TavaDeviceReady ||
        kind == Kind::FirmwareUpdating || kind == Kind::FirmwareUpdateFailed) {
        std::abort();  // these variants are made with the functions that take their payload
    }
}

std::string_view DeviceEvent::name() const {
    switch (kind_) {
        case Kind::PluggedIn:
            return "PluggedIn";
        case Kind::Unplugged:
            return "Unplugged";
        case Kind::TavaDeviceReady:
            return "TavaDeviceReady";
        case Kind::TavaDeviceOpenFailed:
            return "TavaDeviceOpenFailed";
        case Kind::TavaMonitorEnabled:
            return "TavaMonitorEnabled";
        case Kind::TavaMonitorConfigured:
            return "TavaMonitorConfigured";
        case Kind::TavaMonitorFound:
            return "TavaMonitorFound";
        case Kind::TavaDisabledRetina:
            return "TavaDisabledRetina";
        case Kind::ManagerStopped:
            return "ManagerStopped";
        case Kind::InvalidCommand:
            return "InvalidCommand";
        case Kind::FirmwareUpdating:
            return "FirmwareUpdating";
        case Kind::FirmwareUpdateComplete:
            return "FirmwareUpdateComplete";
        case Kind::FirmwareUpdateFailed:
            return "FirmwareUpdateFailed";
    }
    return "PluggedIn";
}

void DeviceEvent::debug_fmt(common::DebugFormatter& f) const {
    switch (kind_) {
        case Kind::PluggedIn:
            f.debug_tuple(name()).field(unit_type_).finish();
            return;
        case Kind::TavaDeviceReady:
            f.debug_tuple(name()).field(device_info_).finish();
            return;
        case Kind::FirmwareUpdating:
            f.debug_tuple(name()).field(common::RawName{debug_f32(percent_)}).finish();
            return;
        case Kind::FirmwareUpdateFailed:
            f.debug_tuple(name()).field(text_).finish();
            return;
        default:
            f.write(name());
            return;
    }
}

}  // namespace tava::device
