/*
 * Holds the MCCS name table for standard VCP codes and builds a monitor's feature database from
 * its parsed capabilities. kNames is kept sorted by code and below the manufacturer range, which a
 * static_assert checks at compile time. feature_name depends on that order for its binary search.
 * FeatureDatabase::from_capabilities pairs every code from the capability string with its name,
 * when feature_name finds one, and with the listed values. get and features then serve lookups
 * without touching the monitor again.
 */
#include "ddc/mccs.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "ddc/caps.hpp"

namespace ddc {

namespace {

// One entry of kNames. name views a string literal, so returning it from feature_name does not
// dangle.
struct NamedCode {
    uint8_t code;
    std::string_view name;
};

// The VCP codes the VESA MCCS standard defines, by their standard names.
constexpr std::array kNames = std::to_array<NamedCode>({
    {0x01, "Degauss"},
    {0x02, "New Control Value"},
    {0x03, "Soft Controls"},
    {0x04, "Restore Factory Defaults"},
    {0x05, "Restore Factory Luminance/Contrast Defaults"},
    {0x06, "Restore Factory Geometry Defaults"},
    {0x08, "Restore Factory Color Defaults"},
    {0x0A, "Restore Factory TV Defaults"},
    {0x0B, "User Color Temperature Increment"},
    {0x0C, "User Color Temperature"},
    {0x0E, "Clock"},
    {0x10, "Luminance"},
    {0x11, "Flesh Tone Enhancement"},
    {0x12, "Contrast"},
    {0x13, "Backlight Control"},
    {0x14, "Select Color Preset"},
    {0x16, "Video Gain: Red"},
    {0x17, "User Color Vision Compensation"},
    {0x18, "Video Gain: Green"},
    {0x1A, "Video Gain: Blue"},
    {0x1C, "Focus"},
    {0x1E, "Auto Setup"},
    {0x1F, "Auto Color Setup"},
    {0x20, "Horizontal Position"},
    {0x22, "Horizontal Size"},
    {0x24, "Horizontal Pincushion"},
    {0x26, "Horizontal Pincushion Balance"},
    {0x28, "Horizontal Convergence R/B"},
    {0x29, "Horizontal Convergence M/G"},
    {0x2A, "Horizontal Linearity"},
    {0x2C, "Horizontal Linearity Balance"},
    {0x2E, "Gray Scale Expansion"},
    {0x30, "Vertical Position"},
    {0x32, "Vertical Size"},
    {0x34, "Vertical Pincushion"},
    {0x36, "Vertical Pincushion Balance"},
    {0x38, "Vertical Convergence R/B"},
    {0x39, "Vertical Convergence M/G"},
    {0x3A, "Vertical Linearity"},
    {0x3C, "Vertical Linearity Balance"},
    {0x3E, "Clock Phase"},
    {0x40, "Horizontal Parallelogram"},
    {0x41, "Vertical Parallelogram"},
    {0x42, "Horizontal Keystone"},
    {0x43, "Vertical Keystone"},
    {0x44, "Rotation"},
    {0x46, "Top Corner Flare"},
    {0x48, "Top Corner Hook"},
    {0x4A, "Bottom Corner Flare"},
    {0x4C, "Bottom Corner Hook"},
    {0x52, "Active Control"},
    {0x54, "Performance Preservation"},
    {0x56, "Horizontal Moire"},
    {0x58, "Vertical Moire"},
    {0x59, "6 Axis Saturation: Red"},
    {0x5A, "6 Axis Saturation: Yellow"},
    {0x5B, "6 Axis Saturation: Green"},
    {0x5C, "6 Axis Saturation: Cyan"},
    {0x5D, "6 Axis Saturation: Blue"},
    {0x5E, "6 Axis Saturation: Magenta"},
    {0x60, "Input Select"},
    {0x62, "Audio Speaker Volume"},
    {0x63, "Speaker Select"},
    {0x64, "Audio Microphone Volume"},
    {0x66, "Ambient Light Sensor"},
    {0x6B, "Backlight Level: White"},
    {0x6C, "Video Black Level: Red"},
    {0x6D, "Backlight Level: Red"},
    {0x6E, "Video Black Level: Green"},
    {0x6F, "Backlight Level: Green"},
    {0x70, "Video Black Level: Blue"},
    {0x71, "Backlight Level: Blue"},
    {0x72, "Gamma"},
    {0x73, "LUT Size"},
    {0x74, "Single Point LUT Operation"},
    {0x75, "Block LUT Operation"},
    {0x76, "Remote Procedure Call"},
    {0x78, "Display Identification Operation"},
    {0x7A, "Adjust Focal Plane"},
    {0x7C, "Adjust Zoom"},
    {0x7E, "Trapezoid"},
    {0x80, "Keystone"},
    {0x82, "Horizontal Mirror"},
    {0x84, "Vertical Mirror"},
    {0x86, "Display Scaling"},
    {0x87, "Sharpness"},
    {0x88, "Velocity Scan Modulation"},
    {0x8A, "Color Saturation"},
    {0x8B, "TV Channel Up/Down"},
    {0x8C, "TV Sharpness"},
    {0x8D, "Audio Mute/Screen Blank"},
    {0x8E, "TV Contrast"},
    {0x8F, "Audio Treble"},
    {0x90, "Hue"},
    {0x91, "Audio Bass"},
    {0x92, "TV Black Level/Luminance"},
    {0x93, "Audio Balance L/R"},
    {0x94, "Audio Processor Mode"},
    {0x95, "Window Position (TL_X)"},
    {0x96, "Window Position (TL_Y)"},
    {0x97, "Window Position (BR_X)"},
    {0x98, "Window Position (BR_Y)"},
    {0x99, "Window Control On/Off"},
    {0x9A, "Window Background"},
    {0x9B, "6 Axis Hue: Red"},
    {0x9C, "6 Axis Hue: Yellow"},
    {0x9D, "6 Axis Hue: Green"},
    {0x9E, "6 Axis Hue: Cyan"},
    {0x9F, "6 Axis Hue: Blue"},
    {0xA0, "6 Axis Hue: Magenta"},
    {0xA2, "Auto Setup On/Off"},
    {0xA4, "Window Mask Control"},
    {0xA5, "Change the Selected Window"},
    {0xAA, "Screen Orientation"},
    {0xAC, "Horizontal Frequency"},
    {0xAE, "Vertical Frequency"},
    {0xB0, "Settings"},
    {0xB2, "Flat Panel Sub-Pixel Layout"},
    {0xB4, "Source Timing Mode"},
    {0xB6, "Display Technology Type"},
    {0xB7, "Monitor Status"},
    {0xB8, "Packet Count"},
    {0xB9, "Monitor X Origin"},
    {0xBA, "Monitor Y Origin"},
    {0xBB, "Header Error Count"},
    {0xBC, "Body CRC Error Count"},
    {0xBD, "Client ID"},
    {0xBE, "Link Control"},
    {0xC0, "Display Usage Time"},
    {0xC2, "Display Descriptor Length"},
    {0xC3, "Transmit Display Descriptor"},
    {0xC4, "Enable Display of Display Descriptor"},
    {0xC6, "Application Enable Key"},
    {0xC8, "Display Controller Type"},
    {0xC9, "Display Firmware Level"},
    {0xCA, "OSD/Button Control"},
    {0xCC, "OSD Language"},
    {0xCD, "Status Indicators"},
    {0xCE, "Auxiliary Display Size"},
    {0xCF, "Auxiliary Display Data"},
    {0xD0, "Output Select"},
    {0xD2, "Asset Tag"},
    {0xD4, "Stereo Video Mode"},
    {0xD6, "Power Mode"},
    {0xD7, "Auxiliary Power Output"},
    {0xDA, "Scan Mode"},
    {0xDB, "Image Mode"},
    {0xDC, "Display Mode"},
    {0xDE, "Scratch Pad"},
    {0xDF, "VCP Version"},
});

// Lets a std::map go into a debug_struct field as a list of key/value entries.
template <class M>
struct DebugMap {
    const M& map;
    void debug_fmt(common::DebugFormatter& f) const { f.debug_map().entries(map).finish(); }
};

// Checks at compile time that every code is below kFirstManufacturerCode and strictly greater than
// the one before. Strictness rules out duplicates, which feature_name's lower_bound search could
// not tell apart. An entry added out of order stops the build.
constexpr bool sorted_below_manufacturer_range() {
    for (size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i].code >= kFirstManufacturerCode ||
            (i > 0 && kNames[i - 1].code >= kNames[i].code)) {
            return false;
        }
    }
    return true;
}
static_assert(sorted_below_manufacturer_range());

}  // namespace

