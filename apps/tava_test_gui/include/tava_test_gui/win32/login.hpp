#pragma once
// The login screen: the program's name and version, the user's name and
// e-mail, and "OK".

#include <memory>

#include <wx/button.h>
#include <wx/font.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "tava_test_gui/win32/labeled_field.hpp"

namespace tava_test_gui::win32 {

class Column;

struct LoginScreen {
    wxBoxSizer* layout = nullptr;
    /// Fits the column into the frame.
    std::shared_ptr<Column> column;
    /// Size 42 (title), size 30 (fields and button); pixel heights.
    wxFont font_a;
    wxFont font_b;
    /// "Tava Updater v0.21.8".
    wxStaticText* title = nullptr;
    /// An empty input outside the layout that takes the keyboard focus when
    /// the screen is built, so neither field starts focused.
    wxTextCtrl* hidden = nullptr;
    LabeledField name;
    LabeledField email;
    wxButton* ok = nullptr;

    /// Builds the screen into `frame`; false when a control could not be
    /// created (the window treats that as fatal).
    [[nodiscard]] bool build(wxWindow* frame);
};

}  // namespace tava_test_gui::win32
