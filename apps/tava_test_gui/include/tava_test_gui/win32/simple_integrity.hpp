#pragma once
// The firmware-update screen: the unit's picture, the active firmware and
// the version it will get, "Update firmware", then the progress bar with the
// remaining time, and at the end the success or the failure view.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/event.h>
#include <wx/font.h>
#include <wx/gauge.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "common/clock.hpp"
#include "tava_test_gui/app_state.hpp"

namespace tava_test_gui::win32 {

class ResourceLoader;
class Column;

class SimpleIntegrityScreen {
public:
    enum class Look { Initial, Updating, Failure, Success };

    SimpleIntegrityScreen();
    ~SimpleIntegrityScreen();
    SimpleIntegrityScreen(const SimpleIntegrityScreen&) = delete;
    SimpleIntegrityScreen& operator=(const SimpleIntegrityScreen&) = delete;

    /// Creates the fonts, the controls and the initial column in `frame`;
    /// false when a control could not be created.
    [[nodiscard]] bool build(wxWindow* frame);
    /// The unit's picture ("<tava_type>_REV"), the success picture
    /// ("<tava_type>_SUCCESS") and the error picture; hides what the
    /// initial look does not show.
    void load_images(const app::AppState& state, const ResourceLoader& resources);
    /// "Firmware will be updated to a.b.c.d".
    void set_target_version(std::array<uint8_t, 4> version);
    /// An empty target label: no version is named while the one the update
    /// will write is not known yet.
    void clear_target_version();
    /// The status label: "Active Firmware: " followed by `text`.
    void set_active_firmware(std::string_view text);
    /// Every event of the window comes here first; only a click of "Update
    /// firmware" does something: the screen turns to its updating look.
    void handle_event(const wxEvent& event);
    /// When "Update firmware" was clicked (the remaining time counts from it).
    void set_update_start(common::Clock::time_point start);
    /// Moves the bar and, once an update has started, shows the remaining
    /// time; at 100 percent or more the update start is forgotten.
    void update_progress(float percent);
    /// The failure view (with the reason) or the success view (none).
    void show_result(std::optional<std::string> message);

    /// The unit's pictures again when the unit kind differs from the one
    /// they were loaded for: a first run knows the kind only once the unit
    /// is plugged in, after the screens were filled. Only the pictures
    /// change, not what is shown.
    void refresh_unit_images(const app::AppState& state, const ResourceLoader& resources);
    Look look() const { return look_; }
    std::optional<common::Clock::time_point> update_start() const { return update_start_; }
    wxWindow* frame() const { return frame_; }
    wxStaticBitmap* device_image() const { return device_image_; }
    wxStaticText* status() const { return status_; }
    wxButton* update_button() const { return update_button_; }
    /// "Do not unplug Tava" in red.
    wxTextCtrl* warning() const { return warning_; }
    /// The failure reason, in grey.
    wxTextCtrl* result() const { return result_; }
    wxStaticText* target() const { return target_; }
    wxGauge* progress() const { return progress_; }
    /// "Close", "Retry" or "Exit": whatever its text, it ends the program.
    wxButton* close_button() const { return close_button_; }
    const wxFont& font_a() const { return font_a_; }
    const wxFont& font_b() const { return font_b_; }

private:
    void set_status(std::string_view text);
    void arrange();
    void show_image(const std::optional<wxBitmap>& bitmap);

    std::optional<common::Clock::time_point> update_start_;
    std::shared_ptr<Column> column_;
    /// The last text given to `set_active_firmware`.
    std::optional<std::string> active_firmware_;
    std::optional<wxBitmap> success_image_;
    /// The unit kind ("TAVA_HDMI", "TAVA_USBC") the pictures were loaded for.
    std::string images_kind_;
    std::optional<wxBitmap> error_image_;
    wxFont font_a_;
    wxFont font_b_;
    wxWindow* frame_ = nullptr;
    wxStaticBitmap* device_image_ = nullptr;
    wxStaticText* status_ = nullptr;
    wxButton* update_button_ = nullptr;
    wxTextCtrl* warning_ = nullptr;
    wxTextCtrl* result_ = nullptr;
    wxStaticText* target_ = nullptr;
    wxGauge* progress_ = nullptr;
    wxButton* close_button_ = nullptr;
    Look look_ = Look::Initial;
};

}  // namespace tava_test_gui::win32