std::string MccsVersion::to_string() const {
    return fmt::format("{}.{}", major, minor);
}

// Binary search for the first entry whose code is not less than code. For 0x07 that lands on 0x08,
// whose code differs, so the result is none. For 0x10 it finds "Luminance". Codes from 0xE0 up
// always give none.
std::optional<std::string_view> feature_name(uint8_t code) {
    auto it = std::lower_bound(kNames.begin(), kNames.end(), code,
                               [](const NamedCode& n, uint8_t c) { return n.code < c; });
    if (it == kNames.end() || it->code != code) {
        return std::nullopt;
    }
    return it->name;
}

// Every code the capabilities list becomes an entry, including ones with no name. The values are
// copied, so the database does not depend on caps living on.
FeatureDatabase FeatureDatabase::from_capabilities(const Capabilities& caps) {
    FeatureDatabase db;
    for (const auto& [code, values] : caps.vcp_features()) {
        FeatureDescriptor d;
        if (auto name = feature_name(code)) {
            d.name = std::string(*name);
        }
        d.values = values;
        db.features_.emplace(code, std::move(d));
    }
    return db;
}

// The pointer points into features_ and stays valid while this database is neither destroyed nor
// assigned over.
const FeatureDescriptor* FeatureDatabase::get(uint8_t code) const {
    auto it = features_.find(code);
    return it == features_.end() ? nullptr : &it->second;
}

void FeatureDatabase::debug_fmt(common::DebugFormatter& f) const {
    f.debug_struct("FeatureDatabase")
        .field("features", DebugMap<decltype(features_)>{features_})
        .finish();
}

}  // namespace ddc
