// The login, waiting, connection and communication-error screens, each
// built in a frame of the program's window.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen_fixture.hpp"
#include "tava_test_gui/app_state.hpp"
#include "tava_test_gui/win32/connection.hpp"
#include "tava_test_gui/win32/labeled_field.hpp"
#include "tava_test_gui/win32/login.hpp"
#include "tava_test_gui/win32/picture_screen.hpp"
#include "tava_test_gui/win32/screen_style.hpp"

namespace gui = test_support::gui;
using namespace tava_test_gui::win32;
using screens_test::ScreenWindow;
using screens_test::TestImages;
using tava_test_gui::app::AppState;
using tava_test_gui::app::ConnectionStatus;

namespace {

// Reads the height in pixels of the control's font, which is how the tests set and check fonts,
// rather than its point size.
int pixel_height(const wxWindow& control) {
    return control.GetFont().GetPixelSize().y;
}

// GTK makes a font of a pixel height through a whole point size, so the
// height it reaches can be one pixel off the one asked for.
constexpr int kFontSlack = 1;

// Only the unit kind is set; every other field keeps AppState's default, so the screen under test
// reacts to nothing but the kind.
AppState state_with_type(const std::string& tava_type) {
    AppState state;
    state.user_details.tava_type = tava_type;
    return state;
}

// The column's content is centred: as much room above as below.
void expect_centred_vertically(const ScreenWindow& w, const std::vector<wxWindow*>& content) {
    // front() and back() need a non-empty list ordered top to bottom; the gap above the first
    // control is compared with the gap below the last, within 2 pixels, so a pixel left over when
    // the sizer splits the spare room still passes.
    const wxRect top = w.rect_in_window(*content.front());
    const wxRect bottom = w.rect_in_window(*content.back());
    const wxRect frame = w.rect_in_window(*w.frame());
    EXPECT_NEAR(top.GetTop() - frame.GetTop(), frame.GetBottom() - bottom.GetBottom(), 2);
}

}  // namespace

TEST(LabeledField, LabelBesideAnEmptyInputWithItsPlaceholder) {
    ScreenWindow w;
    LabeledField field;
    // Only a height of 30 pixels is asked for; a width of zero lets the font choose its own.
    const wxFont font(wxFontInfo(wxSize(0, 30)).FaceName("Segoe UI"));
    // ASSERT ends the test here if build fails, since every later check dereferences the controls
    // that build creates.
    ASSERT_TRUE(field.build("Name:", "Your Name", font, w.frame()));
    // The row is sized before the window is shown, so the sizer lays out label and input within
    // 600 by 50.
    field.frame->SetSize(600, 50);
    w.show();
    EXPECT_EQ(field.frame->GetParent(), w.frame());
    EXPECT_TRUE(field.frame->IsShown());
    EXPECT_EQ(field.label->GetLabelText(), "Name:");
    EXPECT_TRUE(field.label->HasFlag(wxALIGN_RIGHT));
    EXPECT_EQ(field.input->GetValue(), "");
    EXPECT_EQ(field.input->GetHint(), "Your Name");
    EXPECT_NEAR(pixel_height(*field.label), 30, kFontSlack);
    EXPECT_NEAR(pixel_height(*field.input), 30, kFontSlack);
    // Label, then input, side by side; the input takes most of the row.
    const wxRect label = field.label->GetRect();
    const wxRect input = field.input->GetRect();
    EXPECT_LT(label.GetRight(), input.GetLeft());
    EXPECT_GT(input.width, 3 * label.width);
    // The input ends inside the row's client area, so the row does not grow past the 600 pixels it
    // was given.
    EXPECT_LE(input.GetRight(), field.frame->GetClientSize().x);
}

// EXPECT_DEATH runs build in a child process and passes only if that process ends with the given
// message; the void cast drops build's result, which this path never returns.
TEST(LabeledFieldDeathTest, WithoutParentEndsTheProgram) {
    LabeledField field;
    const wxFont font(wxFontInfo(wxSize(0, 30)));
    // With a null parent, build must end the program rather than return false.
    EXPECT_DEATH((void)field.build("Name:", "Your Name", font, nullptr),
                 "No parent associated with labeled field");
}

