#pragma once
// The host behind the simulated machine: the real executable this process
// runs, and a program of the machine that starts a real executable of the
// host. With them a simulated program that starts itself again (a restart)
// really starts again, as a new process.

#include <filesystem>
#include <optional>

#include "platform/sim/machine.hpp"

namespace platform::sim {

/// The absolute path of the executable this process runs; none when the
/// host cannot name it.
std::optional<std::filesystem::path> host_executable();

/// A program of the machine that runs `executable` as a new process of the
/// host: with the arguments after the simulated argv[0], this process's
/// environment and its standard streams (no other descriptor is handed on).
/// The start does not wait for it (the program runs on a thread of its own,
/// as every program of the machine does); the simulated process ends when
/// the real one ends, with its exit code (128 + the signal's number when a
/// signal ended it; 127 when it could not be started).
Program host_program(std::filesystem::path executable);

}  // namespace platform::sim
