#include "win32/screen_util.hpp"

#ifdef __WXGTK3__
#include <dlfcn.h>
#endif

namespace tava_test_gui::win32 {

wxFont screen_font(const wxWindow& window, int points) {
    return wxFont(wxFontInfo(wxSize(0, window.FromDIP(points))).FaceName("Segoe UI"));
}

std::shared_ptr<Column> make_column(wxWindow* frame, int inset, wxSize min_size) {
    auto column = std::make_shared<Column>(frame, inset, min_size);
    frame->Bind(wxEVT_SIZE, [weak = std::weak_ptr<Column>(column)](wxSizeEvent& event) {
        if (auto column = weak.lock()) {
            column->fit_if_resized();
        }
        event.Skip();
    });
    return column;
}

wxString text(std::string_view utf8) {
    return wxString::FromUTF8(utf8.data(), utf8.size());
}

wxColour shown_background(const wxWindow& window) {
    const wxWindow* shown = &window;
    while (!shown->UseBgCol() && !shown->IsTopLevel() && shown->GetParent() != nullptr) {
        shown = shown->GetParent();
    }
    return shown->GetBackgroundColour();
}

void draw_scroll_bars_beside(wxWindow& scrolled) {
#ifdef __WXGTK3__
    // A multi-line text box is a GtkScrolledWindow around the text view.
    // The toolkit has no call that turns its overlay scrolling off, and this
    // build compiles against no GTK headers: the function is taken from the
    // GTK library the toolkit has loaded (GTK 3.16 and later have it).
    using SetOverlayScrolling = void (*)(void* scrolled_window, int overlay_scrolling);
    static const auto set_overlay_scrolling = reinterpret_cast<SetOverlayScrolling>(
        dlsym(RTLD_DEFAULT, "gtk_scrolled_window_set_overlay_scrolling"));
    if (set_overlay_scrolling != nullptr) {
        set_overlay_scrolling(scrolled.GetHandle(), 0);
    }
#else
    // Elsewhere the bars are drawn beside the text already.
    (void)scrolled;
#endif
}

}  // namespace tava_test_gui::win32
