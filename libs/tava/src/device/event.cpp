// The events of the device layer and their debug forms.

#include "tava/device/event.hpp"

#include <string>

namespace tava::device {

std::string_view DeviceEvent::name() const {
    return common::kind_name(variant_);
}

// Only PluggedIn carries a unit type; every other event reports Unknown.
UnitType DeviceEvent::unit_type() const {
    const auto* k = std::get_if<PluggedIn>(&variant_);
    return k ? k->unit_type : UnitType::Unknown;
}

const std::optional<DeviceInfo>& DeviceEvent::device_info() const {
    // The fallback is a function-local static, so a reference can still be returned for events
    // that are not TavaDeviceReady. A reference into a TavaDeviceReady event lives only as long as
    // that event.
    static const std::optional<DeviceInfo> kNone;
    const auto* k = std::get_if<TavaDeviceReady>(&variant_);
    return k ? k->info : kNone;
}

float DeviceEvent::percent() const {
    const auto* k = std::get_if<FirmwareUpdating>(&variant_);
    // Events other than FirmwareUpdating report 0.
    return k ? k->percent : 0.0F;
}

const std::string& DeviceEvent::text() const {
    // As in device_info, every event other than FirmwareUpdateFailed yields a reference to one
    // shared empty string.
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
                // The percent is passed through common::debug_f32 and wrapped in RawName rather
                // than given to the formatter as a float.
                f.debug_tuple(name()).field(common::RawName{common::debug_f32(k.percent)}).finish();
            },
            [&](const FirmwareUpdateFailed& k) { f.debug_tuple(name()).field(k.text).finish(); },
            [&](const auto&) { f.write(name()); },
        },
        variant_);
}

}  // namespace tava::device
