#pragma once
// The program's message boxes: modal, answered with OK or Yes/No, with an
// error, warning or information icon. A box with no owner window is its own
// top-level box.

#include <string_view>

#include <wx/window.h>

namespace tava_test_gui::win32 {

enum class BoxButtons { Ok, YesNo };
enum class BoxIcon { Error, Warning, Information };

/// Shows the box and waits for the answer: wxID_OK, wxID_YES or wxID_NO.
int message_box(wxWindow* owner, std::string_view title, std::string_view text, BoxButtons buttons,
                BoxIcon icon);

/// The start-up's error box: ownerless, OK, error icon. Starts the GUI
/// toolkit first when it does not run yet (and stops it again afterwards).
void startup_error_box(std::string_view title, std::string_view text);

}  // namespace tava_test_gui::win32
