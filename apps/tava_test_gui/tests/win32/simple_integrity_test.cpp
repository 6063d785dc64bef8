// The firmware-update screen: its looks (initial, updating, failure,
// success), the remaining time on the virtual clock, and every control
// inside the window whatever the texts.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "screen_fixture.hpp"
#include "tava_test_gui/app_state.hpp"
#include "tava_test_gui/win32/screen_style.hpp"
#include "tava_test_gui/win32/simple_integrity.hpp"

namespace gui = test_support::gui;
using namespace std::chrono_literals;
using screens_test::ScreenWindow;
using screens_test::TestImages;
using tava_test_gui::app::AppState;
using tava_test_gui::win32::label_text;
using tava_test_gui::win32::SimpleIntegrityScreen;

namespace {

constexpr int kFontSlack = 1;  // see screens_test.cpp

// The colour most of `shot` has.
wxColour background(const wxImage& shot) {
    // Each pixel is counted under its colour packed as 0xRRGGBB, so each map key stands for one
    // colour.
    std::map<uint32_t, int> counts;
    for (int y = 0; y < shot.GetHeight(); ++y) {
        for (int x = 0; x < shot.GetWidth(); ++x) {
            ++counts[(uint32_t{shot.GetRed(x, y)} << 16) | (uint32_t{shot.GetGreen(x, y)} << 8) |
                     shot.GetBlue(x, y)];
        }
    }
    // max_element returns the first of several equal counts, so a tie goes to the lowest packed
    // colour.
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](auto& a, auto& b) { return a.second < b.second; });
    // Unpacks the winning key into its red, green and blue channels.
    return wxColour((most->first >> 16) & 0xFF, (most->first >> 8) & 0xFF, most->first & 0xFF);
}

// A vertical scroll bar is drawn at the right of `shot`: one of its last
// columns differs from the background from top to bottom (text never
// does: its lines have gaps between them).
bool shows_vertical_scroll_bar(const wxImage& shot) {
    const wxColour back = background(shot);
    // Only the last 24 columns are searched, or every column of a narrower image; a column counts
    // as a bar if it differs from the background in every row.
    for (int x = std::max(0, shot.GetWidth() - 24); x < shot.GetWidth(); ++x) {
        bool drawn = true;
        // The inner loop stops at the first row that matches the background.
        for (int y = 0; y < shot.GetHeight() && drawn; ++y) {
            drawn = wxColour(shot.GetRed(x, y), shot.GetGreen(x, y), shot.GetBlue(x, y)) != back;
        }
        if (drawn) {
            return true;
        }
    }
    return false;
}

// A firmware screen filled as the window's first show fills it.
class FirmwareScreen : public ::testing::Test {
protected:
    // Members are built in declaration order (images, window, then screen) before this body runs,
    // and the screen is destroyed before the window. Images are loaded before the first show, so
    // the first layout already has the picture. EXPECT records a failed build and lets the
    // constructor finish.
    explicit FirmwareScreen(const std::string& tava_type = "TAVA_USBC") {
        EXPECT_TRUE(screen.build(w.frame()));
        AppState state;
        state.user_details.tava_type = tava_type;
        screen.load_images(state, images.loader());
        w.show();
    }

    void click(wxButton* button) {
        // The event carries the button's id and the button itself, as a real click does; it goes
        // straight to handle_event instead of through the event loop, and the wait lets the layout
        // that a look change triggers settle.
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        screen.handle_event(click);
        w.wait_laid_out();
    }

    std::string status() const { return label_text(*screen.status()); }

    // The shown buttons of the frame, by their text.
    std::vector<std::string> shown_buttons() const {
        std::vector<std::string> texts;
        // Only direct children of the frame are looked at, in child order, so the result lists
        // buttons in the order the frame holds them.
        for (wxWindow* child : w.frame()->GetChildren()) {
            if (dynamic_cast<wxButton*>(child) != nullptr && child->IsShown()) {
                texts.push_back(child->GetLabel().utf8_string());
            }
        }
        return texts;
    }

    wxColour colour_at(wxTextCtrl* box, long position) const {
        wxTextAttr attr;
        // GetStyle returns false where no style can be read; the failure is recorded and the
        // attribute's default colour is returned.
        EXPECT_TRUE(box->GetStyle(position, attr));
        return attr.GetTextColour();
    }

