// The test screens, the plans of both transports in every mode, and the
// labelled plan of an opened unit.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "ddc_device/rig.hpp"
#include "tava/device/ddc/test.hpp"
#include "tava/device/tava_device.hpp"
#include "tava/device/test/plan.hpp"
#include "tava/device/usbc/test.hpp"
#include "usbc/usbc_fixture.hpp"

namespace tava::device::test {
namespace {

// Modes are listed in numeric order, so the loops below can index the expected tables by a mode's
// value.
const std::vector<TestMode> kAllModes = {TestMode::Mode0, TestMode::Mode1, TestMode::Mode2,
                                         TestMode::Mode3, TestMode::Mode4, TestMode::Mode5};

// A plan entry in the Part-style short form: "VerifyScreen(Screen A, 10000)".
std::string short_form(const TestKind& kind) {
    // Kinds with a configuration show only the screen's name, plus the serial where one follows.
    // The full configuration's debug form holds a changing EDID address. For example, a
    // VerifyScreen of Screen A with serial 10000 gives "VerifyScreen(Screen A, 10000)".
    auto with_config = [&](const ScreenConfig& config, std::string extra = {}) {
        return std::string(kind.variant_name()) + "(" + config.name + extra + ")";
    };
    if (auto* v = kind.get_if<TestKind::WriteEdid>()) {
        return with_config(v->config);
    }
    if (auto* v = kind.get_if<TestKind::SetSimpleScreen>()) {
        return with_config(v->config);
    }
    if (auto* v = kind.get_if<TestKind::FlushDisplay>()) {
        return with_config(v->config);
    }
    if (auto* v = kind.get_if<TestKind::VerifyScreen>()) {
        return with_config(v->config, ", " + std::to_string(v->serial));
    }
    if (auto* v = kind.get_if<TestKind::VerifyStableScreen>()) {
        return with_config(v->config, ", " + std::to_string(v->serial));
    }
    // Every other kind already has a short debug form such as "Identity(Any)" or "SoftReset".
    return common::debug_string(kind);
}

std::vector<std::string> short_forms(const std::vector<TestKind>& plan) {
    std::vector<std::string> out;
    for (const auto& k : plan) {
        out.push_back(short_form(k));
    }
    return out;
}

// Every configuration a plan holds is one of the two test screens, whole.
void expect_known_screens(const std::vector<TestKind>& plan) {
    // The screens are rebuilt from the same arguments the plans use. Comparison is of the whole
    // configuration, EDID included, so a config that matches only by name fails.
    const ScreenConfig a("Screen A", 10000, 500, 1024, 768);
    const ScreenConfig b("Screen B", 20000, 1300, 1280, 960);
    for (const auto& kind : plan) {
        // The requires-expression picks out, at compile time, the alternatives that have a config
        // member. Alternatives without one are skipped.
        std::visit(
            [&](const auto& v) {
                if constexpr (requires { v.config; }) {
                    EXPECT_TRUE(v.config == a || v.config == b) << common::debug_string(kind);
                }
            },
            kind.variant());
    }
}

using Plans = std::vector<std::vector<std::string>>;

// Mode 0 is empty, modes 2 and 4 share the screen plan, and mode 5 is the update plan. DDC plans
// verify screens with serial 0, where the USB-C plans use each screen's own serial.
TEST(TestPlan, DdcPlansOfEveryMode) {
    const std::vector<std::string> screen_plan = {
        "Identity(Any)",
        "BirthCertificate",
        "VerifyGenuine",
        "Identity(Any)",
        "SetSimpleScreen(Screen A)",
        "SetDisplay(Reattach)",
        "FlushDisplay(Screen A)",
        "VerifyScreen(Screen A, 0)",
        "SoftReset",
        "SetSimpleScreen(Screen B)",
        "SetDisplay(Reattach)",
        "FlushDisplay(Screen B)",
        "VerifyScreen(Screen B, 0)",
        "SoftReset",
        "DataTest(Unused2)",
    };
    const Plans expected = {
        {},          {"Identity(Any)", "BirthCertificate", "VerifyGenuine", "DataTest(Unused2)"},
        screen_plan, {"Identity(Any)", "BirthCertificate", "VerifyGenuine"},
        screen_plan, {"Identity(Any)", "FirmwareUpdate(Best)", "Identity(Any)"},
    };
    for (auto mode : kAllModes) {
        auto plan = ddc::test::test_plan(mode);
        // The plan is compared in short form, and the mode number is printed on failure to name
        // the case.
        EXPECT_EQ(short_forms(plan), expected[static_cast<size_t>(mode)]) << "mode " << int(mode);
        expect_known_screens(plan);
    }
}

// Mode 4's entry is left empty on purpose. The loop compares mode 4 against mode 2's list.
TEST(TestPlan, UsbcPlansOfEveryMode) {
    const Plans expected = {
        {},
        {
            "Identity(Any)",
            "VerifyGenuine",
            "FirmwareUpdate(Best)",
            "Identity(Any)",
            "NoDisplay",
            "BirthCertificate",
            "WriteEdid(Screen A)",
            "SetDisplay(Enable)",
            "FlushDisplay(Screen A)",
            "VerifyScreen(Screen A, 10000)",
            "WriteEdid(Screen B)",
            "SetDisplay(Reattach)",
            "FlushDisplay(Screen B)",
            "VerifyScreen(Screen B, 20000)",
            "SoftReset",
            "NoDisplay",
            "DataTest(Unused2)",
            "SetLed(Off)",
        },
        {
            "Identity(Any)",
            "VerifyGenuine",
            "FirmwareUpdate(Best)",
            "Identity(Any)",
            "NoDisplay",
            "SetLed(Flash)",
            "WriteEdid(Screen A)",
            "SetDisplay(Enable)",
            "FlushDisplay(Screen A)",
            "VerifyScreen(Screen A, 10000)",
            "WriteEdid(Screen B)",
            "SetDisplay(Reattach)",
            "FlushDisplay(Screen B)",
            "VerifyScreen(Screen B, 20000)",
            "VerifyStableScreen(Screen B, 20000)",
            "SoftReset",
            "NoDisplay",
            "DataTest(Unused2)",
            "SetLed(On)",
        },
        {"Identity(Any)", "DataTest(Unused2)", "SetLed(On)"},
        {},  // mode 4: the plan of mode 2, below
        {"Identity(Any)", "FirmwareUpdate(Best)", "Identity(Any)"},
    };
    for (auto mode : kAllModes) {
        auto plan = usbc::test::test_plan(mode);
        const auto& want =
            mode == TestMode::Mode4 ? expected[2] : expected[static_cast<size_t>(mode)];
        EXPECT_EQ(short_forms(plan), want) << "mode " << int(mode);
        expect_known_screens(plan);
    }
}

// The last check shows that the DDC and USB-C update plans are equal as kinds, not only in short
// form.
TEST(TestPlan, ModesTwoAndFourAreTheSamePlanOnEachTransport) {
    EXPECT_EQ(ddc::test::test_plan(TestMode::Mode2), ddc::test::test_plan(TestMode::Mode4));
    EXPECT_EQ(usbc::test::test_plan(TestMode::Mode2), usbc::test::test_plan(TestMode::Mode4));
    EXPECT_EQ(ddc::test::test_plan(TestMode::Mode5), usbc::test::test_plan(TestMode::Mode5));
}

// Every 8-bit value is tried. Only 0 to 5 give a mode, and that mode's value equals the number.
// ASSERT stops at the first value that breaks this.
TEST(TestMode, OnlyPlanNumbersZeroToFive) {
    for (unsigned n = 0; n < 256; ++n) {
        auto mode = test_mode_from_number(static_cast<uint8_t>(n));
        ASSERT_EQ(mode.has_value(), n <= 5) << n;
        if (mode) {
            EXPECT_EQ(static_cast<unsigned>(*mode), n);
        }
    }
}

// ---- the test screens -----------------------------------------------------------------

TEST(ScreenConfig, EdidReadsBackTheScreensIdentityAndMode) {
    // The third case passes product 0x12345, which reads back as 0x2345: only the low 16 bits are
    // kept.
    struct Case {
        ScreenConfig config;
        uint16_t product;
        uint32_t serial;
        const char* name;
        uint16_t width;
        uint16_t height;
    } cases[] = {
        {ScreenConfig("Screen A", 10000, 500, 1024, 768), 500, 10000, "Screen A", 1024, 768},
        {ScreenConfig("Screen B", 20000, 1300, 1280, 960), 1300, 20000, "Screen B", 1280, 960},
        // The product id is written as 16 bits.
        {ScreenConfig("Wide", 7, 0x12345, 1920, 1080), 0x2345, 7, "Wide", 1920, 1080},
    };
    for (const auto& c : cases) {
        const auto& e = c.config.edid;
        // Apart from product and serial, the vendor information is the same for every
        // configuration.
        EXPECT_EQ(e.vendor_info(), (edid::VendorInfo{"KVR", c.product, c.serial, 0, 2020}));
        EXPECT_EQ(e.name(), std::string(c.name));
        // The first detailed timing is optional, and the ASSERT keeps the checks below from
        // dereferencing an empty one.
        auto timing = e.detailed_timing(0);
        ASSERT_TRUE(timing) << c.name;
        EXPECT_EQ(timing->horz.video, c.width);
        EXPECT_EQ(timing->vert.video, c.height);
        // The physical size is 400 by 300 for every configuration, whatever its pixel mode.
        EXPECT_EQ(timing->horz.img_size, 400);
        EXPECT_EQ(timing->vert.img_size, 300);
        // The refresh rate is derived again from the stored pixel clock, so it is only near 60,
        // within 1.
        EXPECT_NEAR(timing->refresh, 60.0, 1.0);  // as the pixel clock gives it back
        EXPECT_EQ(c.config.screen, (SimpleScreen{400, 300, c.width, c.height, 60}));
        EXPECT_TRUE(edid::EDID::from_bytes(e.raw_bytes())) << "a valid block";
    }
}

// ---- the labelled plan of an opened unit ----------------------------------------------

std::vector<TestLabel> labels(std::initializer_list<TestLabel> list) {
    // Turns a braced list of labels into a vector, so expected plans can be written inline.
    return list;
}

// Labels from tests_for start at 0 and count up by position, unlike a kind's own label, which has
// number 1.
const std::vector<TestLabel> kUpdatePlan =
    labels({{"Identity", "Any", 0}, {"Firmware Update", "Best", 1}, {"Identity", "Any", 2}});

class DdcTestsFor : public tava::testing::UnitTest {
protected:
    TavaDevice open() {
        // The fixture opens the DDC unit through the monitor candidate the rig provides.
        auto opened = ddc::DdcDevice::open(tava::testing::monitor_candidate());
        EXPECT_TRUE(opened);
        return TavaDevice(std::move(*opened));
    }
};

// Mode 2's fifteen labels are numbered 0 to 14 in order. Position 4 is SetSimpleScreen of Screen
// A, shown as "Set Screen", and the last is DataTest.
TEST_F(DdcTestsFor, LabelsTheDdcPlanByPosition) {
    TavaDevice device = open();
    EXPECT_TRUE(tests_for(device, TestMode::Mode0).empty());
    EXPECT_EQ(tests_for(device, TestMode::Mode5), kUpdatePlan);

    auto screen = tests_for(device, TestMode::Mode2);
    ASSERT_EQ(screen.size(), 15u);
    for (size_t i = 0; i < screen.size(); ++i) {
        EXPECT_EQ(screen[i].number, i);
    }
    EXPECT_EQ(screen[4], (TestLabel{"Set Screen", "Screen A", 4}));
    EXPECT_EQ(screen[14], (TestLabel{"Factory Data", "", 14}));
    EXPECT_EQ(tests_for(device, TestMode::Mode4), screen);
}

// The USB-C fixture supplies open(), whose result the test wraps in a TavaDevice.
class UsbcTestsFor : public usbc::testing::UsbcTest {};

TEST_F(UsbcTestsFor, LabelsTheUsbcPlanByPosition) {
    TavaDevice device(open());
    EXPECT_TRUE(tests_for(device, TestMode::Mode0).empty());
    EXPECT_EQ(tests_for(device, TestMode::Mode5), kUpdatePlan);

    auto screen = tests_for(device, TestMode::Mode2);
    // The USB-C screen plan has 19 entries. Its LED steps sit at positions 5 and 18, and mode 1
    // places the birth certificate at 5.
    ASSERT_EQ(screen.size(), 19u);
    EXPECT_EQ(screen[5], (TestLabel{"Set LED Mode", "Mode: Flash", 5}));
    EXPECT_EQ(screen[18], (TestLabel{"Set LED Mode", "Mode: On", 18}));
    EXPECT_EQ(tests_for(device, TestMode::Mode1)[5], (TestLabel{"Birth Certificate", "", 5}));
    EXPECT_EQ(
        tests_for(device, TestMode::Mode3),
        labels({{"Identity", "Any", 0}, {"Factory Data", "", 1}, {"Set LED Mode", "Mode: On", 2}}));
}

}  // namespace
}  // namespace tava::device::test
