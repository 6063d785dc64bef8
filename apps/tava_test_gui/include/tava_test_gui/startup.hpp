#pragma once
// The program from its first line to its last: crash reporting, the bundle
// id, logging, the shipped firmware, the application state with the saved
// user details, the device-manager thread when those details are complete,
// then the window; and when the window returns, logging and crash reporting
// are shut down. The window is handed in, so this core knows no GUI type.

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "tava_test_gui/app_state.hpp"

namespace tava_test_gui {

/// The version in a shipped firmware file's name ("tava-hdmi-1_4_0_12.fw"
/// gives 1.4.0.12): the text after the last "-" and before the next ".",
/// split at "_"; a missing field counts as 3, a field that is no number from
/// 0 to 255 as 4. Never fails.
std::array<uint8_t, 4> parse_firmware_version(std::string_view file_name);

/// What start-up needs of the window.
struct ProgramWindow {
    /// Builds the main window over the state and runs its message loop;
    /// returns when the user has quit.
    std::function<void(app::AppState)> run;
    /// An error message box with an OK button and no owner window.
    std::function<void(std::string_view title, std::string_view text)> error_box;
};

/// Start-up, the window, shutdown. Returns the exit code (0). The
/// device-manager thread may still run when it returns: the caller ends the
/// process without running static destructors under it.
int run_program(const ProgramWindow& window);

}  // namespace tava_test_gui
