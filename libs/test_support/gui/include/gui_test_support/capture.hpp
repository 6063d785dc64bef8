#pragma once
// Pictures of a shown window as the X server shows it: for the window's
// tests and for the scripted user that walks the program's screens.

#include <filesystem>
#include <string_view>

#include <wx/image.h>
#include <wx/window.h>

namespace test_support::gui {

/// Processes every pending event, idle handler and redraw of the toolkit.
void pump();

/// The client area of a shown window, as the X server shows it.
wxImage capture_client(wxWindow& window);
/// Where the tests' pictures go: TAVA_SCREENSHOT_DIR, or the build folder's
/// screenshots/.
std::filesystem::path screenshot_dir();
/// Saves capture_client as <dir>/<name>.png and rewrites the folder's
/// index.md with `what` as the line for that picture. Returns the picture's
/// path.
std::filesystem::path save_screenshot(wxWindow& window, const std::filesystem::path& dir,
                                      std::string_view name, std::string_view what);
/// The same into screenshot_dir().
std::filesystem::path save_screenshot(wxWindow& window, std::string_view name,
                                      std::string_view what);

}  // namespace test_support::gui
