// The plans of a DDC unit, its tests and its runner.

#include "tava/device/ddc/test.hpp"

#include <cstdlib>

#include "device/test/bodies.hpp"
#include "device/test/screens.hpp"

namespace tava::device::ddc::test {

using namespace device::test;

namespace {

/// The DDC device operations that the shared test bodies call.
struct DdcOps {
    using Device = DdcDevice;
    static constexpr std::string_view kTarget = "tava::device::ddc::test";

    static constexpr bool kHidUnit = false;
    /// Without optimisation, allowing changes, waiting for the display event.
    static constexpr uint32_t kFlushFlags = 0x10101;

    [[nodiscard]] static std::expected<void, TavaDeviceError> present_screen(
        Device& device, const SimpleScreen& screen, uint32_t serial, uint32_t product_id) {
        return device.set_simple_screen(screen, serial, product_id);
    }
    /// Writes the file; a unit that took it runs the version the file
    /// itself holds, whatever its name gives.
    [[nodiscard]] static std::expected<ExpectedVersion, TavaDeviceError> write_firmware(
        Device& device, const FirmwareFile& file) {
        auto written = device.firmware_update(file.path);
        if (!written) {
            return std::unexpected(std::move(written.error()));
        }
        return ExpectedVersion::of_image(*written, IdentityForm::Ddc);
    }
    /// The unit is looked for by the serial its own monitor presents.
    static uint32_t screen_serial(const Device& device, uint32_t /*plan_serial*/) {
        return device.monitor().vendor_info().serial;
    }
    static bodies::UnitMonitor unit_monitor(const Device& device) {
        return bodies::UnitMonitor{nullptr, &device.monitor()};
    }
};

std::vector<TestKind> screen_plan() {
    std::vector<TestKind> plan;
    plan.emplace_back(TestKind::Identity{IdentityCheck::Any});
    plan.emplace_back(TestKind::BirthCertificate{});
    plan.emplace_back(TestKind::VerifyGenuine{});
    plan.emplace_back(TestKind::Identity{IdentityCheck::Any});
    // The DDC screen tests find the unit's own monitor by the serial of its
    // EDID, not by the serial given here.
    for (auto make : {screen_a, screen_b}) {
        plan.emplace_back(TestKind::SetSimpleScreen{make()});
        plan.emplace_back(TestKind::SetDisplay{DisplayMode::Reattach});
        plan.emplace_back(TestKind::FlushDisplay{make()});
        plan.emplace_back(TestKind::VerifyScreen{make(), 0});
        plan.emplace_back(TestKind::SoftReset{});
    }
    plan.emplace_back(TestKind::DataTest{FactorySlot::Unused2});
    return plan;
}

}  // namespace

std::vector<TestKind> test_plan(TestMode mode) {
    switch (mode) {
        case TestMode::Mode0:
            return {};
        case TestMode::Mode1:
            return {TestKind::Identity{IdentityCheck::Any}, TestKind::BirthCertificate{},
                    TestKind::VerifyGenuine{}, TestKind::DataTest{FactorySlot::Unused2}};
        case TestMode::Mode2:
        case TestMode::Mode4:
            return screen_plan();
        case TestMode::Mode3:
            return {TestKind::Identity{IdentityCheck::Any}, TestKind::BirthCertificate{},
                    TestKind::VerifyGenuine{}};
        case TestMode::Mode5:
            return {TestKind::Identity{IdentityCheck::Any},
                    TestKind::FirmwareUpdate{FirmwareChoice::Best},
                    TestKind::Identity{IdentityCheck::Any}};
    }
    std::abort();  // not a test mode
}

[[nodiscard]] std::expected<std::pair<DdcDevice, TestResult>, TestError> run_test(
    DdcDevice device, const TestKind& kind) {
    return bodies::run_test<DdcOps>(std::move(device), kind);
}

void run_tests(DdcDevice device, TestMode mode, const TestProgressCallback& callback) {
    run_plan_on(std::move(device), test_plan(mode), &run_test, callback, DdcOps::kTarget);
}

}  // namespace tava::device::ddc::test