    TestImages images;
    ScreenWindow w;
    SimpleIntegrityScreen screen;
};

}  // namespace

TEST_F(FirmwareScreen, InitialLook) {
    EXPECT_EQ(screen.look(), SimpleIntegrityScreen::Look::Initial);
    EXPECT_EQ(status(), "Active Firmware: TODO");
    EXPECT_EQ(label_text(*screen.target()), "Firmware will be updated to 0.15.0.0");
    EXPECT_EQ(screen.update_button()->GetLabel(), "Update firmware");
    EXPECT_NEAR(screen.status()->GetFont().GetPixelSize().y, 35, kFontSlack);
    EXPECT_NEAR(screen.update_button()->GetFont().GetPixelSize().y, 35, kFontSlack);
    EXPECT_NEAR(screen.target()->GetFont().GetPixelSize().y, 22, kFontSlack);
    EXPECT_NEAR(screen.close_button()->GetFont().GetPixelSize().y, 22, kFontSlack);
    EXPECT_EQ(screen.progress()->GetRange(), 100);
    EXPECT_EQ(screen.warning()->GetValue(), "Do not unplug Tava");
    // Positions 0 and 17 are the first and last characters of the 18-character warning, so the
    // whole text has the same colour.
    EXPECT_EQ(colour_at(screen.warning(), 0), wxColour(200, 25, 25));
    EXPECT_EQ(colour_at(screen.warning(), 17), wxColour(200, 25, 25));

    EXPECT_TRUE(screen.device_image()->IsShown());
    EXPECT_TRUE(screen.status()->IsShown());
    EXPECT_TRUE(screen.update_button()->IsShown());
    EXPECT_TRUE(screen.target()->IsShown());
    EXPECT_FALSE(screen.progress()->IsShown());
    EXPECT_FALSE(screen.warning()->IsShown());
    EXPECT_FALSE(screen.result()->IsShown());
    EXPECT_FALSE(screen.close_button()->IsShown());
    ASSERT_TRUE(screen.device_image()->GetBitmap().IsOk());
    // The default kind's own picture.
    EXPECT_EQ(screen.device_image()->GetBitmap().GetSize(), wxSize(139, 250));

    // The device tick fills both labels.
    screen.set_active_firmware("1.2.3.4");
    // The four parts are joined with dots, 255 included.
    screen.set_target_version({0, 16, 2, 255});
    w.wait_laid_out();
    EXPECT_EQ(status(), "Active Firmware: 1.2.3.4");
    EXPECT_EQ(label_text(*screen.target()), "Firmware will be updated to 0.16.2.255");
    // The status label keeps its width of 350 and grows in height when its text wraps.
    EXPECT_EQ(screen.status()->GetSize().x, 350);
    EXPECT_GE(screen.status()->GetSize().y, 50);
    screens_test::expect_text_fits(*screen.status());
    screens_test::expect_text_fits(*screen.target());
    EXPECT_GE(screen.update_button()->GetSize().x, 250);
    EXPECT_GE(screen.update_button()->GetSize().y, 50);
    EXPECT_EQ(w.controls_outside(), std::vector<std::string>{});
    gui::save_screenshot(w.window(), "firmware_initial",
                         "Firmware screen before the update: picture, versions, Update firmware");

    // Until the version the update writes is known, none is named.
    screen.clear_target_version();
    w.wait_laid_out();
    EXPECT_EQ(label_text(*screen.target()), "");
    EXPECT_EQ(screen.target()->GetSize().x, 350) << "the label keeps its place";
    EXPECT_EQ(w.controls_outside(), std::vector<std::string>{});
}

