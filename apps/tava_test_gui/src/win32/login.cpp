/*
 * Builds the login screen inside its panel: a title, name and email fields whose labels share one
 * width, and an OK button, stacked in a column that sets the panel's layout. Clicks on the OK
 * button reach on_login through the window's dispatcher, which matches the button's id.
 */
#include "tava_test_gui/win32/login.hpp"

#include "tava_test_gui/app_info.hpp"
#include "win32/screen_util.hpp"

namespace tava_test_gui::win32 {

bool LoginScreen::build(wxWindow* frame) {
    font_a = screen_font(*frame, 42);
    font_b = screen_font(*frame, 30);

    title = new wxStaticText(frame, wxID_ANY, text(kAppTitle), wxDefaultPosition, wxDefaultSize,
                             wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    title->SetFont(font_a);
    // Not shown and not laid out: it only takes the focus, so that neither
    // field starts focused and both show their placeholders.
    hidden = new wxTextCtrl(frame, wxID_ANY, wxEmptyString);
    hidden->Hide();
    // Focus goes to a hidden control, so that neither field starts focused and both show their
    // placeholders.
    hidden->SetFocus();
    if (!name.build("Name:", "Your Name", font_b, frame) ||
        !email.build("Email:", "Your Email", font_b, frame)) {
        return false;
    }
    // Lined up after both are built, so each label takes the width of the wider of the two.
    LabeledField::line_up({&name, &email});
    ok = new wxButton(frame, wxID_ANY, "OK");
    ok->SetFont(font_b);

    auto column = make_column(frame, 20, wxSize(300, 250));
    using Fit = ColumnItem::Fit;
    column->set_items({
        {title, ColumnItem::kFullWidth, 50, {}, Fit::Text},
        {name.frame, ColumnItem::kFullWidth, 50, {}, Fit::Grow},
        {email.frame, ColumnItem::kFullWidth, 50, {}, Fit::Grow},
        {ok, 70, 40, {}, Fit::Grow},
    });
    column->fit();
    layout = column->sizer();
    this->column = column;
    return true;
}

}  // namespace tava_test_gui::win32
