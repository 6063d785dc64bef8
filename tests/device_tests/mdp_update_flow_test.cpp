// The program's plan (Identity, FirmwareUpdate, Identity) on an mDP unit:
// it is found and announced like every DDC unit, as HDMI, but its own
// identity says mDP, and that decides the file it gets. With an HDMI file
// and an mDP file beside the executable, it must end on the mDP file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_rig.hpp"
#include "tava/device/ddc/test.hpp"
#include "tava/device/managers.hpp"
#include "tava/device/tava_device.hpp"
#include "test_support/expected.hpp"

namespace e2e {
namespace {

using tava::device::DeviceManagers;
using tava::device::TavaDevice;
using tava::device::UnitType;
using tava::device::test::TestMode;
using tava::device::test::TestProgress;

TEST_F(Flow, AnMdpUnitAnnouncedAsHdmiIsUpdatedWithTheMdpFile) {
    const auto dir = machine->folders().executable_path().parent_path() / "resources" / "firmware";
    // The HDMI file is the newer one: only the unit's own kind keeps it out.
    auto hdmi = tava_fwmaker::write_firmware_file(dir, tava_fwmaker::Kind::Hdmi, {2, 0, 0, 1});
    auto mdp = tava_fwmaker::write_firmware_file(dir, tava_fwmaker::Kind::Mdp, {1, 6, 0, 3});
    ASSERT_TRUE(hdmi && mdp);

    emulator::TavaConfig config = hdmi_unit();
    config.kind = emulator::UnitKind::MiniDisplayPort;
    emulator::Tava unit(config);
    unit.plug(machine.get());
    DeviceManagers managers;
    settle_listener();
    auto candidate = managers.available_device();
    ASSERT_TRUE(candidate);
    TavaDevice device =
        test_support::unwrap(TavaDevice::open(*candidate), "opening the offered unit");
    EXPECT_EQ(device.unit_type(), UnitType::Hdmi) << "announced by its transport";
    EXPECT_EQ(device.device_info().unit_type, UnitType::MiniDisplayPort) << "its own kind";

    std::vector<std::string> lines;
    tava::device::ddc::test::run_tests(std::move(*device.as_ddc()), TestMode::Mode5,
                                       [&](TestProgress p) { lines.push_back(progress_line(p)); });

    EXPECT_EQ(lines, (std::vector<std::string>{
                         "start 0 Identity", "final 0 Success: Firmware 1.4.1 (100) 1a2b3c4d",
                         "start 1 Firmware Update", "final 1 Success: Firmware update success",
                         "start 2 Identity", "final 2 Success: Firmware 1.6.0 (3) 0"}));
    EXPECT_EQ(unit.running_image(), emulator::RunningImage::Image2);
    EXPECT_EQ(unit.fw_version(1), (emulator::Version{1, 6, 0, 3, 0}));
    EXPECT_EQ(unit.resets(), 1u);
    EXPECT_TRUE(logs.contains(Level::Info, "tava::device::test",
                              "Selected " + mdp->string() + " fw file to use"));
}

}  // namespace
}  // namespace e2e
