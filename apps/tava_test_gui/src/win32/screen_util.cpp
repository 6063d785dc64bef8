#include "win32/screen_util.hpp"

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

}  // namespace tava_test_gui::win32
