#pragma once
// The firmware screen's progress bar: the toolkit's own bar, drawn across the
// whole height the column gives it. GTK draws a horizontal bar as a line a
// few pixels high in the middle of whatever height it has; the bar here asks
// GTK's theme for its trough and its filled part to take the control's
// height.

#include <wx/gauge.h>

namespace tava_test_gui::win32 {

class ProgressBar : public wxGauge {
public:
    ProgressBar(wxWindow* parent, int range);

#ifdef __WXGTK3__
private:
    void fill_height(wxSizeEvent& event);

    // The height the theme was last told to fill.
    int styled_height_ = -1;
#endif
};

}  // namespace tava_test_gui::win32
