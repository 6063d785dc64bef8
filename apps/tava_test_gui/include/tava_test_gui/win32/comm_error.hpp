#pragma once
// The communication-error screen: a warning sign and "Failed to communicate
// with Tava hardware." on orange.

#include <memory>

#include <wx/font.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace tava_test_gui::win32 {

class ResourceLoader;
class Column;

struct CommErrorScreen {
    wxWindow* frame = nullptr;
    wxBoxSizer* layout = nullptr;
    /// Fits the column into the frame (wraps the labels, shrinks the image).
    std::shared_ptr<Column> column;
    /// Size 45, pixel height.
    wxFont font;
    wxStaticBitmap* image = nullptr;
    wxStaticText* label = nullptr;

    [[nodiscard]] bool build(wxWindow* frame);
    /// "WARNING" at 128 x 128 in the image frame (left empty if missing).
    void load_image(const ResourceLoader& resources);
};

}  // namespace tava_test_gui::win32
