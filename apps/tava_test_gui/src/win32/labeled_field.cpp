#include "tava_test_gui/win32/labeled_field.hpp"

#include <algorithm>
#include <cmath>

#include "tava_test_gui/fatal.hpp"
#include "win32/screen_util.hpp"

namespace tava_test_gui::win32 {

namespace {

constexpr int kMargin = 5;
constexpr double kLabelShare = 0.15;

using LinedUp = std::vector<wxWeakRef<wxStaticText>>;

// The row gives the label 15 percent of the field's width and the input the
// rest; a label whose text is wider than its share (a wider fallback font)
// takes what its text needs, so it is never cut, and so does a label lined
// up with a wider one.
void share_width(wxWindow* frame, wxStaticText* label, wxTextCtrl* input, const LinedUp& lined_up) {
    const int margin = frame->FromDIP(kMargin);
    const int width = frame->GetClientSize().x;
    int label_width = std::max(static_cast<int>(std::lround(width * kLabelShare)) - 2 * margin,
                               label->GetBestSize().x);
    // Measured now, not when the fields were lined up: a label's size
    // follows its font only once the toolkit has applied it.
    for (wxStaticText* other : lined_up) {
        if (other != nullptr) {
            label_width = std::max(label_width, other->GetBestSize().x);
        }
    }
    const int input_width = std::max(0, width - label_width - 4 * margin);
    label->SetMinSize(wxSize(label_width, -1));
    input->SetMinSize(wxSize(input_width, -1));
    frame->Layout();
}

}  // namespace

bool LabeledField::build(const std::string& label_text, const std::string& placeholder,
                         const wxFont& font, wxWindow* parent) {
    if (parent == nullptr) {
        fatal_error("No parent associated with labeled field");
    }
    frame = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                        wxBORDER_NONE | wxTAB_TRAVERSAL);
    label = new wxStaticText(frame, wxID_ANY, text(label_text), wxDefaultPosition, wxDefaultSize,
                             wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    label->SetFont(font);
    input = new wxTextCtrl(frame, wxID_ANY, wxEmptyString);
    input->SetFont(font);
    input->SetHint(text(placeholder));

    const int margin = frame->FromDIP(kMargin);
    layout = new wxBoxSizer(wxHORIZONTAL);
    layout->Add(label, wxSizerFlags().CentreVertical().Border(wxALL, margin));
    layout->Add(input, wxSizerFlags().CentreVertical().Border(wxALL, margin));
    frame->SetSizer(layout);
    frame->Bind(wxEVT_SIZE, [frame = frame, label = label, input = input,
                             lined_up = lined_up](wxSizeEvent& event) {
        share_width(frame, label, input, *lined_up);
        event.Skip();
    });
    share_width(frame, label, input, *lined_up);
    return true;
}

void LabeledField::line_up(std::initializer_list<LabeledField*> fields) {
    LinedUp labels;
    for (const LabeledField* field : fields) {
        labels.emplace_back(field->label);
    }
    for (LabeledField* field : fields) {
        *field->lined_up = labels;
        share_width(field->frame, field->label, field->input, labels);
    }
}

}  // namespace tava_test_gui::win32
