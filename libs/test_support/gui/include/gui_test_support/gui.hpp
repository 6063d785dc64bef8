#pragma once
// What the tests of the window share. Their main (in this library) starts an
// Xvfb server of its own, chosen by the server itself (-displayfd), then the
// toolkit with a plain application object and an active event loop, and a
// modal-dialog hook that answers every message box without showing it and
// records what it was asked.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <wx/window.h>

#include "gui_test_support/capture.hpp"

namespace test_support::gui {

/// Runs the toolkit's loop until `done` holds, waiting for the toolkit's
/// events (which other threads' notices and the X server send) a bounded
/// time each round; false when it did not hold within `limit`.
bool pump_until(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::minutes(1));
/// Runs the toolkit's loop until `window`'s top-level window is on screen and
/// laid out; false when it was not within `limit`. GTK lays widgets out on the
/// ticks of its frame clock, which pump() does not wait for, and draws them in
/// the same tick after the layout: this asks for a redraw and waits until it
/// is drawn, and again until a drawing finds every window of it where the one
/// before left it (a layout may start another).
bool pump_until_laid_out(wxWindow& window,
                         std::chrono::milliseconds limit = std::chrono::minutes(1));

/// A message box as the hook saw it.
struct MessageBoxRecord {
    std::string title;
    std::string text;
    /// The dialog's style: wxOK or wxYES_NO, and wxICON_ERROR,
    /// wxICON_WARNING or wxICON_INFORMATION.
    long style = 0;
    /// The owner window; null for an ownerless box (one made with a null
    /// parent and wxDIALOG_NO_PARENT, which stops the toolkit from giving it
    /// the application's top window).
    wxWindow* owner = nullptr;
    /// What the hook answered.
    int answer = 0;
};

/// The boxes shown since the last take, in order.
std::vector<MessageBoxRecord> take_message_boxes();
/// The answer for the next box not yet answered (wxID_OK, wxID_YES, wxID_NO),
/// in order. With none queued a box gets wxID_OK, or wxID_NO for a Yes/No box.
void queue_answer(int answer);
/// Runs `f` inside the hook while the next box is "open", before it is
/// answered: the window's events that `f` delivers arrive as they would
/// during a modal box.
void while_next_box_open(std::function<void()> f);

}  // namespace test_support::gui
