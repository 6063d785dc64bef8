#pragma once
// The plan numbers of the device tests and the test screens that the screen
// tests switch a unit between.

#include <cstdint>
#include <optional>
#include <string>

#include "common/debug.hpp"
#include "edid/edid.hpp"
#include "tava/device/types.hpp"

namespace tava::device::test {

/// Which plan a run uses: the plan numbers 0 to 5, which have no other
/// names. The program always runs mode 5, the firmware-update plan.
enum class TestMode : uint8_t { Mode0 = 0, Mode1 = 1, Mode2 = 2, Mode3 = 3, Mode4 = 4, Mode5 = 5 };

/// The mode of a plan number; none above 5.
std::optional<TestMode> test_mode_from_number(uint8_t number);

/// One test screen: the EDID a unit presents while it shows the screen, and
/// the screen's identity and mode.
struct ScreenConfig {
    edid::EDID edid;
    std::string name;
    uint32_t serial = 0;
    uint32_t product_id = 0;
    SimpleScreen screen;

    /// A screen of `width` x `height` pixels on a 400 x 300 mm panel at
    /// 60 Hz. Its EDID is the default EDID 1.4 block with the name as the
    /// monitor name, manufacturer "KVR", the product id as the 16-bit
    /// product code, the serial, week 0 of 2020, and the CVT
    /// reduced-blanking timing of that mode as the preferred timing.
    ScreenConfig(std::string name, uint32_t serial, uint32_t product_id, uint16_t width,
                 uint16_t height);

    bool operator==(const ScreenConfig& other) const {
        return edid.raw_bytes() == other.edid.raw_bytes() && name == other.name &&
               serial == other.serial && product_id == other.product_id && screen == other.screen;
    }
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("ScreenConfig")
            .field("edid", edid)
            .field("screen", screen)
            .field("serial", serial)
            .field("product_id", product_id)
            .field("name", name)
            .finish();
    }
};

}  // namespace tava::device::test
