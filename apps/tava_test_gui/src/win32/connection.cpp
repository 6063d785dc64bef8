/*
 * Builds the screen that tells the user why the app cannot go on: an image frame and two wrapping
 * lines in a column. look_of maps each connection status to a picture and two texts. show applies
 * that look and fits the column again, and update passes the status of the current state to show.
 * build must run first, since show uses the column and the controls it creates.
 */
#include "tava_test_gui/win32/connection.hpp"

#include <optional>
#include <string_view>

#include "tava_test_gui/win32/resources.hpp"
#include "tava_test_gui/win32/screen_style.hpp"
#include "win32/screen_util.hpp"

namespace tava_test_gui::win32 {

namespace {

struct Look {
    std::string_view image;
    std::optional<wxSize> image_size;
    std::string_view first;
    std::string_view second;
};

// Ok has no look, so showing it leaves the screen as it was. The already-plugged-in picture is
// asked for with no size, and the Windows 10 look has an empty second line.
std::optional<Look> look_of(app::ConnectionStatus status) {
    const wxSize warning(128, 128);
    switch (status) {
        case app::ConnectionStatus::Ok:
            return std::nullopt;
        case app::ConnectionStatus::NoInternet:
            return Look{"WARNING", warning, "No Internet!",
                        "Connect to the Internet and try again."};
        case app::ConnectionStatus::AlreadyPluggedIn:
            return Look{"TAVA_PLUG_OUT", std::nullopt, "A Tava is already plugged in.",
                        "Unplug Tava to continue."};
        case app::ConnectionStatus::NewVersionAvailable:
            return Look{"WARNING", warning, "A new version is available.", "Please upgrade."};
        case app::ConnectionStatus::Windows10Required:
            return Look{"WARNING", warning, "Windows 10 is required", ""};
    }
    return std::nullopt;
}

wxStaticText* make_line(wxWindow* frame, const wxFont& font) {
    auto* line = new wxStaticText(frame, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                  wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    line->SetFont(font);
    line->SetBackgroundColour(screen_orange());
    return line;
}

}  // namespace

bool ConnectionScreen::build(wxWindow* frame) {
    this->frame = frame;
    font = screen_font(*frame, 45);
    timer = new wxTimer(frame);
    // A timer is no child window: its owner does not delete it. It goes with
    // the frame, which outlives every use of it.
    frame->Bind(wxEVT_DESTROY, [frame, timer = timer](wxWindowDestroyEvent& event) {
        // Only the frame's own destruction deletes the timer, not a child's.
        if (event.GetEventObject() == frame) {
            delete timer;
        }
        // Skip lets other handlers of the destroy event still run.
        event.Skip();
    });
    image = new wxStaticBitmap(frame, wxID_ANY, wxNullBitmap);
    image->SetBackgroundColour(screen_orange());
    first = make_line(frame, font);
    second = make_line(frame, font);

    column = make_column(frame, 20, wxSize(470, 150));
    using Fit = ColumnItem::Fit;
    column->set_items({
        {image, ColumnItem::kFullWidth, 128, {0, 0, 0, 30}, Fit::Image},
        {first, ColumnItem::kFullWidth, 50, {}, Fit::Text},
        {second, ColumnItem::kFullWidth, 50, {}, Fit::Text},
    });
    column->fit();
    layout = column->sizer();
    return true;
}

void ConnectionScreen::update(const app::AppState& state, const ResourceLoader& resources) {
    show(state.connection_status, resources);
}

void ConnectionScreen::show(app::ConnectionStatus status, const ResourceLoader& resources) {
    const auto look = look_of(status);
    if (!look) {
        return;
    }
    column->set_picture(image, resources.image(look->image, look->image_size));
    first->SetLabelText(text(look->first));
    second->SetLabelText(text(look->second));
    // The column is fitted again because new text changes how the lines wrap and how tall they
    // are.
    column->fit();
}

}  // namespace tava_test_gui::win32
