/*
 * Sizes and places the controls of one screen in a vertical column inside a frame, and makes a
 * look that is too big fit. Items and pictures handed in through set_items and set_picture take
 * effect on the next fit. fit measures each shown item, then takes height from image frames, then
 * from a text box, then shrinks label fonts, and finally rebuilds the sizer and scales pictures to
 * their frames. It records the client size it used for fit_if_resized and keeps the labels'
 * original fonts for the next pass.
 */
#include "win32/column.hpp"

#include <algorithm>
#include <cmath>

#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textwrapper.h>

#include "tava_test_gui/win32/screen_style.hpp"

namespace tava_test_gui::win32 {

namespace {

constexpr int kMinImageHeight = 32;
constexpr int kMinFontHeight = 12;
constexpr double kFontStep = 0.9;

// Greedy word wrap by measured pixel width: words join the current line until one more would pass
// width, so a word wider than width still gets a line of its own. Each newline-separated paragraph
// yields at least one line, even when it is empty.
std::vector<std::string> wrap_words(wxDC& dc, const wxString& text, int width) {
    std::vector<std::string> lines;
    for (const auto& paragraph : wxSplit(text, '\n', '\0')) {
        wxString line;
        for (const auto& word : wxSplit(paragraph, ' ', '\0')) {
            const wxString candidate = line.empty() ? word : line + " " + word;
            if (!line.empty() && dc.GetTextExtent(candidate).x > width) {
                lines.emplace_back(line.utf8_string());
                line = word;
            } else {
                line = candidate;
            }
        }
        lines.emplace_back(line.utf8_string());
    }
    return lines;
}

// `text` with line breaks where it has to wrap at `width` in `window`'s font.
class LineBreaker : public wxTextWrapper {
public:
    wxString wrap(wxWindow* window, const wxString& text, int width) {
        result_.clear();
        Wrap(window, text, width);
        return result_;
    }

protected:
    void OnOutputLine(const wxString& line) override { result_ += line; }
    void OnNewLine() override { result_ += '\n'; }

private:
    wxString result_;
};

// The height `window` needs to show all its text at `width`. A label gets
// its text wrapped (only when that changes it: every change of a label
// makes the toolkit lay the window out again).
int text_height(wxWindow* window, int width) {
    if (auto* label = dynamic_cast<wxStaticText*>(window)) {
        const wxString wrapped =
            LineBreaker().wrap(label, wxString::FromUTF8(label_text(*label)), width);
        if (wrapped != label->GetLabelText()) {
            label->SetLabelText(wrapped);
        }
        // Measured on the wrapped text itself: the label's best size is held
        // to the size the column gave it last time.
        wxClientDC dc(label);
        dc.SetFont(label->GetFont());
        wxCoord w = 0;
        wxCoord h = 0;
        dc.GetMultiLineTextExtent(wrapped, &w, &h);
        return h;
    }
    if (auto* box = dynamic_cast<wxTextCtrl*>(window)) {
        wxClientDC dc(box);
        dc.SetFont(box->GetFont());
        // The text view keeps a few pixels around its text.
        constexpr int kPadding = 8;
        // Example: three wrapped lines at a character height of 16 give 3 × 16 + 8 = 56 pixels.
        const auto lines = wrap_words(dc, box->GetValue(), std::max(1, width - kPadding));
        return static_cast<int>(lines.size()) * dc.GetCharHeight() + kPadding;
    }
    return window->GetBestSize().y;
}

// Changes `window`'s size only when it differs.
void set_fixed_size(wxWindow* window, wxSize size) {
    if (window->GetMinSize() != size) {
        window->SetMinSize(size);
    }
    if (window->GetMaxSize() != size) {
        window->SetMaxSize(size);
    }
}

}  // namespace

// Every newline becomes a space, including any the label's text held before it was wrapped.
std::string label_text(const wxStaticText& label) {
    std::string text = label.GetLabelText().utf8_string();
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

Column::Column(wxWindow* frame, int inset, wxSize min_size)
    : frame_(frame), inset_(inset), column_(new wxBoxSizer(wxVERTICAL)) {
    // min_size and inset are given in points and converted to pixels here; once SetSizer takes the
    // root, the frame owns both sizers.
    column_->SetMinSize(frame->FromDIP(min_size));
    auto* root = new wxBoxSizer(wxVERTICAL);
    root->Add(column_, wxSizerFlags(1).Expand().Border(wxALL, frame->FromDIP(inset)));
    frame->SetSizer(root);
}

void Column::set_items(std::vector<ColumnItem> items) {
    items_ = std::move(items);
}

bool Column::contains(const wxWindow* window) const {
    return std::any_of(items_.begin(), items_.end(),
                       [&](const ColumnItem& item) { return item.window == window; });
}

void Column::set_picture(wxStaticBitmap* image, std::optional<wxBitmap> picture) {
    // One entry per image frame. A frame already known gets its bitmap replaced and is marked as
    // showing it unscaled, because SetBitmap below shows the full-size picture.
    auto it = std::find_if(pictures_.begin(), pictures_.end(),
                           [&](const Picture& p) { return p.image == image; });
    if (it == pictures_.end()) {
        pictures_.push_back({image, std::move(picture), false});
    } else {
        it->bitmap = std::move(picture);
        it->shown_scaled = false;
    }
    // Shown at once (at most the frame's size); `fit` scales it to the item.
    const auto* kept = this->picture(image);
    if (!kept->bitmap) {
        image->SetBitmap(wxNullBitmap);
    } else {
        image->SetBitmap(*kept->bitmap);
    }
}

const Column::Picture* Column::picture(const wxStaticBitmap* image) const {
    auto it = std::find_if(pictures_.begin(), pictures_.end(),
                           [&](const Picture& p) { return p.image == image; });
    return it == pictures_.end() ? nullptr : &*it;
}

void Column::fit_if_resized() {
    if (frame_->GetClientSize() != fitted_size_) {
        fit();
    }
}

bool Column::fit() {
    // Labels shrunk by the last fit get their own fonts back, so each fit measures from the
    // original fonts and shrinking does not build up across passes.
    for (auto& [window, font] : fonts_) {
        if (window->GetFont() != font) {
            window->SetFont(font);
        }
    }
    fonts_.clear();

    const wxSize client = frame_->GetClientSize();
    fitted_size_ = client;
    const int inset = frame_->FromDIP(inset_);
    const int avail_w = std::max(1, client.x - 2 * inset);
    // The space left is the client size less the inset on each side; the width is kept at least 1
    // so wrapping always has a positive width.
    const int avail_h = std::max(0, client.y - 2 * inset);

    struct Row {
        const ColumnItem* item;
        int width;
        int height;
        Margins margins;
    };
    std::vector<Row> rows;
    for (const auto& item : items_) {
        if (item.window == nullptr || !item.window->IsShown()) {
            continue;
        }
        const Margins m{frame_->FromDIP(item.margins.start), frame_->FromDIP(item.margins.end),
                        frame_->FromDIP(item.margins.top), frame_->FromDIP(item.margins.bottom)};
        const int room = std::max(1, avail_w - m.start - m.end);
        const int width = item.width == ColumnItem::kFullWidth
                              ? room
                              : std::min(frame_->FromDIP(item.width), room);
        int height = frame_->FromDIP(item.height);
        int width_now = width;
        if (item.fit == ColumnItem::Fit::Grow) {
            const wxSize best = item.window->GetBestSize();
            height = std::max(height, best.y);
            // A Grow item may widen to its best width, but never past the room left after its
            // margins.
            width_now = std::min(room, std::max(width, best.x));
        } else if (item.fit == ColumnItem::Fit::Text) {
            height = std::max(height, text_height(item.window, width));
        }
        rows.push_back({&item, width_now, height, m});
    }
    // Recomputed on each call because the loops below change row heights. A positive value is the
    // number of pixels by which the rows and their margins exceed the height available.
    auto overflow = [&] {
        int total = 0;
        for (const auto& row : rows) {
            total += row.height + row.margins.top + row.margins.bottom;
        }
        return total - avail_h;
    };

    // First the image frames give up height.
    for (auto& row : rows) {
        if (overflow() <= 0) {
            break;
        }
        if (row.item->fit == ColumnItem::Fit::Image) {
            // The floor is a quarter of the height but at least 32, and never above the current
            // height. A height of 128 gives a floor of 32, so an overflow of 50 leaves 78; a
            // 20-pixel frame keeps its 20.
            const int floor = std::min(row.height, std::max(kMinImageHeight, row.height / 4));
            row.height = std::max(floor, row.height - overflow());
        }
    }
    // Then a rich-text box keeps the height left to it and scrolls.
    for (auto& row : rows) {
        if (overflow() <= 0) {
            break;
        }
        if (row.item->fit == ColumnItem::Fit::Text &&
            dynamic_cast<wxTextCtrl*>(row.item->window) != nullptr) {
            const int given = frame_->FromDIP(row.item->height);
            row.height = std::max(given, row.height - overflow());
        }
    }

    // Last, the labels' fonts shrink.
    for (int step = 1; overflow() > 0; ++step) {
        bool shrunk = false;
        for (auto& row : rows) {
            auto* label = dynamic_cast<wxStaticText*>(row.item->window);
            if (label == nullptr || row.item->fit != ColumnItem::Fit::Text) {
                continue;
            }
            auto kept = std::find_if(fonts_.begin(), fonts_.end(),
                                     [&](const auto& f) { return f.first == label; });
            if (kept == fonts_.end()) {
                // The first shrink records the label's own font so that the next fit can restore
                // it.
                fonts_.emplace_back(label, label->GetFont());
                kept = std::prev(fonts_.end());
            }
            const int original = kept->second.GetPixelSize().y;
            const int px =
                std::max(kMinFontHeight,
                         static_cast<int>(std::lround(original * std::pow(kFontStep, step))));
            // A label already at or below the size asked for is skipped, so once every label is at
            // 12 pixels nothing counts as shrunk.
            if (px >= label->GetFont().GetPixelSize().y) {
                continue;
            }
            wxFont smaller = kept->second;
            smaller.SetPixelSize(wxSize(0, px));
            label->SetFont(smaller);
            row.height = std::max(frame_->FromDIP(row.item->height), text_height(label, row.width));
            shrunk = true;
        }
        if (!shrunk) {
            break;
        }
    }
    // Detaches the old rows without destroying their windows; the stretch spacers before and after
    // the rows centre them vertically.
    column_->Clear(false);
    column_->AddStretchSpacer(1);
    for (const auto& row : rows) {
        wxWindow* window = row.item->window;
        const wxSize size(row.width, row.height);
        // Min and max are both set to the row's size, so the sizer keeps it exactly.
        set_fixed_size(window, size);
        if (auto* image = dynamic_cast<wxStaticBitmap*>(window)) {
            if (auto* kept = const_cast<Picture*>(picture(image)); kept != nullptr) {
                if (!kept->bitmap || !kept->bitmap->IsOk()) {
                    if (image->GetBitmap().IsOk()) {
                        image->SetBitmap(wxNullBitmap);
                    }
                } else if (kept->bitmap->GetWidth() > size.x ||
                           kept->bitmap->GetHeight() > size.y) {
                    // The scale is the smaller of the two ratios, which keeps the proportions. A
                    // 256×256 picture in a 400×100 frame gets 100/256 and is shown at 100×100.
                    const double scale =
                        std::min(static_cast<double>(size.x) / kept->bitmap->GetWidth(),
                                 static_cast<double>(size.y) / kept->bitmap->GetHeight());
                    const wxSize scaled_size(
                        std::max(1, static_cast<int>(kept->bitmap->GetWidth() * scale)),
                        std::max(1, static_cast<int>(kept->bitmap->GetHeight() * scale)));
                    if (!kept->shown_scaled || image->GetBitmap().GetSize() != scaled_size) {
                        wxImage scaled = kept->bitmap->ConvertToImage();
                        scaled.Rescale(scaled_size.x, scaled_size.y, wxIMAGE_QUALITY_HIGH);
                        image->SetBitmap(wxBitmap(scaled));
                        kept->shown_scaled = true;
                    }
                } else if (kept->shown_scaled || !image->GetBitmap().IsOk()) {
                    image->SetBitmap(*kept->bitmap);
                    kept->shown_scaled = false;
                }
            }
        }
        if (row.margins.top > 0) {
            column_->AddSpacer(row.margins.top);
        }
        // Side margins need a row sizer with spacers on both sides of the window.
        if (row.margins.start > 0 || row.margins.end > 0) {
            auto* line = new wxBoxSizer(wxHORIZONTAL);
            line->AddSpacer(row.margins.start);
            line->Add(window);
            line->AddSpacer(row.margins.end);
            column_->Add(line, wxSizerFlags().CentreHorizontal());
        } else {
            column_->Add(window, wxSizerFlags().CentreHorizontal());
        }
        if (row.margins.bottom > 0) {
            column_->AddSpacer(row.margins.bottom);
        }
    }
    column_->AddStretchSpacer(1);
    return frame_->Layout();
}

}  // namespace tava_test_gui::win32
