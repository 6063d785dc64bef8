// Linked into the program's executable only: the default machine is in place
// before the program's first line, so the program finds it from its first
// call into the platform layer without knowing that it is simulated.

#include "emulator/default_machine.hpp"

namespace {

const bool installed = (emulator::default_machine::install_from_environment(), true);

}  // namespace
