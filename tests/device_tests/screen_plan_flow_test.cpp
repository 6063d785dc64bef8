// The screen plans from an opened unit to their last callback, on the
// emulated units in virtual time, with the validation service's stand-in on
// loopback: every test of DDC modes 2 and 4 and USB-C modes 1 to 4 passes,
// and the unit ends each plan in the state its last tests left it in.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "e2e_rig.hpp"
#include "emulator/usbc.hpp"
#include "tava/device/ddc/test.hpp"
#include "tava/device/usbc/test.hpp"
#include "tava_standin/loopback.hpp"
#include "test_support/expected.hpp"

namespace e2e {
namespace {

using tava::device::DeviceCandidate;
using tava::device::ProgressCallback;
using tava::device::test::TestMode;
using tava::device::test::TestProgress;
using test_support::unwrap;

/// "0 Identity: Success Firmware 1.4.1 (100) 0" for each final record.
std::vector<std::string> finals(const std::vector<TestProgress>& records) {
    std::vector<std::string> out;
    for (const auto& p : records) {
        if (const auto* r = p.is_final ? p.state.result() : nullptr) {
            out.push_back(fmt::format("{} {}: {} {}", p.label.number, p.label.name,
                                      r->result.name(), r->result_details));
        }
    }
    return out;
}

class ScreenPlan : public Flow {
protected:
    ScreenPlan() { platform::sim::typical_network(*machine); }

    /// Every final record is a success; gives the plan's length.
    void expect_all_passed(size_t tests) {
        EXPECT_EQ(records.size(), 2 * tests);
        for (const auto& line : finals(records)) {
            EXPECT_NE(line.find(": Success"), std::string::npos) << line;
        }
    }

    tava_standin::LoopbackServices services;
    std::vector<TestProgress> records;
};

TEST_F(ScreenPlan, DdcModesTwoAndFourShowBothScreensAndPass) {
    for (TestMode mode : {TestMode::Mode2, TestMode::Mode4}) {
        SCOPED_TRACE(static_cast<int>(mode));
        records.clear();
        emulator::Tava unit(hdmi_unit());
        unit.set_slot_record(3, {7, 0xFF, 'r', 'c', '-', '7', 0xFF});  // the receipt
        unit.plug();
        const auto start = clock->now();
        auto device = unwrap(tava::device::ddc::DdcDevice::open(
                                 DeviceCandidate::Monitor{ProgressCallback(), kSerial, kSerial}),
                             "open the DDC unit");
        tava::device::ddc::test::run_tests(
            std::move(device), mode, [&](TestProgress p) { records.push_back(std::move(p)); });
        expect_all_passed(15);
        // Screen B stays presented after the last reset; every reset and
        // display switch re-attached the monitor.
        ASSERT_TRUE(unit.presentation().screen.has_value());
        EXPECT_EQ(unit.presentation().screen->width_px, 1280);
        EXPECT_EQ(unit.presentation().serial, kSerial) << "serial 0 is never written";
        EXPECT_EQ(unit.resets(), 4u);
        EXPECT_GE(clock->now() - start, 6s) << "two display switches of 3 s each";
        EXPECT_EQ(machine->displays().set_config_calls().size(), 2u)
            << "one display reset per screen";
        machine->displays().clear_set_config_calls();
        unit.unplug();
    }
    EXPECT_EQ(services->received().size(), 2u) << "one genuineness check per plan";
}

/// The maker's USB-C file of a newer version in the program's firmware folder.
void put_usbc_firmware(const platform::sim::Machine& machine) {
    const auto dir = machine.folders().executable_path().parent_path() / "resources" / "firmware";
    ASSERT_TRUE(tava_fwmaker::write_firmware_file(dir, tava_fwmaker::Kind::Usbc, {1, 5, 0, 200}));
}

TEST_F(ScreenPlan, UsbcModesOneToFourRunToTheirEnd) {
    put_usbc_firmware(*machine);
    struct Case {
        TestMode mode;
        size_t tests;
        emulator::UsbcLed led;
    };
    for (const Case c : {Case{TestMode::Mode1, 18, emulator::UsbcLed::Off},
                         Case{TestMode::Mode2, 19, emulator::UsbcLed::On},
                         Case{TestMode::Mode4, 19, emulator::UsbcLed::On},
                         Case{TestMode::Mode3, 3, emulator::UsbcLed::On}}) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        records.clear();
        emulator::UsbcTava unit;
        std::vector<uint8_t> receipt = {4, 0xFF, 'r', 'c', '-', '7', 0xFF};
        receipt.resize(64, 0x00);
        unit.set_slot_record(3, receipt);
        unit.plug();
        auto list = tava::device::usbc::enumerate_usbc_devices();
        ASSERT_EQ(list.size(), 1u);
        auto device =
            unwrap(tava::device::usbc::UsbcDevice::open(*list[0].as_hid()), "open the USB-C unit");
        tava::device::usbc::test::run_tests(
            std::move(device), c.mode, [&](TestProgress p) { records.push_back(std::move(p)); });
        expect_all_passed(c.tests);
        EXPECT_EQ(unit.led(), c.led);
        if (c.mode != TestMode::Mode3) {
            EXPECT_EQ(unit.running_image(), emulator::RunningImage::Image2) << "updated";
            EXPECT_EQ(unit.edid(),
                      tava::device::test::ScreenConfig("Screen B", 20000, 1300, 1280, 960)
                          .edid.raw_bytes());
            EXPECT_FALSE(unit.monitor().has_value()) << "the last reset switched the display off";
        }
        unit.unplug();
    }
    EXPECT_EQ(services->received().size(), 3u) << "modes 1, 2 and 4 check genuineness";
}

}  // namespace
}  // namespace e2e
