#pragma once
// What the listener tests share: virtual time, a fresh machine, and steps
// that let the listener's message loop deliver everything due.

#include <gtest/gtest.h>

#include <chrono>

#include "common/clock.hpp"
#include "platform/sim/desktop.hpp"
#include "platform/sim/machine.hpp"
#include "platform/window.hpp"

namespace quorv_monitor::testing {

using Ms = std::chrono::milliseconds;

class ListenerRig : public ::testing::Test {
protected:
    /// Moves virtual time by `total` in 50 ms steps, letting the message
    /// loop deliver everything due after each step.
    void run_for(Ms total) {
        for (Ms t{0}; t < total; t += Ms{50}) {
            clock_->advance(Ms{50});
            ASSERT_TRUE(platform::sim::wait_for_message_loops_idle());
        }
    }

    /// Lets the listener take up pending subscriptions (it reads its
    /// commands after its next message, at least every 200 ms).
    void settle() {
        ASSERT_TRUE(platform::sim::wait_for_message_loops_idle());
        run_for(Ms{250});
    }

    Ms now() const { return std::chrono::duration_cast<Ms>(clock_->elapsed()); }

    void broadcast(platform::UINT message, platform::WPARAM wparam = 0) {
        platform::sim::broadcast_message(message, wparam, 0);
        ASSERT_TRUE(platform::sim::wait_for_message_loops_idle());
    }

    common::ScopedVirtualClock clock_;
    platform::sim::ScopedMachine machine_;
};

}  // namespace quorv_monitor::testing