TEST(LoginScreen, OpensWithTitleEmptyFieldsAndPlaceholders) {
    ScreenWindow w;
    LoginScreen login;
    ASSERT_TRUE(login.build(w.frame()));
    w.show();
    EXPECT_EQ(label_text(*login.title), "Tava Updater v0.21.8");
    EXPECT_NEAR(pixel_height(*login.title), 42, kFontSlack);
    EXPECT_EQ(label_text(*login.name.label), "Name:");
    EXPECT_EQ(label_text(*login.email.label), "Email:");
    EXPECT_EQ(login.name.input->GetHint(), "Your Name");
    EXPECT_EQ(login.email.input->GetHint(), "Your Email");
    EXPECT_EQ(login.name.input->GetValue(), "");
    EXPECT_EQ(login.email.input->GetValue(), "");
    EXPECT_NEAR(pixel_height(*login.name.input), 30, kFontSlack);
    EXPECT_EQ(login.ok->GetLabel(), "OK");
    EXPECT_NEAR(pixel_height(*login.ok), 30, kFontSlack);
    EXPECT_FALSE(login.hidden->IsShown());
    EXPECT_EQ(login.hidden->GetValue(), "");

    // Title and fields span the column (the frame less the inset of 20);
    // the button keeps its size unless its text needs more.
    const int column_width = w.frame()->GetClientSize().x - 40;
    // The title is exactly the column's width and 50 high; expect_text_fits then checks that its
    // text is not cut at that size.
    EXPECT_EQ(login.title->GetSize(), wxSize(column_width, 50));
    screens_test::expect_text_fits(*login.title);
    EXPECT_EQ(login.name.frame->GetSize().x, column_width);
    EXPECT_GE(login.name.frame->GetSize().y, 50);
    // The labels form one column, as wide as the wider one: both inputs
    // start at the same x and end at the column's edge.
    EXPECT_EQ(login.name.label->GetSize().x, login.email.label->GetSize().x);
    // Screen coordinates are compared because the two inputs sit in different row frames, whose
    // own coordinates have different origins.
    EXPECT_EQ(login.name.input->GetScreenPosition().x, login.email.input->GetScreenPosition().x);
    EXPECT_EQ(login.name.input->GetScreenRect().GetRight(),
              login.email.input->GetScreenRect().GetRight());
    // A minimum size: the button may grow if its text needs more room.
    EXPECT_GE(login.ok->GetSize().x, 70);
    EXPECT_GE(login.ok->GetSize().y, 40);
    // Title, name, e-mail, OK from top to bottom, centred as a whole.
    const std::vector<wxWindow*> order{login.title, login.name.frame, login.email.frame, login.ok};
    // GetBottom is the last row a control covers, so bottom ≤ next top lets neighbours touch but
    // never overlap.
    for (size_t i = 1; i < order.size(); ++i) {
        EXPECT_LE(order[i - 1]->GetRect().GetBottom(), order[i]->GetRect().GetTop());
    }
    expect_centred_vertically(w, order);
    // controls_outside names every control that lies outside the window; an empty list means all
    // of them fit.
    EXPECT_EQ(w.controls_outside(), std::vector<std::string>{});
    gui::save_screenshot(w.window(), "login_empty",
                         "Login screen as it opens: empty fields with their placeholders");
}