TEST_F(FirmwareScreen, OnlyAClickOfUpdateFirmwareTurnsToTheUpdatingLook) {
    // A click on the close button and a text event that carries the update button's id both leave
    // the look as it was: only a button event from the update button starts the update.
    click(screen.close_button());
    wxCommandEvent text(wxEVT_TEXT, screen.update_button()->GetId());
    screen.handle_event(text);
    EXPECT_EQ(screen.look(), SimpleIntegrityScreen::Look::Initial);
    EXPECT_TRUE(screen.update_button()->IsShown());

    // A target set before the click is still named in the updating look.
    screen.set_target_version({0, 16, 0, 0});
    click(screen.update_button());
    EXPECT_EQ(screen.look(), SimpleIntegrityScreen::Look::Updating);
    EXPECT_EQ(status(), "Computing update time...");
    EXPECT_FALSE(screen.update_button()->IsShown());
    EXPECT_TRUE(screen.device_image()->IsShown());
    EXPECT_TRUE(screen.progress()->IsShown());
    EXPECT_TRUE(screen.warning()->IsShown());
    EXPECT_TRUE(screen.target()->IsShown());
    EXPECT_EQ(label_text(*screen.target()), "Firmware will be updated to 0.16.0.0");
    EXPECT_FALSE(screen.close_button()->IsShown());
    // Picture, status, bar, warning, target from top to bottom.
    const std::vector<wxWindow*> order{screen.device_image(), screen.status(), screen.progress(),
                                       screen.warning(), screen.target()};
    for (size_t i = 1; i < order.size(); ++i) {
        EXPECT_LE(order[i - 1]->GetRect().GetBottom(), order[i]->GetRect().GetTop()) << i;
    }
    // The bar has a fixed size of 550 by 50.
    EXPECT_EQ(screen.progress()->GetSize(), wxSize(550, 50));
    EXPECT_EQ(screen.warning()->GetSize().x, 350);
    // The click itself stores no start: the window does.
    EXPECT_FALSE(screen.update_start());
    EXPECT_EQ(w.controls_outside(), std::vector<std::string>{});
    // The bar is moved to 42 only for the screenshot.
    screen.update_progress(42.0F);
    w.wait_laid_out();
    gui::save_screenshot(w.window(), "firmware_updating",
                         "Firmware screen while updating: bar at 42, warning, target version");
}

// The bar is drawn across its whole height, not as a thin line through its
// middle, and its filled part is as wide as its value says.
TEST_F(FirmwareScreen, TheBarIsDrawnFillingItsHeight) {
    click(screen.update_button());
    wxGauge* bar = screen.progress();
    const wxSize size = bar->GetClientSize();
    // ASSERT, because the pixel comparisons below assume this exact size.
    ASSERT_EQ(size, wxSize(550, 50));
    // Captured right after the click, with the bar at its starting value, so any pixel that
    // changes later belongs to the fill.
    const wxImage empty = gui::capture_client(*bar);
    ASSERT_TRUE(empty.IsOk());
    for (const int percent : {10, 42, 100}) {
        SCOPED_TRACE(testing::Message() << percent << "%");
        screen.update_progress(static_cast<float>(percent));
        w.wait_laid_out();
        const wxImage shot = gui::capture_client(*bar);
        ASSERT_EQ(shot.GetSize(), empty.GetSize());
        // The filled part: every pixel that differs from the empty bar.
        wxRect filled;
        for (int y = 0; y < shot.GetHeight(); ++y) {
            for (int x = 0; x < shot.GetWidth(); ++x) {
                if (shot.GetRed(x, y) != empty.GetRed(x, y) ||
                    shot.GetGreen(x, y) != empty.GetGreen(x, y) ||
                    shot.GetBlue(x, y) != empty.GetBlue(x, y)) {
                    // The first Union on the empty rectangle takes this pixel's rectangle; later
                    // ones grow it into the bounding box of every changed pixel.
                    filled.Union(wxRect(x, y, 1, 1));
                }
            }
        }
        // Example at 42%: the fill must be 231 pixels wide (550 × 42 / 100) give or take 4, at
        // least 46 of the 50 rows high, and start within 2 pixels of the left edge.
        EXPECT_GE(filled.height, size.y - 4) << ScreenWindow::describe(filled);
        EXPECT_NEAR(filled.width, size.x * percent / 100, 4) << ScreenWindow::describe(filled);
        EXPECT_LE(filled.x, 2) << ScreenWindow::describe(filled);
    }
}

