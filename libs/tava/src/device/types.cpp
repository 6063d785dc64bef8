// The small value types of the device layer: firmware version, unit and image
// kinds, and the arguments of device operations.

#include "tava/device/types.hpp"

#include <fmt/format.h>

#include <charconv>
#include <string>
#include <system_error>
#include <vector>

namespace tava::device {

namespace {

// A whole field of decimal digits that fits T; anything else is none.
template <class T>
std::optional<T> parse_decimal(std::string_view field) {
    // An empty field, such as the middle one of "1__2", is refused here, before any digit is
    // checked.
    if (field.empty()) {
        return std::nullopt;
    }
    // Only ASCII digits pass, so a sign, a space or a hex prefix ("+3", " 3", "0x3") is refused
    // before from_chars sees it.
    for (char c : field) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    T value{};
    auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    // A value too large for T fails here: for uint8_t, "256" gives result_out_of_range and so
    // none. The end check also refuses a field that was read only in part.
    if (ec != std::errc() || end != field.data() + field.size()) {
        return std::nullopt;
    }
    return value;
}

// The fields of a file name's version part, split at "_".
std::vector<std::string_view> version_fields(std::string_view text) {
    // Splitting "1_2_3" gives "1", "2", "3". Text without "_" gives one field, a trailing "_"
    // gives an empty last field, and empty text gives one empty field.
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (true) {
        size_t pos = text.find('_', start);
        if (pos == std::string_view::npos) {
            fields.push_back(text.substr(start));
            return fields;
        }
        fields.push_back(text.substr(start, pos - start));
        start = pos + 1;
    }
}

}  // namespace

// ---- FirmwareVersion -----------------------------------------------------------

std::optional<FirmwareVersion> FirmwareVersion::from_file_name(std::string_view text) {
    const std::vector<std::string_view> fields = version_fields(text);
    // Fewer than three fields is no version. Fields after the fourth are never read, so
    // "1_2_3_4_x" parses like "1_2_3_4".
    if (fields.size() < 3) {
        return std::nullopt;
    }
    // Each of the first three fields must fit a byte: "1_300_0" gives no version because 300 does
    // not fit.
    auto major = parse_decimal<uint8_t>(fields[0]);
    auto minor = parse_decimal<uint8_t>(fields[1]);
    auto revision = parse_decimal<uint8_t>(fields[2]);
    if (!major || !minor || !revision) {
        return std::nullopt;
    }
    FirmwareVersion v;
    v.major = *major;
    v.minor = *minor;
    v.revision = *revision;
    // A fourth field that is not decimal makes build 0 instead of failing the parse, so
    // "1_2_3_beta" gives 1.2.3 with build 0. file_name_gives_build tells this case apart from a
    // real build number.
    if (fields.size() > 3) {
        v.build = parse_decimal<uint32_t>(fields[3]).value_or(0);
    }
    // A file name carries no hash, so git_sha1 is always 0 for a version parsed here.
    v.git_sha1 = 0;
    return v;
}

bool FirmwareVersion::file_name_gives_build(std::string_view text) {
    const std::vector<std::string_view> fields = version_fields(text);
    // True only when a fourth field exists and parses whole as a uint32_t. "1_2_3_0" gives true,
    // and "1_2_3_x" gives false.
    return fields.size() > 3 && parse_decimal<uint32_t>(fields[3]).has_value();
}

std::string FirmwareVersion::to_string() const {
    // The hash is printed in lowercase hex with no prefix: 1, 2, 3, build 45 and hash 0x1f give
    // "1.2.3 (45) 1f".
    return fmt::format("{}.{}.{} ({}) {:x}", major, minor, revision, build, git_sha1);
}

// ---- UnitType, ActiveImage -----------------------------------------------------

UnitType unit_type_from_byte(uint8_t b) {
    // Every byte outside 1 to 3, including 0, maps to Unknown.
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

// Display text for people, such as "USB-C". name() below gives the enumerator's spelling instead.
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
    // Reached only by a value outside the enumerators, such as one cast from a raw integer.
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

// Here 0 stands for the bootloader, unlike unit_type_from_byte, where 0 is Unknown. Any byte above
// 2 is Invalid.
ActiveImage active_image_from_byte(uint8_t b) {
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
    // The doubled braces print literal "{" and "}"; only the five single-brace fields are filled
    // in.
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
    // As in the other name() functions, a value outside the enumerators falls back to the
    // first-listed name.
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
    // Numbers 0 to 3 are cast straight to the enumerator with that value, while 4 and above give
    // none instead of an enumerator with no name.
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

}  // namespace tava::device