TEST(WaitingScreen, ShowsThePictureOfTheSavedUnitKind) {
    const TestImages images;
    // Each kind comes with the size of its test picture: 376 fits the 400-high frame and 407 does
    // not, so both branches of the size check below run.
    for (const auto& [kind, size] : std::vector<std::pair<std::string, wxSize>>{
             {"TAVA_USBC", {158, 376}}, {"TAVA_HDMI", {266, 407}}}) {
        SCOPED_TRACE(kind);
        // A new window and screen for each kind, so nothing of the first pass carries into the
        // second.
        ScreenWindow w;
        PictureScreen waiting;
        ASSERT_TRUE(waiting.build(w.frame(), PictureScreen::kWaiting));
        w.show();
        // The picture is set after the window is shown, and wait_laid_out lets the layout settle
        // before anything is measured.
        show_unit_picture(waiting, state_with_type(kind), images.loader());
        w.wait_laid_out();
        EXPECT_EQ(label_text(*waiting.label), "Please plug Tava in.");
        EXPECT_NEAR(pixel_height(*waiting.label), 51, kFontSlack);
        EXPECT_TRUE(waiting.label->IsShown());
        screens_test::expect_text_fits(*waiting.label);
        EXPECT_TRUE(waiting.image->IsShown());
        ASSERT_TRUE(waiting.image->GetBitmap().IsOk());
        // The image frame is the column's width and 400 high; the picture
        // is at its own size unless it is taller than the frame.
        const int column_width = w.frame()->GetClientSize().x - 40;
        EXPECT_EQ(waiting.image->GetSize().x, column_width);
        EXPECT_LE(waiting.image->GetSize().y, 400);
        // Example: 158 x 376 is 376 high, within the frame, so it is kept as is; 266 x 407 is
        // taller, so its height becomes the frame's.
        if (size.y <= waiting.image->GetSize().y) {
            EXPECT_EQ(waiting.image->GetBitmap().GetSize(), size);
        } else {
            EXPECT_EQ(waiting.image->GetBitmap().GetHeight(), waiting.image->GetSize().y);
        }
        EXPECT_EQ(w.controls_outside(), std::vector<std::string>{});
        if (kind == "TAVA_USBC") {
            // The exact frame height and the centring are checked for the USB-C kind only.
            EXPECT_EQ(waiting.image->GetSize().y, 400);
            expect_centred_vertically(w, {waiting.image, waiting.label});
            gui::save_screenshot(w.window(), "waiting_tava_usbc",
                                 "Waiting screen for a USB-C unit: TAVA_USBC and the request");
        } else {
            gui::save_screenshot(w.window(), "waiting_tava_hdmi",
                                 "Waiting screen for an HDMI unit: TAVA_HDMI and the request");
        }
    }
}

TEST(WaitingScreen, AnUnknownKindLeavesTheLabelAloneInTheCentre) {
    const TestImages images;
    ScreenWindow w;
    PictureScreen waiting;
    ASSERT_TRUE(waiting.build(w.frame(), PictureScreen::kWaiting));
    w.show();
    // A kind the loader has no picture for.
    show_unit_picture(waiting, state_with_type("TAVA_EDITED"), images.loader());
    w.wait_laid_out();
    EXPECT_FALSE(waiting.image->IsShown());
    // GetItem with true searches nested sizers as well, so a null result means the image was taken
    // out of the layout, not just hidden.
    EXPECT_FALSE(waiting.layout->GetItem(waiting.image, true));
    EXPECT_TRUE(waiting.label->IsShown());
    const wxRect label = waiting.label->GetRect();
    const wxSize frame = w.frame()->GetClientSize();
    // With the image gone, the label's middle row lies within 2 pixels of the frame's middle.
    EXPECT_NEAR(label.GetTop() + label.height / 2, frame.y / 2, 2);
    EXPECT_EQ(w.controls_outside(), std::vector<std::string>{});
    gui::save_screenshot(w.window(), "waiting_no_image",
                         "Waiting screen whose unit kind names no picture: the label alone");
}

