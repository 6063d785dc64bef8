#pragma once
// The host behind the simulated machine: the real executable this process
// runs. With it (and `Machine::host_programs`) a simulated program that
// starts itself again, as a restart does, really starts again as a new
// process.

#include <filesystem>
#include <optional>

namespace platform::sim {

/// The absolute path of the executable this process runs; none when the
/// host cannot name it.
std::optional<std::filesystem::path> host_executable();

}  // namespace platform::sim
