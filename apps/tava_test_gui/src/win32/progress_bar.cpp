#include "win32/progress_bar.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace tava_test_gui::win32 {

ProgressBar::ProgressBar(wxWindow* parent, int range) : wxGauge(parent, wxID_ANY, range) {
#ifdef __WXGTK3__
    Bind(wxEVT_SIZE, &ProgressBar::fill_height, this);
#endif
}

#ifdef __WXGTK3__
void ProgressBar::fill_height(wxSizeEvent& event) {
    event.Skip();
    const int height = GetClientSize().y;
    if (height == styled_height_) {
        return;
    }
    styled_height_ = height;
    // The trough and the filled part inside it each keep the theme's
    // one-pixel border: the trough's content is the height less its border,
    // the filled part's content less its own as well.
    const int trough = std::max(1, height - 2);
    const int filled = std::max(1, height - 4);
    GTKApplyCssStyle(fmt::format("progressbar trough {{ min-height: {}px; }} "
                                 "progressbar progress {{ min-height: {}px; }}",
                                 trough, filled)
                         .c_str());
}
#endif

}  // namespace tava_test_gui::win32
