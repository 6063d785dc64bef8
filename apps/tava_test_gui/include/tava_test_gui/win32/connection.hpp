#pragma once
// The connection screen: what stops the program before it looks for a
// unit (no Internet, a unit already plugged in, an old version, an old
// system), on orange.

#include <memory>

#include <wx/font.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include "tava_test_gui/app_state.hpp"

namespace tava_test_gui::win32 {

class ResourceLoader;
class Column;

struct ConnectionScreen {
    wxWindow* frame = nullptr;
    wxBoxSizer* layout = nullptr;
    /// Fits the column into the frame (wraps the labels, shrinks the image).
    std::shared_ptr<Column> column;
    /// Size 45, pixel height.
    wxFont font;
    /// The connection check: 500 ms, owned by the frame, created inactive.
    wxTimer* timer = nullptr;
    wxStaticBitmap* image = nullptr;
    /// Both lines are centred and start empty; long texts wrap.
    wxStaticText* first = nullptr;
    wxStaticText* second = nullptr;

    [[nodiscard]] bool build(wxWindow* frame);
    /// Shows the look of the state's connection status.
    void update(const app::AppState& state, const ResourceLoader& resources);
    /// The look of `status`: its image and two lines; `Ok` changes nothing,
    /// and an image that cannot be loaded leaves the image frame empty.
    void show(app::ConnectionStatus status, const ResourceLoader& resources);
};

}  // namespace tava_test_gui::win32
