#pragma once
// A screen of one picture over one label, both centred in their frame. The
// window uses it twice, each with a look of its own:
//  - the waiting screen: a picture of the unit and "Please plug Tava in.";
//    once the unit is plugged in but not ready, the label empties and hides
//    and "LOADING_TAVA" shows instead;
//  - the communication-error screen: a warning sign and "Failed to
//    communicate with Tava hardware." on orange.

#include <memory>
#include <optional>
#include <string_view>

#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "tava_test_gui/app_state.hpp"

namespace tava_test_gui::win32 {

class Column;
class ResourceLoader;

struct PictureScreen {
    /// What differs between the two uses.
    struct Look {
        std::string_view text;
        /// Pixel height.
        int font_size = 0;
        /// The label and the image frame on orange (the frame is painted by
        /// the window).
        bool orange = false;
        /// The column's border inset and minimum size.
        int inset = 0;
        wxSize min_size;
        /// The image frame's height at most; the label's at least.
        int image_height = 0;
        int label_height = 0;
    };
    /// The waiting screen: size 51, inset 20, at least 470 x 150, the
    /// picture up to 400 high over a label of 40.
    static const Look kWaiting;
    /// The communication-error screen: size 45 on orange, no inset and no
    /// minimum size, 128 of picture over a label of 50 that takes the
    /// column's width and wraps in it.
    static const Look kCommError;

    wxWindow* frame = nullptr;
    wxBoxSizer* layout = nullptr;
    /// Fits the column into the frame (wraps the labels, shrinks the image).
    std::shared_ptr<Column> column;
    wxFont font;
    wxStaticBitmap* image = nullptr;
    /// The look's text, centred.
    wxStaticText* label = nullptr;
    Look look;

    [[nodiscard]] bool build(wxWindow* frame, const Look& look);
    /// Shows `picture` in the image frame at its own size (the frame stays
    /// empty without one).
    void show_picture(std::optional<wxBitmap> picture);
    /// Takes the image frame out of the column: the label sits alone in its
    /// centre.
    void show_label_alone();
    /// The picture alone: the label empties and hides.
    void hide_label();
};

/// The waiting screen's first look: the picture named by the saved
/// `tava_type` at its own size; with no such picture, the label alone.
void show_unit_picture(PictureScreen& waiting, const app::AppState& state,
                       const ResourceLoader& resources);
/// The waiting screen's second look: no text, "LOADING_TAVA" at its own size
/// (the image frame stays empty if it is missing).
void show_loading(PictureScreen& waiting, const ResourceLoader& resources);
/// The communication-error screen's picture: "WARNING" at 128 x 128 (the
/// image frame stays empty if it is missing).
void show_warning(PictureScreen& comm_error, const ResourceLoader& resources);

}  // namespace tava_test_gui::win32
