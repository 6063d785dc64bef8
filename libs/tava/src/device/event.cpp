// The events of the device layer and their debug forms.

#include "tava/device/event.hpp"

#include <charconv>
#include <cmath>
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

std::string_view DeviceEvent::name() const {
    return common::kind_name(variant_);
}

UnitType DeviceEvent::unit_type() const {
    const auto* k = std::get_if<PluggedIn>(&variant_);
    return k ? k->unit_type : UnitType::Unknown;
}

const std::optional<DeviceInfo>& DeviceEvent::device_info() const {
    static const std::optional<DeviceInfo> kNone;
    const auto* k = std::get_if<TavaDeviceReady>(&variant_);
    return k ? k->info : kNone;
}

float DeviceEvent::percent() const {
    const auto* k = std::get_if<FirmwareUpdating>(&variant_);
    return k ? k->percent : 0.0F;
}

const std::string& DeviceEvent::text() const {
    static const std::string kEmpty;
    const auto* k = std::get_if<FirmwareUpdateFailed>(&variant_);
    return k ? k->text : kEmpty;
}

void DeviceEvent::debug_fmt(common::DebugFormatter& f) const {
    std::visit(
        common::Overloaded{
            [&](const PluggedIn& k) { f.debug_tuple(name()).field(k.unit_type).finish(); },
            [&](const TavaDeviceReady& k) { f.debug_tuple(name()).field(k.info).finish(); },
            [&](const FirmwareUpdating& k) {
                f.debug_tuple(name()).field(common::RawName{debug_f32(k.percent)}).finish();
            },
            [&](const FirmwareUpdateFailed& k) { f.debug_tuple(name()).field(k.text).finish(); },
            [&](const auto&) { f.write(name()); },
        },
        variant_);
}

}  // namespace tava::device
