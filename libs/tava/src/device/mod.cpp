/*
 * Implements the value types of the device layer: parsing and printing firmware versions, mapping
 * wire bytes to unit types, active images and factory slots, and the display and debug names of
 * each enum. It also holds the kind-tagged error and event types. The kinds that carry a payload
 * must be built by their payload-taking functions, because the bare-Kind constructors abort when
 * given one. Progress callbacks fall back to logging the percent, and a DeviceCandidate routes its
 * callback to whichever of its HID or monitor parts is set.
 */
#include "tava/device/mod.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>

#include "quorv_logger/log.hpp"

namespace tava::device {

namespace {

constexpr std::string_view kLogTarget = "tava::device";

// A whole field of decimal digits that fits T; anything else is none.
template <class T>
std::optional<T> parse_decimal(std::string_view field) {
    if (field.empty()) {
        return std::nullopt;
    }
    // The digit loop rejects signs, spaces and any other non-digit before from_chars runs.
    for (char c : field) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    T value{};
    auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    // An overflow, such as "256" for uint8_t, makes from_chars report result_out_of_range, which
    // also gives none.
    if (ec != std::errc() || end != field.data() + field.size()) {
        return std::nullopt;
    }
    return value;
}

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
    // Zero, and magnitudes from 1e-4 up to just under 1e16, print in fixed form; all others print
    // in scientific form.
    if (a != 0.0F && (a >= 1e16F || a < 1e-4F)) {
        auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
        std::string s(buf, res.ptr);
        auto e = s.find('e');
        if (e == std::string::npos) {
            return s;
        }
        // The exponent is parsed again to drop the plus sign and padding zeros that to_chars
        // writes: "1e-05" becomes "1e-5" and "1.5e+16" becomes "1.5e16".
        return s.substr(0, e) + "e" + std::to_string(std::stoi(s.substr(e + 1)));
    }
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    std::string s(buf, res.ptr);
    // A whole value such as 100 comes out of to_chars as "100", so ".0" is added; zero gives "0.0"
    // and negative zero "-0.0".
    if (s.find('.') == std::string::npos) {
        s += ".0";
    }
    return s;
}

}  // namespace

// ---- FirmwareVersion -----------------------------------------------------------

std::optional<FirmwareVersion> FirmwareVersion::from_file_name(std::string_view text) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    // Splitting on every '_' keeps empty fields, so "1__2" yields three fields with an empty
    // middle one, which then fails the digit check.
    while (true) {
        size_t pos = text.find('_', start);
        if (pos == std::string_view::npos) {
            fields.push_back(text.substr(start));
            break;
        }
        fields.push_back(text.substr(start, pos - start));
        start = pos + 1;
    }
    // At least major, minor and revision are needed. For example, "1_2_3_45" gives 1.2.3 build 45,
    // and fields after the fourth are ignored.
    if (fields.size() < 3) {
        return std::nullopt;
    }
    auto major = parse_decimal<uint8_t>(fields[0]);
    auto minor = parse_decimal<uint8_t>(fields[1]);
    auto revision = parse_decimal<uint8_t>(fields[2]);
    // A field holding any non-digit, such as "3.bin", or a value over 255 makes the whole name
    // invalid.
    if (!major || !minor || !revision) {
        return std::nullopt;
    }
    FirmwareVersion v;
    v.major = *major;
    v.minor = *minor;
    v.revision = *revision;
    if (fields.size() > 3) {
        // A fourth field that is not a decimal u32 does not reject the name; build becomes 0. With
        // only three fields, build is not assigned here.
        v.build = parse_decimal<uint32_t>(fields[3]).value_or(0);
    }
    v.git_sha1 = 0;
    return v;
}

std::string FirmwareVersion::to_string() const {
    // Prints, for example, "1.2.3 (45) 1a2b", with git_sha1 in lowercase hex and no prefix.
    return fmt::format("{}.{}.{} ({}) {:x}", major, minor, revision, build, git_sha1);
}

// ---- UnitType, ActiveImage -----------------------------------------------------

UnitType unit_type_from_byte(uint8_t b) {
    // Byte 0 and every byte above 3 map to Unknown.
    switch (b) {
        case 1:
            return UnitType::Usbc;
        case 2:
            return UnitType::MiniDisplayPort;
        case 3:
            return UnitType::Hdmi;
        default:
            return UnitType::Unknown;
    }
}

// to_string gives the display text, while name below gives the enumerator's own spelling. The
// return after each switch covers values outside the listed enumerators.
std::string_view to_string(UnitType t) {
    switch (t) {
        case UnitType::Unknown:
            return "Unknown";
        case UnitType::Usbc:
            return "USB-C";
        case UnitType::MiniDisplayPort:
            return "mDP";
        case UnitType::Hdmi:
            return "HDMI";
    }
    return "Unknown";
}

std::string_view name(UnitType t) {
    switch (t) {
        case UnitType::Unknown:
            return "Unknown";
        case UnitType::Usbc:
            return "Usbc";
        case UnitType::MiniDisplayPort:
            return "MiniDisplayPort";
        case UnitType::Hdmi:
            return "Hdmi";
    }
    return "Unknown";
}

