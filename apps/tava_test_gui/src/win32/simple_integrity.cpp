/*
 * Runs the firmware-update screen: the unit's picture, a status line, and then, depending on the
 * view, the update button, a progress bar with a red warning, a grey failure reason, the target
 * version and a close button. `build` must come first: it creates every control and the column,
 * and `arrange` places only the items of the current `look_` (Initial, Updating, Failure or
 * Success). A click on the update button moves to Updating. `update_progress` moves the bar and
 * turns elapsed time into a remaining-time status. `show_result` ends the screen in Failure or
 * Success. Each setter refits the column after changing its control.
 */
#include "tava_test_gui/win32/simple_integrity.hpp"

#include <chrono>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "quorv_logger/log.hpp"
#include "tava_test_gui/fatal.hpp"
#include "tava_test_gui/win32/resources.hpp"
#include "tava_test_gui/win32/screen_style.hpp"
#include "win32/progress_bar.hpp"
#include "win32/screen_util.hpp"

namespace tava_test_gui::win32 {

namespace {

constexpr std::string_view kLogTarget = "tava_test_gui::win32::simple_integrity";

// How many leading characters of the warning and of the failure reason get
// their colour.
constexpr long kColouredChars = 24;

// The warning's red and the failure reason's grey are applied only to the first `kColouredChars`
// characters, by `colour_paragraph`.
const wxColour kWarningColour(200, 25, 25);
const wxColour kFailureColour(120, 120, 120);

// A float truncated to an unsigned integer of type T: negative values and
// NaN give 0, values above T's range its largest value.
template <class T>
T saturate(float value) {
    // Written as a negation so that NaN, for which every comparison is false, also lands here. For
    // example, -3.5 and NaN both give 0.
    if (!(value > 0.0F)) {
        return 0;
    }
    // The first float at or above 2^bits; below it every float fits.
    const float limit = std::ldexp(1.0F, std::numeric_limits<T>::digits);
    if (value >= limit) {
        return std::numeric_limits<T>::max();
    }
    // Plain truncation; for example, `saturate<uint32_t>(150.7F)` gives 150.
    return static_cast<T>(value);
}

// A read-only rich-text box without border: the warning and the failure
// reason. A box that `scrolls` shows a vertical scroll bar while its text
// is taller than the box (the column gives a long failure reason only the
// height left on the screen).
wxTextCtrl* make_paragraph(wxWindow* frame, const wxString& value, const wxFont& font,
                           bool scrolls) {
    // Without `scrolls`, `wxTE_NO_VSCROLL` keeps the box from ever showing a vertical bar.
    auto* box = new wxTextCtrl(frame, wxID_ANY, value, wxDefaultPosition, wxDefaultSize,
                               wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2 |
                                   (scrolls ? 0 : wxTE_NO_VSCROLL) | wxTE_CENTRE | wxBORDER_NONE);
    box->SetFont(font);
    // No fill of its own: the frame's background, as the frame shows it.
    box->SetBackgroundColour(shown_background(*frame));
    if (scrolls) {
        draw_scroll_bars_beside(*box);
    }
    return box;
}

// Gives the first characters of `box` the colour and centres its paragraph.
void colour_paragraph(wxTextCtrl* box, const wxColour& colour) {
    wxTextAttr attr;
    attr.SetTextColour(colour);
    attr.SetAlignment(wxTEXT_ALIGNMENT_CENTRE);
    // The end of the range is capped at the text's length. A text shorter than 24 characters, such
    // as "Do not unplug Tava", is coloured in full.
    box->SetStyle(0, std::min<long>(kColouredChars, box->GetLastPosition()), attr);
    wxTextAttr paragraph;
    paragraph.SetAlignment(wxTEXT_ALIGNMENT_CENTRE);
    // This second style covers the whole text, so the paragraph is centred beyond the coloured
    // part as well.
    box->SetStyle(0, box->GetLastPosition(), paragraph);
}

}  // namespace

SimpleIntegrityScreen::SimpleIntegrityScreen() = default;
SimpleIntegrityScreen::~SimpleIntegrityScreen() = default;

bool SimpleIntegrityScreen::build(wxWindow* frame) {
    frame_ = frame;
    // `font_a_` (35) is for the status, the button and the paragraphs; `font_b_` (22) is for the
    // target line and the close button.
    font_a_ = screen_font(*frame, 35);
    font_b_ = screen_font(*frame, 22);

    device_image_ = new wxStaticBitmap(frame, wxID_ANY, wxNullBitmap);
    // The placeholder status and target texts stand until `set_active_firmware` and
    // `set_target_version` replace them.
    status_ = new wxStaticText(frame, wxID_ANY, "Active Firmware: TODO", wxDefaultPosition,
                               wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    status_->SetFont(font_a_);
    update_button_ = new wxButton(frame, wxID_ANY, "Update firmware");
    update_button_->SetFont(font_a_);
    warning_ = make_paragraph(frame, "Do not unplug Tava", font_a_, false);
    result_ = make_paragraph(frame, wxEmptyString, font_a_, true);
    result_->Hide();
    target_ =
        new wxStaticText(frame, wxID_ANY, "Firmware will be updated to 0.15.0.0", wxDefaultPosition,
                         wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    target_->SetFont(font_b_);
    progress_ = new ProgressBar(frame, 100);
    close_button_ = new wxButton(frame, wxID_ANY, "Close");
    close_button_->SetFont(font_b_);

    // A zero inset and a zero minimum size: the column takes the frame as it is.
    column_ = make_column(frame, 0, wxSize(0, 0));
    look_ = Look::Initial;
    arrange();
    return true;
}

void SimpleIntegrityScreen::arrange() {
    using Fit = ColumnItem::Fit;
    constexpr int kFull = ColumnItem::kFullWidth;
    const ColumnItem image{device_image_, kFull, 250, {0, 0, 30, 30}, Fit::Image};
    const ColumnItem status{status_, 350, 50, {}, Fit::Text};
    const ColumnItem target{target_, 350, 50, {}, Fit::Text};
    const ColumnItem close{close_button_, 150, 40, {0, 0, 70, 0}, Fit::Grow};
    // Each look replaces the column's whole item list. Showing and hiding controls that drop out
    // is left to the callers.
    switch (look_) {
        case Look::Initial:
            column_->set_items(
                {image, status, {update_button_, 250, 50, {0, 0, 70, 0}, Fit::Grow}, target});
            break;
        case Look::Updating:
            column_->set_items({image,
                                status,
                                {progress_, 550, 50, {20, 20, 30, 10}, Fit::Fixed},
                                {warning_, 350, 50, {}, Fit::Text},
                                target});
            break;
        case Look::Failure:
            column_->set_items({image, status, {result_, 350, 50, {}, Fit::Text}, close});
            break;
        case Look::Success:
            column_->set_items({image, status, close});
            break;
    }
}

void SimpleIntegrityScreen::load_images(const app::AppState& state,
                                        const ResourceLoader& resources) {
    const std::string& kind = state.user_details.tava_type;
    // Remembers which kind's images are loaded, so that `refresh_unit_images` can skip the work
    // when the kind has not changed.
    images_kind_ = kind;
    // Names are built from the kind; for example, "TAVA_HDMI" gives "TAVA_HDMI_REV" and
    // "TAVA_HDMI_SUCCESS".
    column_->set_picture(device_image_, resources.image(kind + "_REV"));
    success_image_ = resources.image(kind + "_SUCCESS");
    // The error picture does not depend on the kind, so `refresh_unit_images` never reloads it.
    error_image_ = resources.image("TAVA_ERROR_UPDATE", wxSize(230, 230));
    progress_->Hide();
    close_button_->Hide();
    warning_->Hide();
    result_->Hide();
    // The warning's text never changes, so colouring it once here is enough.
    colour_paragraph(warning_, kWarningColour);
    column_->fit();
}

void SimpleIntegrityScreen::refresh_unit_images(const app::AppState& state,
                                                const ResourceLoader& resources) {
    const std::string& kind = state.user_details.tava_type;
    if (kind == images_kind_) {
        return;
    }
    images_kind_ = kind;
    success_image_ = resources.image(kind + "_SUCCESS");
    // In Failure and Success the picture control shows the error or success image, so only the
    // earlier views take the new `_REV` picture. `success_image_` is still updated above, so a
    // later success shows the new kind.
    if (look_ == Look::Initial || look_ == Look::Updating) {
        column_->set_picture(device_image_, resources.image(kind + "_REV"));
        column_->fit();
    }
}

void SimpleIntegrityScreen::set_target_version(std::array<uint8_t, 4> v) {
    target_->SetLabelText(
        text(fmt::format("Firmware will be updated to {}.{}.{}.{}", v[0], v[1], v[2], v[3])));
    column_->fit();
}

void SimpleIntegrityScreen::clear_target_version() {
    target_->SetLabelText(wxString());
    column_->fit();
}

void SimpleIntegrityScreen::set_active_firmware(std::string_view firmware) {
    // Kept so that `show_result` can put the version back on the status line after progress has
    // overwritten it.
    active_firmware_ = std::string(firmware);
    set_status("Active Firmware: " + *active_firmware_);
}

void SimpleIntegrityScreen::set_status(std::string_view status) {
    status_->SetLabelText(text(status));
    column_->fit();
}

void SimpleIntegrityScreen::handle_event(const wxEvent& event) {
    // Only a click on the update button matters; before `build` the button is null, and every
    // event is ignored.
    if (update_button_ == nullptr || event.GetEventType() != wxEVT_BUTTON ||
        event.GetId() != update_button_->GetId()) {
        return;
    }
    device_image_->Hide();
    // The update button is not in the Updating list, so it is hidden here rather than left where
    // the Initial layout put it.
    update_button_->Hide();
    status_->SetLabelText("Computing update time...");
    look_ = Look::Updating;
    arrange();
    if (!column_->fit()) {
        LOG_ERROR("Failed to compute layout: {}", "the toolkit could not lay the column out");
    }
    progress_->Show();
    device_image_->Show();
    warning_->Show();
    column_->fit();
}

void SimpleIntegrityScreen::set_update_start(common::Clock::time_point start) {
    // Without a start time, `update_progress` moves only the bar.
    update_start_ = start;
}

void SimpleIntegrityScreen::update_progress(float percent) {
    // The bar's range is 0 to 100.
    progress_->SetValue(static_cast<int>(std::min<uint32_t>(saturate<uint32_t>(percent), 100)));
    if (!update_start_) {
        return;
    }
    // Zero percent would make the estimate below divide by zero.
    if (percent == 0.0F) {
        return;
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(common::now() - *update_start_);
    // An elapsed time below zero counts as 0.
    const auto elapsed_ms = static_cast<float>(std::max<int64_t>(0, elapsed.count()));
    // The time so far per percent, times the percent still to go. For example, 25% after 30000 ms
    // gives 75 × 1200 = 90000 ms, which is over 60000, so the status reads "Remaining time: 1
    // minutes" (whole minutes). 50% after 40000 ms gives 40000 ms, shown as "40 seconds".
    const float remaining = (100.0F - percent) * (elapsed_ms / percent);
    const uint64_t remaining_ms = saturate<uint64_t>(remaining);
    if (remaining_ms > 60000) {
        set_status(fmt::format("Remaining time: {} minutes", remaining_ms / 60000));
    } else {
        set_status(fmt::format("Remaining time: {} seconds", remaining_ms / 1000));
    }
    if (percent >= 100.0F) {
        // At 100% the start time is dropped, so further calls move only the bar and leave the
        // status alone.
        update_start_.reset();
    }
}

void SimpleIntegrityScreen::show_image(const std::optional<wxBitmap>& bitmap) {
    column_->set_picture(device_image_, bitmap);
    device_image_->Show();
}

void SimpleIntegrityScreen::show_result(std::optional<std::string> message) {
    device_image_->Hide();
    warning_->Hide();
    target_->Hide();
    progress_->Hide();
    // A message means failure; no message means success. The same close button reads "Retry" in
    // one case and "Exit" in the other.
    if (message) {
        look_ = Look::Failure;
        status_->SetLabelText("Tava firmware failed to update");
        close_button_->SetLabel("Retry");
        result_->SetValue(text(*message));
        arrange();
        // Colouring comes after `SetValue` because the style covers character positions of the
        // text as it stands.
        colour_paragraph(result_, kFailureColour);
        close_button_->Show();
        result_->Show();
        // If the error picture failed to load, the control is still shown, with an empty bitmap.
        show_image(error_image_);
    } else {
        look_ = Look::Success;
        // Not in this view's column (after a failure view it would stay
        // where that one put it).
        result_->Hide();
        close_button_->SetLabel("Exit");
        // The device tick may have moved the status to the remaining time
        // after it gave the new firmware version; the success view ends on
        // the version.
        if (active_firmware_) {
            status_->SetLabelText(text("Active Firmware: " + *active_firmware_));
        }
        arrange();
        close_button_->Show();
        show_image(success_image_);
    }
    column_->fit();
}

}  // namespace tava_test_gui::win32
