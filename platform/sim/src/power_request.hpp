#pragma once
// Power requests are closed by the process family's CloseHandle.

#include "platform/sim/machine.hpp"

namespace platform::sim {

/// Closes `request` when it is a live power request (the caller holds the
/// machine's lock); false for any other handle.
bool close_power_request(Machine& machine, HANDLE request);

}  // namespace platform::sim