ActiveImage active_image_from_byte(uint8_t b) {
    // Every byte other than 0, 1 and 2 maps to Invalid.
    switch (b) {
        case 0:
            return ActiveImage::Bootloader;
        case 1:
            return ActiveImage::Image1;
        case 2:
            return ActiveImage::Image2;
        default:
            return ActiveImage::Invalid;
    }
}

std::string_view to_string(ActiveImage image) {
    switch (image) {
        case ActiveImage::Invalid:
            return "Invalid";
        case ActiveImage::Bootloader:
            return "Bootloader";
        case ActiveImage::Image1:
            return "Image 1";
        case ActiveImage::Image2:
            return "Image 2";
    }
    return "Invalid";
}

std::string_view name(ActiveImage image) {
    switch (image) {
        case ActiveImage::Invalid:
            return "Invalid";
        case ActiveImage::Bootloader:
            return "Bootloader";
        case ActiveImage::Image1:
            return "Image1";
        case ActiveImage::Image2:
            return "Image2";
    }
    return "Invalid";
}

// ---- SimpleScreen, DisplayMode, LedMode, FactorySlot ---------------------------

std::string SimpleScreen::to_string() const {
    // The doubled braces make fmt emit literal braces around the fields.
    return fmt::format("SimpleScreen {{ res: {}px x {}px size: {}mm x {}mm refresh: {}Hz }}",
                       width_px, height_px, width_mm, height_mm, refresh_hz);
}

std::string_view name(DisplayMode mode) {
    switch (mode) {
        case DisplayMode::Disable:
            return "Disable";
        case DisplayMode::Enable:
            return "Enable";
        case DisplayMode::Reattach:
            return "Reattach";
    }
    return "Disable";
}

std::string_view name(LedMode mode) {
    switch (mode) {
        case LedMode::On:
            return "On";
        case LedMode::Flash:
            return "Flash";
        case LedMode::Off:
            return "Off";
    }
    return "On";
}

std::optional<FactorySlot> factory_slot_from_number(uint8_t number) {
    // Numbers 0 to 3 are cast straight to the enum, so each maps to the FactorySlot with that
    // underlying value; 4 and above give none.
    if (number > 3) {
        return std::nullopt;
    }
    return static_cast<FactorySlot>(number);
}

std::string_view name(FactorySlot slot) {
    switch (slot) {
        case FactorySlot::Birth:
            return "Birth";
        case FactorySlot::FactoryTestStatus:
            return "FactoryTestStatus";
        case FactorySlot::Unused2:
            return "Unused2";
        case FactorySlot::Receipt:
            return "Receipt";
    }
    return "Birth";
}

// ---- errors --------------------------------------------------------------------

UsbcDeviceError::UsbcDeviceError(Kind kind) : kind_(kind) {
    // Built from the bare kind, a HidError would have an empty hid_, so the constructor aborts.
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
            // If hid_ is empty, the message ends right after the prefix.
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
    // The debug form depends on whether hid_ holds an error, not on kind_.
    if (hid_) {
        f.debug_tuple(name()).field(*hid_).finish();
    } else {
        f.write(name());
    }
}

TavaDeviceError::TavaDeviceError(Kind kind) : kind_(kind) {
    // Each of these three kinds wraps an inner error. The constructor aborts for them so they are
    // only ever built together with that error.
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
            // Each wrapping kind appends its inner message through its accessor, or nothing if the
            // accessor gives null.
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
    // The first of ddc_, io_ and usbc_ that holds an error is printed as the tuple field; if none
    // does, only the kind name is written.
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

// ---- ProgressCallback ----------------------------------------------------------

void log_progress(float percent) {
    // Logs the percent with one decimal place, for example 42.0%.
    LOG_INFO("Firmware update progress: {:.1f}%", percent);
}

ProgressCallback::ProgressCallback() : body_(std::make_shared<const Function>(log_progress)) {}

// An empty function is replaced by log_progress, so body_ always points to something callable.
ProgressCallback::ProgressCallback(Function body)
    : body_(std::make_shared<const Function>(body ? std::move(body) : Function(log_progress))) {}

// ---- DeviceCandidate -----------------------------------------------------------

const ProgressCallback& DeviceCandidate::progress() const {
    // hid_ is used when it is set and monitor_ otherwise, so at least one of them must be
    // non-null.
    return hid_ ? hid_->progress : monitor_->progress;
}

// Writes the callback into the same part that progress() reads from.
void DeviceCandidate::set_progress(ProgressCallback progress) {
    (hid_ ? hid_->progress : monitor_->progress) = std::move(progress);
}

// ---- DeviceEvent ---------------------------------------------------------------

DeviceEvent::DeviceEvent(Kind kind) : kind_(kind) {
    // This constructor would leave a payload kind without its payload, so it aborts for those
    // kinds.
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
    // Only the four payload kinds print a field; every other kind writes just its name.
    switch (kind_) {
        case Kind::PluggedIn:
            f.debug_tuple(name()).field(unit_type_).finish();
            return;
        case Kind::TavaDeviceReady:
            f.debug_tuple(name()).field(device_info_).finish();
            return;
        case Kind::FirmwareUpdating:
            // The local debug_f32 formats the percent, so 12.5 shows as 12.5 and 100 as 100.0.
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
