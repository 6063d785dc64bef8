/*
 * Builds the waiting screen: a picture above a centred "Please plug Tava in." label, in a column
 * that refits when the frame resizes. `build` must run before `set_image` or `show_loading`.
 * `set_image` picks the picture named by the unit's kind and falls back to the label alone when
 * there is none. `show_loading` empties and hides the label and shows the loading picture.
 */
#include "tava_test_gui/win32/waiting.hpp"

#include "tava_test_gui/win32/resources.hpp"
#include "win32/screen_util.hpp"

namespace tava_test_gui::win32 {

bool WaitingScreen::build(wxWindow* frame) {
    this->frame = frame;
    font = screen_font(*frame, 51);
    image = new wxStaticBitmap(frame, wxID_ANY, wxNullBitmap);
    label = new wxStaticText(frame, wxID_ANY, "Please plug Tava in.", wxDefaultPosition,
                             wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    label->SetFont(font);

    column = make_column(frame, 20, wxSize(470, 150));
    using Fit = ColumnItem::Fit;
    column->set_items({
        {image, ColumnItem::kFullWidth, 400, {0, 0, 0, 30}, Fit::Image},
        {label, ColumnItem::kFullWidth, 40, {}, Fit::Text},
    });
    column->fit();
    layout = column->sizer();
    return true;
}

void WaitingScreen::set_image(const app::AppState& state, const ResourceLoader& resources) {
    auto picture = resources.image(state.user_details.tava_type);
    if (!picture) {
        // The label alone, in the centre.
        image->Hide();
        column->set_items({{label, ColumnItem::kFullWidth, 40, {}, ColumnItem::Fit::Text}});
    }
    // An empty picture is passed on as well; the refit that follows lays out the label-only list.
    column->set_picture(image, std::move(picture));
    column->fit();
}

void WaitingScreen::show_loading(const ResourceLoader& resources) {
    label->SetLabelText(wxEmptyString);
    label->Hide();
    column->set_picture(image, resources.image("LOADING_TAVA"));
    column->fit();
}

}  // namespace tava_test_gui::win32
