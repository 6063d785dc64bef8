// A bare top-level frame of the toolkit, 650 x 550 like the program's
// window and started the same way, for the program's benchmark to time
// beside the program: what any window of the toolkit costs to come up. It
// shows the frame and runs until it is ended.

#include <wx/app.h>
#include <wx/frame.h>

namespace {

class BareFrameApp : public wxApp {
public:
    bool OnInit() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Bare frame");
        frame->SetSize(frame->FromDIP(wxSize(650, 550)));
        frame->Show();
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(BareFrameApp);

int main(int argc, char** argv) {
    return wxEntry(argc, argv);
}