TEST(WaitingScreen, LoadingLookHasThePictureAndNoText) {
    const TestImages images;
    ScreenWindow w;
    PictureScreen waiting;
    ASSERT_TRUE(waiting.build(w.frame(), PictureScreen::kWaiting));
    w.show();
    // The unit's picture is shown first, so show_loading has to replace it and clear the label.
    show_unit_picture(waiting, state_with_type("TAVA_USBC"), images.loader());
    show_loading(waiting, images.loader());
    w.wait_laid_out();
    EXPECT_FALSE(waiting.label->IsShown());
    EXPECT_EQ(label_text(*waiting.label), "");
    ASSERT_TRUE(waiting.image->GetBitmap().IsOk());
    // LOADING_TAVA (800 x 376) is wider than the column: scaled to its width.
    const int column_width = w.frame()->GetClientSize().x - 40;
    EXPECT_EQ(waiting.image->GetBitmap().GetWidth(), column_width);
    // Example: for a column of 600 pixels the expected height is 376 × 600 / 800 = 282; the
    // tolerance of 1 covers rounding in the scaling.
    EXPECT_NEAR(waiting.image->GetBitmap().GetHeight(), 376 * column_width / 800, 1);
    EXPECT_EQ(w.controls_outside(), std::vector<std::string>{});
    gui::save_screenshot(w.window(), "waiting_loading_tava",
                         "Waiting screen once the unit is plugged in: LOADING_TAVA, no text");
}

TEST(ConnectionScreen, StartsEmptyOnOrangeWithItsTimerStopped) {
    ScreenWindow w;
    ConnectionScreen connection;
    ASSERT_TRUE(connection.build(w.frame()));
    w.show();
    EXPECT_EQ(label_text(*connection.first), "");
    EXPECT_EQ(label_text(*connection.second), "");
    // No picture until a status is shown.
    EXPECT_FALSE(connection.image->GetBitmap().IsOk());
    ASSERT_NE(connection.timer, nullptr);
    EXPECT_FALSE(connection.timer->IsRunning());
    // The timer belongs to the frame, so its ticks are delivered to the frame.
    EXPECT_EQ(connection.timer->GetOwner(), w.frame());
    for (wxWindow* control :
         {static_cast<wxWindow*>(connection.image), static_cast<wxWindow*>(connection.first),
          static_cast<wxWindow*>(connection.second)}) {
        // The picture and both text lines carry the same background colour.
        EXPECT_EQ(control->GetBackgroundColour(), wxColour(240, 133, 50));
    }
    EXPECT_NEAR(pixel_height(*connection.first), 45, kFontSlack);
    EXPECT_NEAR(pixel_height(*connection.second), 45, kFontSlack);
    const int column_width = w.frame()->GetClientSize().x - 40;
    // These sizes are fixed before any text or picture is set.
    EXPECT_EQ(connection.image->GetSize(), wxSize(column_width, 128));
    EXPECT_EQ(connection.first->GetSize(), wxSize(column_width, 50));
    EXPECT_EQ(connection.second->GetSize(), wxSize(column_width, 50));
}

