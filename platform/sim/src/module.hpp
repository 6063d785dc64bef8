#pragma once
// The simulated process's one loaded module, its executable, shared by the
// calls that give or take a module handle.

#include "platform/win_types.hpp"

namespace platform::sim {

/// The handle of the executable's module (what GetModuleHandleW(nullptr)
/// gives).
HMODULE executable_module();

}  // namespace platform::sim
