#pragma once
// A label and a text input side by side, as one control of a screen: the
// login screen's name and e-mail fields.

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <wx/font.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

namespace tava_test_gui::win32 {

struct LabeledField {
    /// A row: the label takes 15 percent of the field's width and the input
    /// 85 percent, each with a margin of 5 on every side.
    wxBoxSizer* layout = nullptr;
    /// The field's own frame (visible, no border), a child of `parent`.
    wxPanel* frame = nullptr;
    /// Right-aligned.
    wxStaticText* label = nullptr;
    /// Empty; `placeholder` shows while it is empty.
    wxTextCtrl* input = nullptr;
    /// The labels of the fields lined up with this one (`line_up`): the
    /// label is as wide as the widest of them.
    std::shared_ptr<std::vector<wxWeakRef<wxStaticText>>> lined_up =
        std::make_shared<std::vector<wxWeakRef<wxStaticText>>>();

    /// Creates the frame, the label and the input in `parent`. A null parent
    /// is a programming error: the program ends with "No parent associated
    /// with labeled field". False when a control could not be created.
    [[nodiscard]] bool build(const std::string& label, const std::string& placeholder,
                             const wxFont& font, wxWindow* parent);

    /// Lines the inputs of built `fields` up under each other: their labels
    /// form one column, as wide as the widest label.
    static void line_up(std::initializer_list<LabeledField*> fields);
};

}  // namespace tava_test_gui::win32