TEST(ConnectionScreen, EachStatusHasItsLook) {
    const TestImages images;
    struct Case {
        ConnectionStatus status;
        const char* name;
        wxSize picture;
        std::string first;
        std::string second;
    };
    const std::vector<Case> cases{
        {ConnectionStatus::NoInternet,
         "no_internet",
         {128, 128},
         "No Internet!",
         "Connect to the Internet and try again."},
        {ConnectionStatus::AlreadyPluggedIn,
         "already_plugged_in",
         {212, 107},
         "A Tava is already plugged in.",
         "Unplug Tava to continue."},
        {ConnectionStatus::NewVersionAvailable,
         "new_version_available",
         {128, 128},
         "A new version is available.",
         "Please upgrade."},
        {ConnectionStatus::Windows10Required,
         "windows10_required",
         {128, 128},
         "Windows 10 is required",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenWindow w;
        // The frame gets the screen's own colour before the screen is built, so the screenshots
        // show the real look.
        w.frame()->SetBackgroundColour(screen_orange());
        ConnectionScreen connection;
        ASSERT_TRUE(connection.build(w.frame()));
        w.show();
        // Another look first: nothing of it may stay behind.
        connection.show(c.status == ConnectionStatus::NoInternet
                            ? ConnectionStatus::AlreadyPluggedIn
                            : ConnectionStatus::NoInternet,
                        images.loader());
        // The look shown above is always a different status from c.status: AlreadyPluggedIn when
        // the case is NoInternet, otherwise NoInternet; update must therefore replace both texts
        // and the picture.
        AppState state;
        state.connection_status = c.status;
        connection.update(state, images.loader());
        w.wait_laid_out();
        EXPECT_EQ(label_text(*connection.first), c.first);
        EXPECT_EQ(label_text(*connection.second), c.second);
        ASSERT_TRUE(connection.image->GetBitmap().IsOk());
        // The picture's size tells which test picture was loaded.
        EXPECT_EQ(connection.image->GetBitmap().GetSize(), c.picture);
        // Long lines wrap inside the column instead of being cut.
        screens_test::expect_text_fits(*connection.first);
        screens_test::expect_text_fits(*connection.second);
        EXPECT_EQ(w.controls_outside(), std::vector<std::string>{});
        gui::save_screenshot(w.window(), std::string("connection_") + c.name,
                             std::string("Connection screen, status ") + c.name);
    }
}

TEST(ConnectionScreen, OkChangesNothingAndAMissingPictureLeavesTheFrameEmpty) {
    const TestImages images;
    // A loader that holds no pictures at all.
    const TestImages no_images(std::map<std::string, wxSize>{});
    ScreenWindow w;
    ConnectionScreen connection;
    ASSERT_TRUE(connection.build(w.frame()));
    w.show();
    connection.show(ConnectionStatus::AlreadyPluggedIn, images.loader());
    // Ok has no look of its own: the texts and picture of AlreadyPluggedIn stay.
    connection.show(ConnectionStatus::Ok, images.loader());
    EXPECT_EQ(label_text(*connection.first), "A Tava is already plugged in.");
    EXPECT_EQ(connection.image->GetBitmap().GetSize(), wxSize(212, 107));

    // When the new status has no picture, the old 212 x 107 picture is cleared rather than kept,
    // while the text still changes.
    connection.show(ConnectionStatus::NoInternet, no_images.loader());
    EXPECT_FALSE(connection.image->GetBitmap().IsOk());
    EXPECT_EQ(label_text(*connection.first), "No Internet!");
}

TEST(CommErrorScreen, WarningAndTextOnOrange) {
    const TestImages images;
    ScreenWindow w;
    w.frame()->SetBackgroundColour(screen_orange());
    PictureScreen comm;
    ASSERT_TRUE(comm.build(w.frame(), PictureScreen::kCommError));
    w.show();
    // No picture until show_warning runs.
    EXPECT_FALSE(comm.image->GetBitmap().IsOk());
    show_warning(comm, images.loader());
    w.wait_laid_out();
    EXPECT_EQ(label_text(*comm.label), "Failed to communicate with Tava hardware.");
    EXPECT_NEAR(pixel_height(*comm.label), 45, kFontSlack);
    EXPECT_EQ(comm.label->GetBackgroundColour(), wxColour(240, 133, 50));
    EXPECT_EQ(comm.image->GetBackgroundColour(), wxColour(240, 133, 50));
    EXPECT_EQ(comm.image->GetBitmap().GetSize(), wxSize(128, 128));
    // No inset: the image frame spans the frame; the label wraps at it.
    EXPECT_EQ(comm.image->GetSize(), wxSize(w.frame()->GetClientSize().x, 128));
    EXPECT_GE(comm.label->GetSize().y, 50);
    screens_test::expect_text_fits(*comm.label);
    // At least 30 pixels separate the picture's bottom from the label's top.
    EXPECT_LE(comm.image->GetRect().GetBottom() + 30, comm.label->GetRect().GetTop());
    EXPECT_EQ(w.controls_outside(), std::vector<std::string>{});
    gui::save_screenshot(w.window(), "comm_error", "Communication-error screen");

    // With no picture available, a second show_warning leaves the frame empty instead of keeping
    // the earlier picture.
    show_warning(comm, TestImages(std::map<std::string, wxSize>{}).loader());
    EXPECT_FALSE(comm.image->GetBitmap().IsOk());
}
