#pragma once
// Small value types of the device layer: the firmware version, the unit and
// image kinds, and the arguments of device operations (screen mode, display
// mode, LED mode, factory slot).

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/debug.hpp"

namespace tava::device {

// ---- FirmwareVersion ---------------------------------------------------------

struct FirmwareVersion {
    uint8_t major = 0;
    uint8_t minor = 0;
    uint8_t revision = 0;
    uint32_t build = 0;
    uint32_t git_sha1 = 0;

    /// The version part of a firmware file name, "major_minor_revision[_build]":
    /// fields split at "_"; the first three must be decimal 8-bit numbers, a
    /// missing or unreadable build reads 0, further fields are ignored;
    /// `git_sha1` is 0.
    static std::optional<FirmwareVersion> from_file_name(std::string_view text);
    /// Whether such a version part gives a build: its fourth field reads as
    /// one (where it is missing or does not read, `from_file_name` reads 0).
    static bool file_name_gives_build(std::string_view text);

    /// "1.2.3 (45) ab": the git hash in lower-case hexadecimal, no prefix.
    std::string to_string() const;

    bool operator==(const FirmwareVersion&) const = default;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("FirmwareVersion")
            .field("major", major)
            .field("minor", minor)
            .field("revision", revision)
            .field("build", build)
            .field("git_sha1", git_sha1)
            .finish();
    }
};

// ---- UnitType ------------------------------------------------------------------

enum class UnitType : uint8_t {
    Unknown = 0,
    Usbc = 1,
    MiniDisplayPort = 2,
    Hdmi = 3,
};

/// The unit byte of a DDC unit: 1 `Usbc`, 2 `MiniDisplayPort`, 3 `Hdmi`,
/// anything else `Unknown`.
UnitType unit_type_from_byte(uint8_t b);
/// "Unknown", "USB-C", "mDP", "HDMI".
std::string_view to_string(UnitType t);
/// The variant name ("MiniDisplayPort").
std::string_view name(UnitType t);
inline void debug_fmt(common::DebugFormatter& f, UnitType t) {
    f.write(name(t));
}

// ---- ActiveImage -------------------------------------------------------------

enum class ActiveImage : uint8_t {
    Invalid = 0,
    Bootloader = 1,
    Image1 = 2,
    Image2 = 3,
};

/// The image byte the unit reports: 0 `Bootloader`, 1 `Image1`, 2 `Image2`,
/// anything else `Invalid`.
ActiveImage active_image_from_byte(uint8_t b);
/// "Invalid", "Bootloader", "Image 1", "Image 2".
std::string_view to_string(ActiveImage image);
std::string_view name(ActiveImage image);
inline void debug_fmt(common::DebugFormatter& f, ActiveImage image) {
    f.write(name(image));
}

// ---- SimpleScreen ------------------------------------------------------------

/// A screen mode for the unit to present.
struct SimpleScreen {
    uint16_t width_mm = 0;
    uint16_t height_mm = 0;
    uint16_t width_px = 0;
    uint16_t height_px = 0;
    uint16_t refresh_hz = 0;

    /// "SimpleScreen { res: 1920px x 1080px size: 600mm x 340mm refresh: 60Hz }".
    std::string to_string() const;

    bool operator==(const SimpleScreen&) const = default;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("SimpleScreen")
            .field("width_mm", width_mm)
            .field("height_mm", height_mm)
            .field("width_px", width_px)
            .field("height_px", height_px)
            .field("refresh_hz", refresh_hz)
            .finish();
    }
};

// ---- DisplayMode, LedMode, FactorySlot ---------------------------------------

enum class DisplayMode : uint8_t {
    Disable = 0,
    Enable = 1,
    Reattach = 2,
};
std::string_view name(DisplayMode mode);
inline void debug_fmt(common::DebugFormatter& f, DisplayMode mode) {
    f.write(name(mode));
}

enum class LedMode : uint8_t {
    On = 0,
    Flash = 1,
    Off = 2,
};
std::string_view name(LedMode mode);
inline void debug_fmt(common::DebugFormatter& f, LedMode mode) {
    f.write(name(mode));
}

/// A factory storage slot; the value is the slot number sent to the unit.
enum class FactorySlot : uint8_t {
    Birth = 0,
    FactoryTestStatus = 1,
    Unused2 = 2,
    Receipt = 3,
};
/// The slot of a slot number, none above 3.
std::optional<FactorySlot> factory_slot_from_number(uint8_t number);
std::string_view name(FactorySlot slot);
inline void debug_fmt(common::DebugFormatter& f, FactorySlot slot) {
    f.write(name(slot));
}

}  // namespace tava::device

// Display texts for log lines: fmt::format("{}", version).
template <>
struct fmt::formatter<tava::device::FirmwareVersion> : fmt::formatter<std::string_view> {
    auto format(const tava::device::FirmwareVersion& v, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(v.to_string(), ctx);
    }
};
template <>
struct fmt::formatter<tava::device::UnitType> : fmt::formatter<std::string_view> {
    auto format(tava::device::UnitType t, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(tava::device::to_string(t), ctx);
    }
};
template <>
struct fmt::formatter<tava::device::ActiveImage> : fmt::formatter<std::string_view> {
    auto format(tava::device::ActiveImage image, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(tava::device::to_string(image), ctx);
    }
};
template <>
struct fmt::formatter<tava::device::SimpleScreen> : fmt::formatter<std::string_view> {
    auto format(const tava::device::SimpleScreen& s, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(s.to_string(), ctx);
    }
};
