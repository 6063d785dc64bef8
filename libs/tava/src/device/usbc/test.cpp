// The plans of a USB-C unit, its tests and its runner.

#include "tava/device/usbc/test.hpp"

#include <cstdlib>

#include "device/test/bodies.hpp"
#include "device/test/screens.hpp"

namespace tava::device::usbc::test {

using namespace device::test;

namespace {

/// The USB-C device operations that the shared test bodies call.
struct UsbcOps {
    using Device = UsbcDevice;
    static constexpr std::string_view kTarget = "tava::device::usbc::test";

    static constexpr bool kHidUnit = true;
    /// Without optimisation, waiting for the display event.
    static constexpr uint32_t kFlushFlags = 0x10001;

    [[nodiscard]] static std::expected<void, TavaDeviceError> present_screen(
        Device& device, const SimpleScreen& screen, uint32_t serial, uint32_t product_id) {
        return device.write_edid(screen, serial, static_cast<uint16_t>(product_id));
    }
    /// Writes the file; a raw flash image holds no version that the program
    /// reads, so a unit that took it runs the version the file's name gives.
    [[nodiscard]] static std::expected<ExpectedVersion, TavaDeviceError> write_firmware(
        Device& device, const FirmwareFile& file) {
        if (auto written = device.firmware_update(file.path); !written) {
            return std::unexpected(std::move(written.error()));
        }
        return ExpectedVersion::of_file_name(file, device.device_info().unit_type);
    }
    static uint32_t screen_serial(const Device& /*device*/, uint32_t plan_serial) {
        return plan_serial;
    }
    /// The first Tava monitor that shows up within 2 s.
    static bodies::UnitMonitor unit_monitor(const Device& /*device*/) {
        auto found = find_tava_monitor(std::nullopt, bodies::kUnitMonitorSearch);
        if (!found) {
            return {};
        }
        const quorv_monitor::Monitor* monitor = found->get();
        return bodies::UnitMonitor{std::move(*found), monitor};
    }
};

// Modes 1, 2 and 4 share one plan; mode 1 reads the birth certificate where
// the others flash the LED, leaves out the stable-screen check and ends with
// the LED off instead of on. The screen tests look for the serial of the
// EDID that WriteEdid wrote.
std::vector<TestKind> screen_plan(bool mode1) {
    std::vector<TestKind> plan;
    plan.emplace_back(TestKind::Identity{IdentityCheck::Any});
    plan.emplace_back(TestKind::VerifyGenuine{});
    plan.emplace_back(TestKind::FirmwareUpdate{FirmwareChoice::Best});
    plan.emplace_back(TestKind::Identity{IdentityCheck::Any});
    plan.emplace_back(TestKind::NoDisplay{});
    if (mode1) {
        plan.emplace_back(TestKind::BirthCertificate{});
    } else {
        plan.emplace_back(TestKind::SetLed{LedMode::Flash});
    }
    plan.emplace_back(TestKind::WriteEdid{screen_a()});
    plan.emplace_back(TestKind::SetDisplay{DisplayMode::Enable});
    plan.emplace_back(TestKind::FlushDisplay{screen_a()});
    plan.emplace_back(TestKind::VerifyScreen{screen_a(), screen_a().serial});
    plan.emplace_back(TestKind::WriteEdid{screen_b()});
    plan.emplace_back(TestKind::SetDisplay{DisplayMode::Reattach});
    plan.emplace_back(TestKind::FlushDisplay{screen_b()});
    plan.emplace_back(TestKind::VerifyScreen{screen_b(), screen_b().serial});
    if (!mode1) {
        plan.emplace_back(TestKind::VerifyStableScreen{screen_b(), screen_b().serial});
    }
    plan.emplace_back(TestKind::SoftReset{});
    plan.emplace_back(TestKind::NoDisplay{});
    plan.emplace_back(TestKind::DataTest{FactorySlot::Unused2});
    plan.emplace_back(TestKind::SetLed{mode1 ? LedMode::Off : LedMode::On});
    return plan;
}

}  // namespace

std::vector<TestKind> test_plan(TestMode mode) {
    switch (mode) {
        case TestMode::Mode0:
            return {};
        case TestMode::Mode1:
            return screen_plan(true);
        case TestMode::Mode2:
        case TestMode::Mode4:
            return screen_plan(false);
        case TestMode::Mode3:
            return {TestKind::Identity{IdentityCheck::Any},
                    TestKind::DataTest{FactorySlot::Unused2}, TestKind::SetLed{LedMode::On}};
        case TestMode::Mode5:
            return {TestKind::Identity{IdentityCheck::Any},
                    TestKind::FirmwareUpdate{FirmwareChoice::Best},
                    TestKind::Identity{IdentityCheck::Any}};
    }
    std::abort();  // not a test mode
}

[[nodiscard]] std::expected<std::pair<UsbcDevice, TestResult>, TestError> run_test(
    UsbcDevice device, const TestKind& kind) {
    return bodies::run_test<UsbcOps>(std::move(device), kind);
}

void run_tests(UsbcDevice device, TestMode mode, const TestProgressCallback& callback) {
    run_plan_on(std::move(device), test_plan(mode), &run_test, callback, UsbcOps::kTarget);
}

}  // namespace tava::device::usbc::test
