#pragma once
// Small pieces the screens are built from.

#include <memory>
#include <string_view>

#include <wx/font.h>
#include <wx/window.h>

#include "win32/column.hpp"

namespace tava_test_gui::win32 {

/// "Segoe UI" at a height of `points` (scaled to pixels for the window's DPI).
wxFont screen_font(const wxWindow& window, int points);

/// A column in `frame` that fits itself again whenever the frame changes size.
std::shared_ptr<Column> make_column(wxWindow* frame, int inset, wxSize min_size);

/// A label's text, as UTF-8.
wxString text(std::string_view utf8);

/// The colour `window` shows behind its controls: its own when it was given
/// one, else that of the window it lies in, up to the top-level window. (A
/// frame that was given no colour draws no background of its own under
/// GTK, although it reports one.)
wxColour shown_background(const wxWindow& window);

/// Has the toolkit draw the scroll bars of `scrolled`, a multi-line text
/// box, beside its text whenever the text needs them. GTK otherwise overlays
/// them as thin indicators that show only while the text moves or the
/// pointer is over it, so nothing tells that more text follows.
void draw_scroll_bars_beside(wxWindow& scrolled);

}  // namespace tava_test_gui::win32
