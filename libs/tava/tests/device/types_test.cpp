// Firmware versions, unit and image kinds and the small argument types of
// device operations: byte mappings, display and debug texts.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/debug.hpp"
#include "tava/device/mod.hpp"

namespace tava::device {
namespace {

// The display text is "major.minor.revision (build)" followed by git_sha1 in lowercase hex with no
// padding. So 171 shows as "ab" and 0x0ABCDEF0 as "abcdef0", while the debug text keeps git_sha1
// in decimal.
TEST(DeviceFirmwareVersion, DisplayAndDebugTexts) {
    struct Case {
        FirmwareVersion v;
        std::string display;
    };
    const Case cases[] = {
        {{1, 2, 3, 45, 171}, "1.2.3 (45) ab"},
        {{2, 3, 4, 10, 1}, "2.3.4 (10) 1"},
        {{1, 2, 7, 107, 0}, "1.2.7 (107) 0"},
        {{0, 0, 0, 0, 0x0ABCDEF0}, "0.0.0 (0) abcdef0"},
        {{255, 255, 255, 4294967295U, 0xFFFFFFFF}, "255.255.255 (4294967295) ffffffff"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.v.to_string(), c.display);
        // The fmt formatter gives the same text as to_string.
        EXPECT_EQ(fmt::format("{}", c.v), c.display);
    }
    EXPECT_EQ(common::debug_string(FirmwareVersion{1, 2, 3, 45, 171}),
              "FirmwareVersion { major: 1, minor: 2, revision: 3, build: 45, git_sha1: 171 }");
}

// A file name is underscore-separated. The first three fields must be decimal numbers from 0 to
// 255. A fourth field is read as a 32-bit build only when it parses, and otherwise the build is 0.
// Any fields after the fourth are ignored.
TEST(DeviceFirmwareVersion, FromFileName) {
    struct Case {
        const char* text;
        std::optional<FirmwareVersion> expected;
        bool gives_build = false;  // a build that reads, not the 0 of none
    };
    const Case cases[] = {
        {"1_4_2_107", FirmwareVersion{1, 4, 2, 107, 0}, true},
        {"1_4_2", FirmwareVersion{1, 4, 2, 0, 0}},
        {"1_4_2_x", FirmwareVersion{1, 4, 2, 0, 0}},
        {"1_4_2_", FirmwareVersion{1, 4, 2, 0, 0}},
        {"1_4_2_4294967296", FirmwareVersion{1, 4, 2, 0, 0}},  // build above 32 bits
        {"1_4_2_4294967295", FirmwareVersion{1, 4, 2, 4294967295U, 0}, true},
        {"1_4_2_107_extra_fields", FirmwareVersion{1, 4, 2, 107, 0}, true},
        {"0_0_0_0", FirmwareVersion{0, 0, 0, 0, 0}, true},
        {"255_255_255_1", FirmwareVersion{255, 255, 255, 1, 0}, true},
        {"01_04_02_0107", FirmwareVersion{1, 4, 2, 107, 0}, true},
        {"1_4", std::nullopt},
        {"256_0_0", std::nullopt},
        {"0_256_0", std::nullopt},
        {"0_0_256", std::nullopt},
        {"", std::nullopt},
        {"1", std::nullopt},
        {"1__2_3", std::nullopt},
        {"a_1_2", std::nullopt},
        {"-1_2_3", std::nullopt},
        {" 1_2_3", std::nullopt},
        {"1.4.2", std::nullopt},
        {"1_4_2x_7", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FirmwareVersion::from_file_name(c.text), c.expected) << c.text;
        // file_name_gives_build is checked only for names that parse. It separates a build of 0
        // that was read from the 0 used when no build was read.
        if (c.expected) {
            EXPECT_EQ(FirmwareVersion::file_name_gives_build(c.text), c.gives_build) << c.text;
        }
    }
}

// Bytes 0 to 3 map to their unit types, and every other byte maps to Unknown. The display text
// ("USB-C") differs from the debug name ("Usbc").
TEST(DeviceUnitType, FromByteAndTexts) {
    struct Case {
        uint8_t byte;
        UnitType type;
        const char* display;
        const char* debug;
    };
    const Case cases[] = {
        {0, UnitType::Unknown, "Unknown", "Unknown"},
        {1, UnitType::Usbc, "USB-C", "Usbc"},
        {2, UnitType::MiniDisplayPort, "mDP", "MiniDisplayPort"},
        {3, UnitType::Hdmi, "HDMI", "Hdmi"},
        {4, UnitType::Unknown, "Unknown", "Unknown"},
        {0x80, UnitType::Unknown, "Unknown", "Unknown"},
        {0xFF, UnitType::Unknown, "Unknown", "Unknown"},
    };
    for (const auto& c : cases) {
        const UnitType t = unit_type_from_byte(c.byte);
        EXPECT_EQ(t, c.type) << int(c.byte);
        EXPECT_EQ(to_string(t), c.display);
        EXPECT_EQ(fmt::format("{}", t), c.display);
        EXPECT_EQ(common::debug_string(t), c.debug);
    }
}

// Bytes 0 to 2 map to the three images, and every other byte maps to Invalid, in both display and
// debug texts.
TEST(DeviceActiveImage, FromByteAndTexts) {
    struct Case {
        uint8_t byte;
        ActiveImage image;
        const char* display;
        const char* debug;
    };
    const Case cases[] = {
        {0, ActiveImage::Bootloader, "Bootloader", "Bootloader"},
        {1, ActiveImage::Image1, "Image 1", "Image1"},
        {2, ActiveImage::Image2, "Image 2", "Image2"},
        {3, ActiveImage::Invalid, "Invalid", "Invalid"},
        {0x7F, ActiveImage::Invalid, "Invalid", "Invalid"},
        {0xFF, ActiveImage::Invalid, "Invalid", "Invalid"},
    };
    for (const auto& c : cases) {
        const ActiveImage image = active_image_from_byte(c.byte);
        EXPECT_EQ(image, c.image) << int(c.byte);
        EXPECT_EQ(to_string(image), c.display);
        EXPECT_EQ(fmt::format("{}", image), c.display);
        EXPECT_EQ(common::debug_string(image), c.debug);
    }
    // The values the enumeration itself carries.
    EXPECT_EQ(static_cast<uint8_t>(ActiveImage::Invalid), 0);
    EXPECT_EQ(static_cast<uint8_t>(ActiveImage::Image2), 3);
}

TEST(DeviceSimpleScreen, DisplayText) {
    // The fields go size in millimetres, then resolution in pixels, then refresh. The text puts
    // the resolution first.
    const SimpleScreen s{600, 340, 1920, 1080, 60};
    EXPECT_EQ(s.to_string(),
              "SimpleScreen { res: 1920px x 1080px size: 600mm x 340mm refresh: 60Hz }");
    EXPECT_EQ(fmt::format("{}", s), s.to_string());
}

// Pins the underlying value and the debug name of each enumerator in three small enumerations.
TEST(DeviceSmallEnums, ValuesAndDebugNames) {
    struct Case {
        uint8_t value;
        uint8_t expected;
        std::string debug;
        std::string name;
    };
    const Case cases[] = {
        {uint8_t(DisplayMode::Disable), 0, common::debug_string(DisplayMode::Disable), "Disable"},
        {uint8_t(DisplayMode::Enable), 1, common::debug_string(DisplayMode::Enable), "Enable"},
        {uint8_t(DisplayMode::Reattach), 2, common::debug_string(DisplayMode::Reattach),
         "Reattach"},
        {uint8_t(LedMode::On), 0, common::debug_string(LedMode::On), "On"},
        {uint8_t(LedMode::Flash), 1, common::debug_string(LedMode::Flash), "Flash"},
        {uint8_t(LedMode::Off), 2, common::debug_string(LedMode::Off), "Off"},
        {uint8_t(FactorySlot::Birth), 0, common::debug_string(FactorySlot::Birth), "Birth"},
        {uint8_t(FactorySlot::FactoryTestStatus), 1,
         common::debug_string(FactorySlot::FactoryTestStatus), "FactoryTestStatus"},
        {uint8_t(FactorySlot::Unused2), 2, common::debug_string(FactorySlot::Unused2), "Unused2"},
        {uint8_t(FactorySlot::Receipt), 3, common::debug_string(FactorySlot::Receipt), "Receipt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value, c.expected) << c.name;
        EXPECT_EQ(c.debug, c.name);
    }
}

// Slot numbers 0 to 3 give the slot with the same value, and any larger number gives nullopt.
TEST(DeviceSmallEnums, FactorySlotFromNumber) {
    for (uint8_t n = 0; n <= 3; ++n) {
        ASSERT_TRUE(factory_slot_from_number(n).has_value());
        EXPECT_EQ(static_cast<uint8_t>(*factory_slot_from_number(n)), n);
    }
    EXPECT_EQ(factory_slot_from_number(4), std::nullopt);
    EXPECT_EQ(factory_slot_from_number(0xFF), std::nullopt);
}

}  // namespace
}  // namespace tava::device