TEST(FirmwareScreenProgress, RemainingTimeAndBar) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float percent;
        std::chrono::milliseconds elapsed;
        // None: the status label still reads "Computing update time...".
        std::optional<std::string> status;
        int bar;
        bool start_forgotten;
    };
    // The texts fit remaining = elapsed × (100 − percent) / percent, in whole seconds up to 60 and
    // whole minutes above: 50% after 30 s leaves 30 s; 25% leaves 90 s, shown as 1 minutes; 60.001
    // s is already 1 minutes; 10% leaves 270 s, 4 minutes; 99.9% after 600 s leaves about 0.6 s, 0
    // seconds. The bar is the percent cut to an integer and kept within 0..100, NaN giving 0. At
    // 100 or more, infinity included, the start is forgotten.
    const std::vector<Case> cases{
        {0.0F, 30000ms, std::nullopt, 0, false},
        {50.0F, 30000ms, "Remaining time: 30 seconds", 50, false},
        {25.0F, 30000ms, "Remaining time: 1 minutes", 25, false},
        {50.0F, 60000ms, "Remaining time: 60 seconds", 50, false},
        {50.0F, 60001ms, "Remaining time: 1 minutes", 50, false},
        {10.0F, 30000ms, "Remaining time: 4 minutes", 10, false},
        {33.3F, 30000ms, "Remaining time: 1 minutes", 33, false},
        {99.9F, 600000ms, "Remaining time: 0 seconds", 99, false},
        {100.0F, 30000ms, "Remaining time: 0 seconds", 100, true},
        {150.0F, 30000ms, "Remaining time: 0 seconds", 100, true},
        {1e10F, 30000ms, "Remaining time: 0 seconds", 100, true},
        {inf, 30000ms, "Remaining time: 0 seconds", 100, true},
        {-5.0F, 30000ms, "Remaining time: 0 seconds", 0, false},
        {nan, 30000ms, "Remaining time: 0 seconds", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.percent << "% after " << c.elapsed.count() << " ms");
        // The clock lasts for this pass only; clock->advance moves the time that common::now()
        // reports.
        common::ScopedVirtualClock clock;
        ScreenWindow w;
        SimpleIntegrityScreen screen;
        ASSERT_TRUE(screen.build(w.frame()));
        // Neither images nor a shown window are needed: the click alone changes the look.
        wxCommandEvent click(wxEVT_BUTTON, screen.update_button()->GetId());
        screen.handle_event(click);
        // The start is set after the click, as the window sets it; the click itself stores none.
        screen.set_update_start(common::now());
        clock->advance(c.elapsed);

        screen.update_progress(c.percent);
        EXPECT_EQ(label_text(*screen.status()), c.status.value_or("Computing update time..."));
        EXPECT_EQ(screen.progress()->GetValue(), c.bar);
        EXPECT_EQ(!screen.update_start().has_value(), c.start_forgotten);

        // Once the start is forgotten, later calls move only the bar.
        screen.set_active_firmware("9.9.9.9");
        clock->advance(5s);
        // The same percent again, five seconds later and with a new active firmware.
        screen.update_progress(c.percent);
        // Once the start is forgotten, the status falls back to the active firmware set just
        // before.
        if (c.start_forgotten) {
            EXPECT_EQ(label_text(*screen.status()), "Active Firmware: 9.9.9.9");
        } else if (c.percent != 0.0F) {
            EXPECT_NE(label_text(*screen.status()), "Active Firmware: 9.9.9.9");
        }
        // The bar holds the same value either way.
        EXPECT_EQ(screen.progress()->GetValue(), c.bar);
    }
}

TEST(FirmwareScreenProgress, WithoutAStartOnlyTheBarMoves) {
    ScreenWindow w;
    SimpleIntegrityScreen screen;
    ASSERT_TRUE(screen.build(w.frame()));
    wxCommandEvent click(wxEVT_BUTTON, screen.update_button()->GetId());
    screen.handle_event(click);
    // With no start there is no elapsed time to share out, so only the bar moves.
    screen.update_progress(50.0F);
    EXPECT_EQ(screen.progress()->GetValue(), 50);
    EXPECT_EQ(label_text(*screen.status()), "Computing update time...");
}

