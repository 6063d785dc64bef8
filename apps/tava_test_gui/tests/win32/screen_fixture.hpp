#pragma once
// What the screens' tests share: a window of the program's size with one
// screen frame in it, as the main window lays them out, and pictures drawn
// at test time under the names the screens look for.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/arrstr.h>
#include <wx/dcclient.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/mstream.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "gui_test_support/gui.hpp"
#include "tava_test_gui/win32/resources.hpp"

namespace screens_test {

/// The client area of the program's window.
inline const wxSize kClientSize(650, 550);

/// A window with one frame filling its client area (less the layout's
/// margin of 5 on each side).
class ScreenWindow {
public:
    ScreenWindow() {
        window_ = new wxFrame(nullptr, wxID_ANY, "Tava Updater v0.21.8");
        window_->SetClientSize(kClientSize);
        frame_ = new wxPanel(window_, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
        auto* grid = new wxBoxSizer(wxVERTICAL);
        grid->Add(frame_, wxSizerFlags(1).Expand().Border(wxALL, 5));
        window_->SetSizer(grid);
    }
    ~ScreenWindow() {
        window_->Destroy();
        test_support::gui::pump();
    }
    ScreenWindow(const ScreenWindow&) = delete;
    ScreenWindow& operator=(const ScreenWindow&) = delete;

    wxFrame& window() const { return *window_; }
    wxPanel* frame() const { return frame_; }

    /// Shows the window and lets the toolkit lay it out and draw it.
    void show() {
        window_->Show();
        window_->SetClientSize(kClientSize);
        window_->Layout();
        wait_laid_out();
    }
    /// Waits until the toolkit has laid out and drawn what a screen changed
    /// (GTK does it on the ticks of its frame clock, which pump() does not
    /// wait for).
    void wait_laid_out() { EXPECT_TRUE(test_support::gui::pump_until_laid_out(*window_)); }

    /// `control`'s rectangle in the window's client area.
    wxRect rect_in_window(const wxWindow& control) const {
        wxRect r = control.GetRect();
        for (wxWindow* p = control.GetParent(); p != nullptr && p != window_; p = p->GetParent()) {
            r.Offset(p->GetPosition());
        }
        return r;
    }
    /// The shown children of the frame that lie outside the client area.
    std::vector<std::string> controls_outside() const {
        std::vector<std::string> outside;
        const wxRect client(wxPoint(0, 0), window_->GetClientSize());
        for (wxWindow* child : frame_->GetChildren()) {
            if (child->IsShown() && !client.Contains(rect_in_window(*child))) {
                outside.push_back(wxString(child->GetClassInfo()->GetClassName()).utf8_string() +
                                  " at " + describe(rect_in_window(*child)));
            }
        }
        return outside;
    }

    static std::string describe(const wxRect& r) {
        return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) +
               "x" + std::to_string(r.height);
    }

private:
    wxFrame* window_;
    wxPanel* frame_;
};

/// Every line of `label`'s text, as wrapped, lies within the label: no wider
/// than it, and the label is as tall as its lines.
inline void expect_text_fits(const wxStaticText& label) {
    const auto lines = wxSplit(label.GetLabelText(), '\n', '\0');
    wxClientDC dc(const_cast<wxStaticText*>(&label));
    dc.SetFont(label.GetFont());
    for (const auto& line : lines) {
        EXPECT_LE(dc.GetTextExtent(line).x, label.GetSize().x) << line;
    }
    EXPECT_GE(label.GetSize().y, static_cast<int>(lines.size()) * label.GetFont().GetPixelSize().y)
        << label.GetLabelText();
}

/// PNG pictures of the given sizes, under the names of the program's images.
class TestImages {
public:
    /// Every image of the program at its own size.
    static std::map<std::string, wxSize> all() {
        return {{"WARNING", {512, 512}},           {"TAVA_PLUG_OUT", {212, 107}},
                {"LOADING_TAVA", {800, 376}},      {"TAVA_HDMI", {266, 407}},
                {"TAVA_USBC", {158, 376}},         {"TAVA_HDMI_REV", {205, 250}},
                {"TAVA_USBC_REV", {139, 250}},     {"TAVA_HDMI_SUCCESS", {214, 250}},
                {"TAVA_USBC_SUCCESS", {164, 250}}, {"TAVA_ERROR_UPDATE", {250, 250}}};
    }

    explicit TestImages(const std::map<std::string, wxSize>& images = all()) {
        int shade = 0;
        for (const auto& [name, size] : images) {
            wxImage image(size);
            image.SetRGB(wxRect(size), 40 + (shade * 37) % 200, 90, 160 - (shade * 23) % 120);
            shade++;
            wxMemoryOutputStream out;
            image.SaveFile(out, wxBITMAP_TYPE_PNG);
            auto bytes = std::make_unique<std::vector<uint8_t>>(out.GetSize());
            out.CopyTo(bytes->data(), bytes->size());
            names_.push_back(std::make_unique<std::string>(name));
            table_.push_back({"IMAGE", *names_.back(), static_cast<int>(bytes->size()), *bytes});
            bytes_.push_back(std::move(bytes));
        }
    }
    tava_test_gui::win32::ResourceLoader loader() const {
        return tava_test_gui::win32::ResourceLoader(table_);
    }

private:
    std::vector<std::unique_ptr<std::string>> names_;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> bytes_;
    std::vector<tava_test_gui::win32::EmbeddedResource> table_;
};

}  // namespace screens_test
