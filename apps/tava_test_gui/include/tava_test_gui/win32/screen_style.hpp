#pragma once
// What the screens share: their orange and how their wrapped labels read.

#include <string>

#include <wx/colour.h>
#include <wx/stattext.h>

namespace tava_test_gui::win32 {

/// The background of the connection and communication-error screens (their
/// frames, labels and image frames).
inline wxColour screen_orange() {
    return {240, 133, 50};
}
/// The border the window draws around those two frames.
inline wxColour screen_orange_border() {
    return {193, 100, 40};
}

/// The text a screen gave `label`, without the line breaks that wrapping it
/// to its width added.
std::string label_text(const wxStaticText& label);

}  // namespace tava_test_gui::win32
