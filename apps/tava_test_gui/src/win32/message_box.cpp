/*
 * Starts the GUI toolkit, shows modal message boxes and reports startup errors. A ToolkitSession
 * starts the toolkit only when no application exists yet, and cleans up on destruction only if it
 * did the starting. message_box turns the button and icon choices into dialog style flags.
 */
#include "tava_test_gui/win32/message_box.hpp"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/msgdlg.h>

#include "tava_test_gui/fatal.hpp"
#include "toolkit.hpp"

namespace tava_test_gui::win32 {

bool ToolkitSession::start() {
    // An existing application means another session owns the toolkit; this one reports success and
    // will not clean up.
    if (wxTheApp != nullptr) {
        return true;
    }
    static char name[] = "tava_test_gui";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) {
        return false;
    }
    // Set as soon as entry succeeds, so cleanup still runs when CallOnInit fails.
    started_here_ = true;
    if (!wxTheApp->CallOnInit()) {
        return false;
    }
    // The PNG handler is added only if no handler for PNG is already registered.
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) {
        wxImage::AddHandler(new wxPNGHandler());
    }
    return true;
}

ToolkitSession::~ToolkitSession() {
    if (started_here_) {
        wxEntryCleanup();
    }
}

int message_box(wxWindow* owner, std::string_view title, std::string_view text, BoxButtons buttons,
                BoxIcon icon) {
    long style = buttons == BoxButtons::YesNo ? wxYES_NO : wxOK;
    switch (icon) {
        case BoxIcon::Error:
            style |= wxICON_ERROR;
            break;
        case BoxIcon::Warning:
            style |= wxICON_WARNING;
            break;
        case BoxIcon::Information:
            style |= wxICON_INFORMATION;
            break;
    }
    if (owner == nullptr) {
        // Otherwise the toolkit would give the box the application's window.
        style |= wxDIALOG_NO_PARENT;
    }
    wxMessageDialog box(owner, wxString::FromUTF8(text.data(), text.size()),
                        wxString::FromUTF8(title.data(), title.size()), style);
    return box.ShowModal();
}

// The box stands alone: its temporary session ends the toolkit again when this returns, if it
// started it.
void startup_error_box(std::string_view title, std::string_view text) {
    ToolkitSession toolkit;
    if (!toolkit.start()) {
        fatal_error("GUI toolkit failed to initialise");
    }
    message_box(nullptr, title, text, BoxButtons::Ok, BoxIcon::Error);
}

}  // namespace tava_test_gui::win32
