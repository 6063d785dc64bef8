// The power request held while the window's loop runs: made with the
// program's reason and set for the system and the display; when the object
// ends, cleared for both and closed, in that order.

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>

#include "platform/sim/machine.hpp"
#include "power_request_life.hpp"
#include "tava_test_gui/power_request.hpp"

namespace {

using platform::sim::PowerCall;
using tava_test_gui::PowerRequest;

TEST(PowerRequest, IsMadeSetClearedAndClosedInOrder) {
    platform::sim::ScopedMachine machine;
    std::optional<PowerRequest> request(std::in_place);
    const auto live_requests = machine->power().requests();
    ASSERT_EQ(live_requests.size(), 1u);
    const auto& live = live_requests.begin()->second;
    EXPECT_EQ(live.reason, "The Tava test suite needs the system to stay on to complete testing.");
    EXPECT_EQ(live.set_types, (std::set{platform::kPowerRequestDisplayRequired,
                                        platform::kPowerRequestSystemRequired}));
    ASSERT_EQ(machine->power().calls().size(), 3u);
    platform::HANDLE h = machine->power().calls()[0].request;
    request.reset();
    EXPECT_EQ(machine->power().calls(), tava_test_gui::testing::power_request_life(h));
    EXPECT_TRUE(machine->power().requests().empty());
    EXPECT_EQ(machine->handles().bad_closes("power_request"), 0u);
}

TEST(PowerRequest, ARequestTheSystemRefusedIsNeverClosed) {
    platform::sim::ScopedMachine machine;
    machine->power().set_create_error(platform::kErrorAccessDenied);
    {
        PowerRequest request;
        EXPECT_TRUE(machine->power().requests().empty());
    }
    EXPECT_EQ(machine->handles().bad_closes("handle"), 0u) << "no handle was given out";
    for (const auto& call : machine->power().calls()) {
        EXPECT_NE(call.kind, PowerCall::Kind::Close);
    }
}

}  // namespace
