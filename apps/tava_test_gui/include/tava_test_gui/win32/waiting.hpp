#pragma once
// The waiting screen: a picture of the unit and "Please plug Tava in.";
// once the unit is plugged in but not ready, the window empties and hides
// the label and shows "LOADING_TAVA" instead.

#include <memory>

#include <wx/font.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "tava_test_gui/app_state.hpp"

namespace tava_test_gui::win32 {

class ResourceLoader;
class Column;

struct WaitingScreen {
    wxWindow* frame = nullptr;
    wxBoxSizer* layout = nullptr;
    /// Fits the column into the frame (wraps the labels, shrinks the image).
    std::shared_ptr<Column> column;
    /// Size 51, pixel height.
    wxFont font;
    wxStaticBitmap* image = nullptr;
    /// "Please plug Tava in.", centred.
    wxStaticText* label = nullptr;

    [[nodiscard]] bool build(wxWindow* frame);
    /// Shows the image named by the saved `tava_type` at its own size; with
    /// no such image the image frame leaves the column and the label sits
    /// alone in its centre.
    void set_image(const app::AppState& state, const ResourceLoader& resources);
    /// The second look: no text, "LOADING_TAVA" at its own size (the image
    /// frame stays empty if it is missing).
    void show_loading(const ResourceLoader& resources);
};

}  // namespace tava_test_gui::win32
