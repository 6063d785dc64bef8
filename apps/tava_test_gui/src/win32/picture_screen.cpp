/*
 * Builds a screen of one picture above one centred label, laid out in a column that refits
 * whenever the frame is resized. There are two fixed looks, the waiting prompt and the
 * communication-error message. `build` must run first: it stores the frame, the look, the font and
 * the controls, and hands back the column's sizer in `layout`. `show_picture` swaps the picture
 * through the column and refits it. The free functions choose the picture: the unit's own image
 * (or the label alone when there is none), the loading image, or the warning image.
 */
#include "tava_test_gui/win32/picture_screen.hpp"

#include <utility>

#include "tava_test_gui/win32/resources.hpp"
#include "tava_test_gui/win32/screen_style.hpp"
#include "win32/screen_util.hpp"

namespace tava_test_gui::win32 {

// These are the text, font size, inset, minimum size and heights that `WaitingScreen::build`
// hard-codes, with no orange background.
const PictureScreen::Look PictureScreen::kWaiting = {"Please plug Tava in.", 51,  false, 20,
                                                     wxSize(470, 150),       400, 40};
const PictureScreen::Look PictureScreen::kCommError = {
    "Failed to communicate with Tava hardware.", 45, true, 0, wxSize(0, 0), 128, 50};

bool PictureScreen::build(wxWindow* frame, const Look& look) {
    this->frame = frame;
    this->look = look;
    font = screen_font(*frame, look.font_size);
    // The control starts with no bitmap; a picture arrives only through `show_picture`.
    image = new wxStaticBitmap(frame, wxID_ANY, wxNullBitmap);
    label = new wxStaticText(frame, wxID_ANY, text(look.text), wxDefaultPosition, wxDefaultSize,
                             wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    label->SetFont(font);
    if (look.orange) {
        image->SetBackgroundColour(screen_orange());
        label->SetBackgroundColour(screen_orange());
    }

    // The label's width is automatic: it takes the column's width and wraps
    // in it.
    column = make_column(frame, look.inset, look.min_size);
    using Fit = ColumnItem::Fit;
    column->set_items({
        {image, ColumnItem::kFullWidth, look.image_height, {0, 0, 0, 30}, Fit::Image},
        {label, ColumnItem::kFullWidth, look.label_height, {}, Fit::Text},
    });
    column->fit();
    layout = column->sizer();
    return true;
}

void PictureScreen::show_picture(std::optional<wxBitmap> picture) {
    column->set_picture(image, std::move(picture));
    column->fit();
}

// Drops the picture from the column so that only the label is laid out. There is no refit here,
// because `show_unit_picture` calls `show_picture` straight after, and that refits.
void PictureScreen::show_label_alone() {
    image->Hide();
    column->set_items(
        {{label, ColumnItem::kFullWidth, look.label_height, {}, ColumnItem::Fit::Text}});
}

void PictureScreen::hide_label() {
    label->SetLabelText(wxEmptyString);
    label->Hide();
}

void show_unit_picture(PictureScreen& waiting, const app::AppState& state,
                       const ResourceLoader& resources) {
    auto picture = resources.image(state.user_details.tava_type);
    if (!picture) {
        waiting.show_label_alone();
    }
    // This runs even when there is no picture: an empty optional still goes through `set_picture`
    // and the refit that follows the column change.
    waiting.show_picture(std::move(picture));
}

void show_loading(PictureScreen& waiting, const ResourceLoader& resources) {
    waiting.hide_label();
    waiting.show_picture(resources.image("LOADING_TAVA"));
}

void show_warning(PictureScreen& comm_error, const ResourceLoader& resources) {
    // The warning is rescaled to 128×128 by `decode_image`, whatever size it is stored at.
    comm_error.show_picture(resources.image("WARNING", wxSize(128, 128)));
}

}  // namespace tava_test_gui::win32
