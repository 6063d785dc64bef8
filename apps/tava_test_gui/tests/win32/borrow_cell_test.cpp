// The borrow cell of the window's state, and the start-up's error box.

#include <gtest/gtest.h>

#include <wx/msgdlg.h>

#include "gui_test_support/gui.hpp"
#include "tava_test_gui/fatal.hpp"
#include "tava_test_gui/win32/borrow_cell.hpp"
#include "tava_test_gui/win32/message_box.hpp"

namespace tava_test_gui::win32 {
namespace {

namespace gui = test_support::gui;

// Any number of shared borrows may be held at once. An exclusive borrow is refused while any of
// them is alive, and `in_use` follows the guards' lifetimes.
TEST(BorrowCell, SharedBorrowsMeetExclusiveOnesNever) {
    BorrowCell<int> cell(1);
    {
        auto a = cell.borrow();
        auto b = cell.borrow();
        EXPECT_EQ(*a + *b, 2);
        EXPECT_TRUE(cell.in_use());
        // The `try_` form reports the conflict as an empty result instead of ending the program.
        EXPECT_FALSE(cell.try_borrow_mut().has_value());
    }
    EXPECT_FALSE(cell.in_use());
    {
        auto m = cell.borrow_mut();
        *m = 5;
        EXPECT_FALSE(cell.try_borrow_mut().has_value());
        // Releasing ends the exclusive borrow at once, even though the guard object is still in
        // scope.
        m.release();
        EXPECT_FALSE(cell.in_use()) << "released before the guard goes";
        auto again = cell.try_borrow_mut();
        ASSERT_TRUE(again.has_value());
        // The write made through the released guard stayed in the cell.
        EXPECT_EQ(**again, 5);
    }
    EXPECT_FALSE(cell.in_use());
}

TEST(BorrowCell, AConflictingBorrowEndsTheProgram) {
    BorrowCell<int> cell(1);
    // The blocking forms end the process with the fatal exit code. The message depends on which
    // borrow came first: "mutably borrowed" when the exclusive one is held.
    EXPECT_EXIT(
        {
            auto m = cell.borrow_mut();
            auto r = cell.borrow();
        },
        ::testing::ExitedWithCode(kFatalExitCode), "already mutably borrowed");
    EXPECT_EXIT(
        {
            auto r = cell.borrow();
            auto m = cell.borrow_mut();
        },
        ::testing::ExitedWithCode(kFatalExitCode), "already borrowed");
}

TEST(StartupErrorBox, IsAnOwnerlessErrorBox) {
    // Clears any boxes recorded earlier, so the next take returns only this one.
    gui::take_message_boxes();
    startup_error_box("Start-up failed", "Something is missing");
    auto boxes = gui::take_message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Start-up failed");
    EXPECT_EQ(boxes[0].text, "Something is missing");
    EXPECT_EQ(boxes[0].owner, nullptr);
    // The mask keeps only the button and icon bits. The box must have a single OK button and the
    // error icon.
    EXPECT_EQ(boxes[0].style & (wxOK | wxYES_NO | wxICON_MASK), wxOK | wxICON_ERROR);
}

}  // namespace
}  // namespace tava_test_gui::win32
