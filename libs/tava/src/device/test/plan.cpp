// Test screens, test modes and the labelled plan of an opened unit.

#include "tava/device/test/plan.hpp"

#include <utility>

#include "tava/device/ddc/test.hpp"
#include "tava/device/usbc/test.hpp"

namespace tava::device::test {

namespace {
constexpr uint16_t kPanelWidthMm = 400;
constexpr uint16_t kPanelHeightMm = 300;
constexpr uint16_t kRefreshHz = 60;
constexpr uint16_t kEdidYear = 2020;
}  // namespace

// Starts from the default EDID and then overwrites its name, vendor block and preferred timing
// with this config.
ScreenConfig::ScreenConfig(std::string name_, uint32_t serial_, uint32_t product_id_,
                           uint16_t width, uint16_t height)
    : edid(edid::EDID::new_default()),
      name(std::move(name_)),
      serial(serial_),
      product_id(product_id_),
      screen{kPanelWidthMm, kPanelHeightMm, width, height, kRefreshHz} {
    edid.set_name(name);
    edid.set_vendor_info(
        edid::VendorInfo{"KVR", static_cast<uint16_t>(product_id), serial, 0, kEdidYear});
    edid.set_preferred_timing(width, height, kPanelWidthMm, kPanelHeightMm, kRefreshHz);
}

std::optional<TestMode> test_mode_from_number(uint8_t number) {
    // Only 0 to 5 map to a mode; the cast assumes the enumerators have exactly those values.
    if (number > 5) {
        return std::nullopt;
    }
    return static_cast<TestMode>(number);
}

std::vector<TestLabel> tests_for(const TavaDevice& device, TestMode mode) {
    // Any device that is not DDC gets the USB-C plan.
    std::vector<TestKind> plan = device.kind() == TavaDevice::Kind::Ddc
                                     ? ddc::test::test_plan(mode)
                                     : usbc::test::test_plan(mode);
    std::vector<TestLabel> labels;
    labels.reserve(plan.size());
    for (size_t i = 0; i < plan.size(); ++i) {
        // Labels are numbered from 0 by plan position; the uint8_t cast wraps for plans longer
        // than 256 tests.
        labels.push_back(plan[i].label().with_number(static_cast<uint8_t>(i)));
    }
    return labels;
}

}  // namespace tava::device::test
