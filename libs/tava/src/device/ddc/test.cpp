// The plans of a DDC unit.

#include "tava/device/ddc/test.hpp"

#include <cstdlib>

#include "device/test/screens.hpp"

namespace tava::device::ddc::test {

using namespace device::test;

namespace {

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

}  // namespace tava::device::ddc::test
