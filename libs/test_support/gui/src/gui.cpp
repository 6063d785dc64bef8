#include "gui_test_support/gui.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <map>
#include <mutex>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include "gui_internal.hpp"

namespace test_support::gui {

namespace {

struct HookState {
    std::mutex mutex;
    std::vector<MessageBoxRecord> shown;
    std::deque<int> answers;
    std::deque<std::function<void()>> while_open;
};

HookState& hook_state() {
    static HookState state;
    return state;
}

class AnsweringHook : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dialog) override {
        auto& state = hook_state();
        MessageBoxRecord record;
        record.title = dialog->GetTitle().utf8_string();
        record.owner = dialog->GetParent();
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
            record.text = box->GetMessage().utf8_string();
            record.style = box->GetMessageDialogStyle();
        }
        std::function<void()> during;
        int answer = (record.style & wxYES_NO) == wxYES_NO ? wxID_NO : wxID_OK;
        {
            std::lock_guard lock(state.mutex);
            if (!state.answers.empty()) {
                answer = state.answers.front();
                state.answers.pop_front();
            }
            if (!state.while_open.empty()) {
                during = std::move(state.while_open.front());
                state.while_open.pop_front();
            }
        }
        record.answer = answer;
        if (during) {
            during();
        }
        std::lock_guard lock(state.mutex);
        state.shown.push_back(std::move(record));
        return answer;
    }
    void Exit(wxDialog*) override {}
};

}  // namespace

void install_dialog_hook() {
    static AnsweringHook hook;
    hook.Register();
}

void pump() {
    auto* loop = wxEventLoopBase::GetActive();
    // Redraws and the events they cause come in waves: go on until a few
    // rounds in a row found nothing to do.
    int quiet = 0;
    for (int round = 0; round < 200 && quiet < 3; ++round) {
        bool busy = false;
        if (wxTheApp != nullptr && wxTheApp->HasPendingEvents()) {
            wxTheApp->ProcessPendingEvents();
            busy = true;
        }
        if (loop != nullptr) {
            while (loop->Pending()) {
                loop->Dispatch();
                busy = true;
            }
            if (loop->ProcessIdle()) {
                busy = true;
            }
        }
        quiet = busy ? 0 : quiet + 1;
    }
}

std::vector<MessageBoxRecord> take_message_boxes() {
    auto& state = hook_state();
    std::lock_guard lock(state.mutex);
    return std::exchange(state.shown, {});
}

void queue_answer(int answer) {
    auto& state = hook_state();
    std::lock_guard lock(state.mutex);
    state.answers.push_back(answer);
}

void while_next_box_open(std::function<void()> f) {
    auto& state = hook_state();
    std::lock_guard lock(state.mutex);
    state.while_open.push_back(std::move(f));
}

namespace {

wxImage grab(Display* display, int x, int y, int width, int height) {
    wxImage image(width, height);
    XImage* shot =
        XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (shot == nullptr) {
        return {};
    }
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
            unsigned long pixel = XGetPixel(shot, col, row);
            image.SetRGB(col, row, static_cast<unsigned char>((pixel & shot->red_mask) >> 16),
                         static_cast<unsigned char>((pixel & shot->green_mask) >> 8),
                         static_cast<unsigned char>(pixel & shot->blue_mask));
        }
    }
    XDestroyImage(shot);
    return image;
}

bool same(const wxImage& a, const wxImage& b) {
    if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize()) {
        return false;
    }
    size_t bytes = static_cast<size_t>(a.GetWidth()) * static_cast<size_t>(a.GetHeight()) * 3;
    return std::equal(a.GetData(), a.GetData() + bytes, b.GetData());
}

}  // namespace

wxImage capture_client(wxWindow& window) {
    window.Refresh();
    window.Update();
    pump();
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return {};
    }
    wxPoint origin = window.ClientToScreen(wxPoint(0, 0));
    wxSize size = window.GetClientSize();
    // The server may still be drawing what the toolkit sent last: read until
    // two pictures in a row agree.
    wxImage last;
    for (int attempt = 0; attempt < 20; ++attempt) {
        XSync(display, False);
        wxImage now = grab(display, origin.x, origin.y, size.x, size.y);
        if (same(now, last)) {
            break;
        }
        last = std::move(now);
        pump();
    }
    XCloseDisplay(display);
    return last;
}

std::filesystem::path save_screenshot(wxWindow& window, std::string_view name,
                                      std::string_view what) {
    namespace fs = std::filesystem;
    const char* env = std::getenv("TAVA_SCREENSHOT_DIR");
    fs::path dir = env != nullptr && *env != '\0' ? fs::path(env) : fs::path("screenshots");
    fs::create_directories(dir);
    fs::path picture = dir / (std::string(name) + ".png");
    wxImage image = capture_client(window);
    image.SaveFile(wxString::FromUTF8(picture.string()), wxBITMAP_TYPE_PNG);
    std::ofstream(dir / (std::string(name) + ".txt"), std::ios::trunc) << what << '\n';

    // The index lists every picture of the folder with its line, sorted by
    // name; test programs running at once each rewrite it whole.
    std::map<std::string, std::string> lines;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() == ".txt") {
            std::ifstream in(entry.path());
            std::string line;
            std::getline(in, line);
            lines[entry.path().stem().string()] = line;
        }
    }
    fs::path temporary = dir / ("index.md." + std::to_string(::getpid()));
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << "# Screenshots of the window\n\n";
        for (const auto& [stem, line] : lines) {
            out << "- [" << stem << ".png](" << stem << ".png): " << line << '\n';
        }
    }
    fs::rename(temporary, dir / "index.md");
    return picture;
}

}  // namespace test_support::gui
