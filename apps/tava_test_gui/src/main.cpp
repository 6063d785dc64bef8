// The program's entry point: start-up, the main window until the user quits,
// shutdown. The program reads no arguments and no environment variables.

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "tava_test_gui/startup.hpp"
#include "tava_test_gui/win32/main_window.hpp"
#include "tava_test_gui/win32/message_box.hpp"

int main() {
    const int code = tava_test_gui::run_program(
        {&tava_test_gui::win32::MainWindow::run, &tava_test_gui::win32::startup_error_box});
    // The device-manager thread and the display listener are never joined
    // and may still be running: returning from main would run the static
    // destructors (the logger's registry, the platform layer's tables)
    // under them. Shutdown has closed the log and the crash reporter
    // already, so the process ends here, with only the console flushed.
    std::cout.flush();
    std::fflush(nullptr);
    std::_Exit(code);
}
