#pragma once
// Installs a clock for a scope: the one installed before comes back when the
// scope ends, however it ends (an ASSERT returns from the test early).

#include <memory>
#include <utility>

#include "common/clock.hpp"

namespace test_support {

class ScopedClock {
public:
    explicit ScopedClock(std::shared_ptr<common::Clock> clock)
        : previous_(common::set_clock(std::move(clock))) {}
    ~ScopedClock() { common::set_clock(previous_); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    std::shared_ptr<common::Clock> previous_;
};

}  // namespace test_support
