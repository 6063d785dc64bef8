#pragma once
// Starting the program again: the restart the window offers after a lost
// unit and after the user details are reset.

#include <functional>

namespace tava_test_gui {

/// Starts the program's own executable again, without arguments, and ends
/// this instance's message loop through `quit`. Not finding the executable
/// or failing to start it is fatal.
void restart_application(const std::function<void()>& quit);

}  // namespace tava_test_gui
