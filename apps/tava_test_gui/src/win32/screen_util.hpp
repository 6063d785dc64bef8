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

}  // namespace tava_test_gui::win32