TEST_F(FirmwareScreen, FailureViewShowsTheReasonInGreyAndRetry) {
    click(screen.update_button());
    // A reason text turns the screen to the failure look.
    screen.show_result("Firmware verification failed: checksum mismatch");
    w.wait_laid_out();
    EXPECT_EQ(screen.look(), SimpleIntegrityScreen::Look::Failure);
    EXPECT_EQ(status(), "Tava firmware failed to update");
    screens_test::expect_text_fits(*screen.status());
    EXPECT_EQ(screen.result()->GetValue(), "Firmware verification failed: checksum mismatch");
    // Positions 0 and 23, the start and the middle of the reason, are both drawn in the grey the
    // reason uses.
    EXPECT_EQ(colour_at(screen.result(), 0), wxColour(120, 120, 120));
    EXPECT_EQ(colour_at(screen.result(), 23), wxColour(120, 120, 120));
    EXPECT_EQ(shown_buttons(), std::vector<std::string>{"Retry"});
    EXPECT_TRUE(screen.result()->IsShown());
    EXPECT_FALSE(screen.warning()->IsShown());
    EXPECT_FALSE(screen.progress()->IsShown());
    EXPECT_FALSE(screen.target()->IsShown());
    EXPECT_TRUE(screen.device_image()->IsShown());
    // The error picture (230 x 230), smaller when the column needs the room
    // for the wrapped texts.
    ASSERT_TRUE(screen.device_image()->GetBitmap().IsOk());
    const wxSize picture = screen.device_image()->GetBitmap().GetSize();
    // The picture stays square, somewhere between 100 and 230 pixels.
    EXPECT_EQ(picture.x, picture.y);
    EXPECT_LE(picture.x, 230);
    EXPECT_GE(picture.x, 100);
    EXPECT_GE(screen.close_button()->GetSize().x, 150);
    EXPECT_GE(screen.close_button()->GetSize().y, 40);
    // At least 70 pixels separate the reason's box from the Retry button.
    EXPECT_LE(screen.result()->GetRect().GetBottom() + 70,
              screen.close_button()->GetRect().GetTop());
    EXPECT_EQ(w.controls_outside(), std::vector<std::string>{});
    gui::save_screenshot(w.window(), "firmware_failure",
                         "Firmware screen after a failed update: reason in grey, Retry");
}

// A reason taller than its box scrolls: the box draws a vertical scroll bar
// and, scrolled to its end as the user drags the bar down, shows the
// reason's last line whole. A reason that fits draws no bar.
TEST_F(FirmwareScreen, AReasonTallerThanItsBoxScrolls) {
    std::string many_lines;
    // Twenty sentences and a closing one: far more than the box holds, so its last line starts
    // below the view.
    for (int step = 1; step <= 20; ++step) {
        many_lines += "Step " + std::to_string(step) + " of the update did not finish. ";
    }
    many_lines += "The end.";
    struct Case {
        const char* name;
        std::string reason;
        bool scrolls;
    };
    const std::vector<Case> cases{
        {"short", "checksum mismatch", false},
        {"long", many_lines, true},
    };
    // Both cases run in order on one screen that is already in the updating look; the second
    // show_result replaces the first reason.
    click(screen.update_button());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        screen.show_result(c.reason);
        w.wait_laid_out();
        wxTextCtrl* box = screen.result();
        const int view = box->GetClientSize().y;
        const int line = box->GetFont().GetPixelSize().y;
        // A scroll range larger than the thumb means the text is taller than the part of it in
        // view.
        EXPECT_EQ(box->GetScrollRange(wxVERTICAL) > box->GetScrollThumb(wxVERTICAL), c.scrolls)
            << box->GetScrollRange(wxVERTICAL) << " in a view of "
            << box->GetScrollThumb(wxVERTICAL);
        // The bar has to be drawn as well, not only reported by the scroll range.
        EXPECT_EQ(shows_vertical_scroll_bar(gui::capture_client(*box)), c.scrolls);
        const long last = box->GetLastPosition();
        // Before any scrolling, the last character's line ends below the view only when the text
        // scrolls.
        EXPECT_EQ(box->PositionToCoords(last).y + line > view, c.scrolls);

        box->ScrollPages(100);  // to the end, wherever that is
        w.wait_laid_out();
        // After scrolling to the end, the last line lies wholly in view: its top is at or below 0
        // and its bottom at or above the view's height.
        const wxPoint end = box->PositionToCoords(last);
        EXPECT_GE(end.y, 0);
        EXPECT_LE(end.y + line, view);
        EXPECT_EQ(w.controls_outside(), std::vector<std::string>{});
        if (c.scrolls) {
            gui::save_screenshot(w.window(), "firmware_failure_scrolled",
                                 "Firmware screen, failure view with a reason taller than its "
                                 "box, scrolled to its end");
        }
    }
}

