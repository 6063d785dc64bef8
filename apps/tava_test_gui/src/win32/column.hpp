#pragma once
// The column every screen is laid out by: its items keep the sizes and
// margins they are given (in points), the column's content is centred on
// both axes inside a border inset, and the column is laid out again each time
// the frame changes size or a screen changes its look.
//
// How a look that does not fit is made to fit: a label wraps at its own
// width and its height grows to the wrapped text (never below the height it
// was given); a rich-text box grows the same way. If the column then needs
// more height than the frame has, the image frames give up height first
// (down to a quarter of theirs, at least 32 pixels), their pictures scaled
// down to match; then a rich-text box keeps only the height left to it (not
// less than it was given) and scrolls; last, the labels' fonts shrink step
// by step (to no less than 12 pixels). A picture larger than its image frame is
// always scaled down to fit it, keeping its proportions. Hidden items take
// no room at all.

#include <optional>
#include <vector>

#include <wx/bitmap.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/window.h>

namespace tava_test_gui::win32 {

/// Start, end, top, bottom.
struct Margins {
    int start = 0;
    int end = 0;
    int top = 0;
    int bottom = 0;
};

struct ColumnItem {
    /// The whole width of the column (less the item's margins).
    static constexpr int kFullWidth = -1;
    /// How the item's height may change to fit.
    enum class Fit {
        /// The height given.
        Fixed,
        /// At least the height given, more if the control wants it (a field
        /// whose input is taller than the row).
        Grow,
        /// A label or a rich-text box: wraps at its width, grows to its text.
        Text,
        /// An image frame: may give up height when the column overflows.
        Image,
    };

    wxWindow* window = nullptr;
    int width = kFullWidth;
    int height = 0;
    Margins margins{};
    Fit fit = Fit::Fixed;
};

class Column {
public:
    /// Puts an empty column into `frame` (which it lays out from now on).
    Column(wxWindow* frame, int inset, wxSize min_size);

    /// The column's items from now on, in order (the windows are not
    /// destroyed when they leave it).
    void set_items(std::vector<ColumnItem> items);
    const std::vector<ColumnItem>& items() const { return items_; }
    bool contains(const wxWindow* window) const;

    /// The picture an image frame shows at full size (none: the frame is
    /// empty); `fit` scales it down when the frame is smaller.
    void set_picture(wxStaticBitmap* image, std::optional<wxBitmap> picture);

    /// Lays the column out again in the frame's current size; false when the
    /// toolkit's layout pass fails.
    bool fit();
    /// `fit` when the frame's size differs from the last fitted one (a
    /// change of a control inside makes the toolkit send the frame its size
    /// again).
    void fit_if_resized();

    wxBoxSizer* sizer() const { return column_; }

private:
    struct Picture {
        wxStaticBitmap* image;
        std::optional<wxBitmap> bitmap;
        // The image frame shows a scaled copy of `bitmap`.
        bool shown_scaled = false;
    };

    const Picture* picture(const wxStaticBitmap* image) const;

    wxWindow* frame_;
    int inset_;
    wxSize fitted_size_;
    wxBoxSizer* column_;
    std::vector<ColumnItem> items_;
    std::vector<Picture> pictures_;
    // The fonts the labels were given, kept while a look has shrunk them.
    std::vector<std::pair<wxWindow*, wxFont>> fonts_;
};

}  // namespace tava_test_gui::win32
