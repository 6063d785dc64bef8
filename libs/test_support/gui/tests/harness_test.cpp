// The window's test harness itself: boxes are answered and recorded, and a
// screenshot shows what the window drew.

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "gui_test_support/gui.hpp"

namespace gui = test_support::gui;

// Three boxes. The first is yes/no and takes the queued wxID_YES and the callback. The second has
// no queued answer and gets wxID_OK because its style lacks wxYES_NO. The third falls back to
// wxID_NO.
TEST(GuiHarness, AnswersAndRecordsMessageBoxes) {
    // A hidden window is no owner for a modal box: the toolkit skips it.
    wxFrame frame(nullptr, wxID_ANY, "owner");
    frame.Show();
    gui::queue_answer(wxID_YES);
    bool ran_while_open = false;
    gui::while_next_box_open([&] { ran_while_open = true; });
    wxMessageDialog question(&frame, "Continue?", "Question", wxYES_NO | wxICON_WARNING);
    EXPECT_EQ(question.ShowModal(), wxID_YES);
    EXPECT_TRUE(ran_while_open);
    // Without wxDIALOG_NO_PARENT the toolkit would give the box the top window.
    wxMessageDialog note(nullptr, "Done", "Note", wxOK | wxICON_INFORMATION | wxDIALOG_NO_PARENT);
    EXPECT_EQ(note.ShowModal(), wxID_OK);
    wxMessageDialog unanswered(nullptr, "Sure?", "Default", wxYES_NO | wxICON_ERROR);
    EXPECT_EQ(unanswered.ShowModal(), wxID_NO);
    auto boxes = gui::take_message_boxes();
    // Records come in the order the boxes were entered.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].title, "Question");
    EXPECT_EQ(boxes[0].text, "Continue?");
    EXPECT_EQ(boxes[0].owner, &frame);
    EXPECT_TRUE(boxes[0].style & wxICON_WARNING);
    EXPECT_EQ(boxes[1].owner, nullptr);
    EXPECT_EQ(boxes[1].answer, wxID_OK);
    EXPECT_EQ(boxes[2].answer, wxID_NO);
    // take_message_boxes empties the list, so a second call finds nothing.
    EXPECT_TRUE(gui::take_message_boxes().empty());
}

// A panel filling the frame is painted in one colour, so the capture's centre pixel must carry
// exactly that colour.
TEST(GuiHarness, CapturesWhatTheWindowShows) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "colour", wxDefaultPosition, wxSize(200, 150));
    auto* panel = new wxPanel(frame);
    panel->SetBackgroundColour(wxColour(10, 200, 30));
    frame->Show();
    gui::pump();
    wxImage shot = gui::capture_client(*frame);
    ASSERT_TRUE(shot.IsOk());
    // The capture covers the client area only.
    EXPECT_EQ(shot.GetSize(), frame->GetClientSize());
    int x = shot.GetWidth() / 2;
    int y = shot.GetHeight() / 2;
    EXPECT_EQ(shot.GetRed(x, y), 10);
    EXPECT_EQ(shot.GetGreen(x, y), 200);
    EXPECT_EQ(shot.GetBlue(x, y), 30);
    // Pumping after Destroy lets the toolkit finish the frame's destruction before the next test.
    frame->Destroy();
    gui::pump();
}

TEST(GuiHarness, WaitsUntilTheWindowIsLaidOutAndDrawn) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "layout");
    auto* panel = new wxPanel(frame);
    auto* label = new wxStaticText(panel, wxID_ANY, "a label");
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(label, wxSizerFlags(1).Expand().Border(wxALL, 10));
    panel->SetSizer(column);
    frame->SetClientSize(300, 200);
    frame->Show();
    ASSERT_TRUE(gui::pump_until_laid_out(*label));
    EXPECT_TRUE(frame->IsShownOnScreen());
    EXPECT_EQ(frame->GetClientSize(), wxSize(300, 200));
    EXPECT_EQ(panel->GetSize(), wxSize(300, 200));
    // The label fills the 300 by 200 panel less a 10 pixel border on each side: 300 - 20 = 280
    // wide, 200 - 20 = 180 high, placed at 10, 10.
    EXPECT_EQ(label->GetRect(), wxRect(10, 10, 280, 180));

    // A change after the first layout is waited for too.
    frame->SetClientSize(200, 100);
    ASSERT_TRUE(gui::pump_until_laid_out(*frame));
    // The same border on 200 by 100 leaves 180 by 80.
    EXPECT_EQ(label->GetRect(), wxRect(10, 10, 180, 80));
    frame->Destroy();
    gui::pump();
}