// The warning and the failure reason have no fill of their own: inside
// each box, away from its text, the picture is the frame's own background
// just beside the box.
TEST_F(FirmwareScreen, TheWarningAndTheReasonTakeTheFramesBackground) {
    struct Case {
        const char* name;
        // Each case brings its box on screen and returns it.
        std::function<wxTextCtrl*()> show;
    };
    const std::vector<Case> cases{
        {"warning",
         [&] {
             click(screen.update_button());
             return screen.warning();
         }},
        {"failure reason",
         [&] {
             screen.show_result("checksum mismatch");
             return screen.result();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wxTextCtrl* box = c.show();
        w.wait_laid_out();
        // The whole window is captured, and the box's rectangle is taken in the same window
        // coordinates.
        const wxImage shot = gui::capture_client(w.window());
        ASSERT_TRUE(shot.IsOk());
        const wxRect r = w.rect_in_window(*box);
        // Its lower left corner: the text is centred, on the upper lines.
        const wxPoint inside(r.x + 4, r.GetBottom() - 3);
        const wxPoint beside(r.x - 4, inside.y);
        auto pixel = [&](wxPoint p) {
            // Colours are compared as CSS strings so that a failure prints both of them readably.
            return wxColour(shot.GetRed(p.x, p.y), shot.GetGreen(p.x, p.y), shot.GetBlue(p.x, p.y))
                .GetAsString(wxC2S_CSS_SYNTAX)
                .utf8_string();
        };
        EXPECT_EQ(pixel(inside), pixel(beside)) << ScreenWindow::describe(r);
    }
    gui::save_screenshot(w.window(), "firmware_failure_short",
                         "Firmware screen, failure view with a one-line reason on the frame's "
                         "background");
}

TEST_F(FirmwareScreen, SuccessViewEndsOnTheNewVersionWithExit) {
    common::ScopedVirtualClock clock;
    click(screen.update_button());
    screen.set_update_start(common::now());
    // Sixty seconds into the update.
    clock->advance(60s);
    // The new version may come in before the last progress tick moves the
    // status to the remaining time.
    screen.update_progress(90.0F);
    // The new version arrives while the start is still known, so the status keeps the time text
    // instead of naming it.
    screen.set_active_firmware("0.16.0.0");
    // At 100 the remaining time is 0 seconds and the start is forgotten.
    screen.update_progress(100.0F);
    EXPECT_EQ(status(), "Remaining time: 0 seconds");
    // nullopt turns the screen to the success look, whose status names the version set above.
    screen.show_result(std::nullopt);
    w.wait_laid_out();
    EXPECT_EQ(screen.look(), SimpleIntegrityScreen::Look::Success);
    EXPECT_EQ(status(), "Active Firmware: 0.16.0.0");
    EXPECT_EQ(shown_buttons(), std::vector<std::string>{"Exit"});
    EXPECT_FALSE(screen.result()->IsShown());
    EXPECT_FALSE(screen.warning()->IsShown());
    EXPECT_FALSE(screen.progress()->IsShown());
    EXPECT_FALSE(screen.target()->IsShown());
    ASSERT_TRUE(screen.device_image()->GetBitmap().IsOk());
    // The success picture, not the 139 x 250 one of the first look.
    EXPECT_EQ(screen.device_image()->GetBitmap().GetSize(), wxSize(164, 250));
    EXPECT_EQ(w.controls_outside(), std::vector<std::string>{});
    gui::save_screenshot(w.window(), "firmware_success",
                         "Firmware screen after a successful update: new version, Exit");
}

TEST_F(FirmwareScreen, ASecondResultLeavesOneCloseButton) {
    click(screen.update_button());
    screen.show_result("first reason");
    // A second reason replaces the first and adds no second button.
    screen.show_result("second reason");
    w.wait_laid_out();
    EXPECT_EQ(shown_buttons(), std::vector<std::string>{"Retry"});
    EXPECT_EQ(screen.result()->GetValue(), "second reason");
    screen.show_result(std::nullopt);
    screen.show_result(std::nullopt);
    w.wait_laid_out();
    EXPECT_EQ(shown_buttons(), std::vector<std::string>{"Exit"});
    EXPECT_FALSE(screen.result()->IsShown());
    // The column holds it once.
    wxSizer* column = screen.frame()->GetSizer()->GetItem(size_t{0})->GetSizer();
    int in_column = 0;
    for (wxSizerItem* item : column->GetChildren()) {
        in_column += item->GetWindow() == screen.close_button() ? 1 : 0;
    }
    // The close button sits in the column exactly once after two failure and two success results.
    EXPECT_EQ(in_column, 1);
}

TEST_F(FirmwareScreen, MissingImagesLeaveTheImageFrameEmpty) {
    ScreenWindow other;
    // A screen of its own on its own window, loaded from a default state and a loader with no
    // pictures.
    SimpleIntegrityScreen bare;
    ASSERT_TRUE(bare.build(other.frame()));
    const TestImages none(std::map<std::string, wxSize>{});
    AppState state;
    bare.load_images(state, none.loader());
    other.show();
    EXPECT_FALSE(bare.device_image()->GetBitmap().IsOk());
    bare.show_result("reason");
    EXPECT_FALSE(bare.device_image()->GetBitmap().IsOk());
    bare.show_result(std::nullopt);
    EXPECT_FALSE(bare.device_image()->GetBitmap().IsOk());
    // Even without pictures, the success look labels its button Exit.
    EXPECT_EQ(bare.close_button()->GetLabel(), "Exit");
}

class FirmwareScreenHdmi : public FirmwareScreen {
protected:
    // The same fixture, with the HDMI kind saved before the images are loaded.
    FirmwareScreenHdmi() : FirmwareScreen("TAVA_HDMI") {}
};

TEST_F(FirmwareScreenHdmi, EveryControlStaysInsideWithLongTexts) {
    const std::string reason =
        "The unit did not come back after its reset: the new firmware could not be verified "
        "because the device stopped answering while its image was being checked, so the old "
        "image stays active. Unplug the unit, plug it in again and retry the update; if it "
        "fails again, send the diagnostics report from the File menu to the support team so "
        "that they can look at what happened during this run of the program.";
    // An active firmware text far longer than the usual four parts, so the status must wrap.
    screen.set_active_firmware("255.255.255.255 (bootloader 255.255.255.255)");
    w.wait_laid_out();
    EXPECT_EQ(w.controls_outside(), std::vector<std::string>{});
    screens_test::expect_text_fits(*screen.status());
    click(screen.update_button());
    EXPECT_EQ(w.controls_outside(), std::vector<std::string>{});
    screen.show_result(reason);
    w.wait_laid_out();
    EXPECT_EQ(w.controls_outside(), std::vector<std::string>{});
    screens_test::expect_text_fits(*screen.status());
    EXPECT_EQ(screen.result()->GetValue().utf8_string(), reason);
    // The reason's box grew past its given height instead of cutting it,
    // and scrolls the rest rather than shrinking the status.
    EXPECT_GT(screen.result()->GetSize().y, 50);
    EXPECT_NEAR(screen.status()->GetFont().GetPixelSize().y, 35, kFontSlack);
    // The close button still ends above the bottom of the client area.
    EXPECT_LT(w.rect_in_window(*screen.close_button()).GetBottom(), screens_test::kClientSize.y);
    gui::save_screenshot(w.window(), "firmware_failure_long",
                         "Firmware screen, failure view with a very long reason (HDMI unit)");
}

TEST_F(FirmwareScreen, TheUnitsPicturesFollowTheKindThatArrivesAfterTheFirstShow) {
    // A first run fills the screens before the unit is known: the saved
    // kind is the default USB-C one, and an HDMI unit then plugs in.
    ASSERT_TRUE(screen.device_image()->GetBitmap().IsOk());
    EXPECT_EQ(screen.device_image()->GetBitmap().GetSize(), wxSize(139, 250));
    AppState hdmi;
    hdmi.user_details.tava_type = "TAVA_HDMI";
    // In the first look, a kind that arrives later replaces the unit's picture.
    screen.refresh_unit_images(hdmi, images.loader());
    w.wait_laid_out();
    EXPECT_EQ(screen.device_image()->GetBitmap().GetSize(), wxSize(205, 250));
    EXPECT_TRUE(screen.update_button()->IsShown());

    click(screen.update_button());
    screen.show_result(std::nullopt);
    w.wait_laid_out();
    EXPECT_EQ(screen.device_image()->GetBitmap().GetSize(), wxSize(214, 250));
    // A result view keeps its picture.
    AppState usbc;
    usbc.user_details.tava_type = "TAVA_USBC";
    // In the success look, a new kind leaves the result picture as it is.
    screen.refresh_unit_images(usbc, images.loader());
    w.wait_laid_out();
    EXPECT_EQ(screen.device_image()->GetBitmap().GetSize(), wxSize(214, 250));
}
