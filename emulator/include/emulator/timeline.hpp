#pragma once
// Deferred events of the emulated units ("the unit comes back 2 s after its
// reset"). Nothing here runs a thread: the first event scheduled wraps the
// installed process clock, and every sleep or timed wait that goes through
// the process clock runs the events that have fallen due before it returns,
// on the sleeper's thread. So a program that resets a unit, sleeps 1 s and
// looks for it again sees it back exactly when virtual time says so, with no
// race between threads. When no event is pending the wrapper removes itself.

#include <functional>

#include "common/clock.hpp"

namespace emulator {

/// Runs `action` once the process clock has reached `at`: inside the first
/// sleep or timed wait (of any thread) that ends at or after `at`, or in
/// `run_due_events`.
void schedule_at(common::Clock::time_point at, std::function<void()> action);

/// Runs the events that are due now. For tests that move virtual time by hand
/// (`VirtualClock::advance`) rather than by sleeping.
void run_due_events();

/// The number of events still pending.
size_t pending_events();

}  // namespace emulator
