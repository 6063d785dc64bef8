/*
 * Builds the screen shown when the Tava hardware cannot be reached: an orange image frame above a
 * wrapping label, in a column with no inset. The warning picture is added later, once resources
 * are available.
 */
#include "tava_test_gui/win32/comm_error.hpp"

#include "tava_test_gui/win32/resources.hpp"
#include "tava_test_gui/win32/screen_style.hpp"
#include "win32/screen_util.hpp"

namespace tava_test_gui::win32 {

bool CommErrorScreen::build(wxWindow* frame) {
    this->frame = frame;
    font = screen_font(*frame, 45);
    image = new wxStaticBitmap(frame, wxID_ANY, wxNullBitmap);
    image->SetBackgroundColour(screen_orange());
    label = new wxStaticText(frame, wxID_ANY, "Failed to communicate with Tava hardware.",
                             wxDefaultPosition, wxDefaultSize,
                             wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    label->SetFont(font);
    label->SetBackgroundColour(screen_orange());

    // No border inset and no minimum size. The label's width is automatic:
    // it takes the column's width and wraps in it.
    column = make_column(frame, 0, wxSize(0, 0));
    using Fit = ColumnItem::Fit;
    column->set_items({
        {image, ColumnItem::kFullWidth, 128, {0, 0, 0, 30}, Fit::Image},
        {label, ColumnItem::kFullWidth, 50, {}, Fit::Text},
    });
    // build must run before load_image, which uses the column made here.
    column->fit();
    layout = column->sizer();
    return true;
}

void CommErrorScreen::load_image(const ResourceLoader& resources) {
    column->set_picture(image, resources.image("WARNING", wxSize(128, 128)));
    // Laid out again because the new picture may change how the image frame is scaled.
    column->fit();
}

}  // namespace tava_test_gui::win32
