#pragma once
// The WMI locator of the simulated machine (made by CoCreateInstance).

#include <memory>

#include "platform/sim/machine.hpp"
#include "platform/wbemcli.hpp"

namespace platform::sim {

/// A new locator with one reference.
IWbemLocator* new_wbem_locator(std::shared_ptr<Machine> machine);

}  // namespace platform::sim
