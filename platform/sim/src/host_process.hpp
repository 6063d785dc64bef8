#pragma once
// Real processes of the host behind the machine's host programs.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/win_types.hpp"

namespace platform::sim {

/// Starts `executable` with `args` (after argv[0]), this process's
/// environment and only its standard streams; its process id, or none when
/// it cannot be started.
std::optional<int> spawn_host_process(const std::filesystem::path& executable,
                                      const std::vector<std::string>& args);

/// Waits for a process `spawn_host_process` started; its exit code (128 +
/// the signal's number when a signal ended it).
DWORD wait_host_process(int pid);

/// Whether a process of the host with this id runs (one that has ended but
/// was not waited for yet does not).
bool host_process_runs(int pid);

}  // namespace platform::sim
