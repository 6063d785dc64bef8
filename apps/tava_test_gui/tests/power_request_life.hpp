#pragma once
// What the program's power request asks of the system over its whole life,
// for the tests of the request itself and of the window that holds it.

#include <optional>
#include <vector>

#include "platform/power.hpp"
#include "platform/sim/power_requests.hpp"

namespace tava_test_gui::testing {

/// The calls on request `h`, in order: made, the system and then the display
/// required, both cleared in the same order, closed; each one succeeding.
inline std::vector<platform::sim::PowerCall> power_request_life(platform::HANDLE h) {
    using platform::sim::PowerCall;
    return {
        {PowerCall::Kind::Create, h, std::nullopt, true},
        {PowerCall::Kind::Set, h, platform::kPowerRequestSystemRequired, true},
        {PowerCall::Kind::Set, h, platform::kPowerRequestDisplayRequired, true},
        {PowerCall::Kind::Clear, h, platform::kPowerRequestSystemRequired, true},
        {PowerCall::Kind::Clear, h, platform::kPowerRequestDisplayRequired, true},
        {PowerCall::Kind::Close, h, std::nullopt, true},
    };
}

}  // namespace tava_test_gui::testing
