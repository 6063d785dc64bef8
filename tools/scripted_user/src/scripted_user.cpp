// The scripted user of tava_test_gui_scripted. It is linked beside the
// program's own main and hooks into the toolkit from the outside (an event
// filter registered before main runs), so the program itself has no scripted
// mode. Like a person, it only looks at what the window shows and acts on
// its controls: it types into the fields and clicks the buttons through the
// toolkit's input simulator (real X input events), logs in, waits for the
// unit, clicks "Update firmware", waits for the result and clicks the
// button that ends the program. Each screen it meets is saved as a PNG, and
// a summary (run.json) says what it saw. Its folder is TAVA_SCRIPT_OUT
// ("scripted-run" by default); TAVA_SCRIPT_TIMEOUT (seconds, 900 by default)
// bounds the whole walk, after which the process ends with exit code 3.
// TAVA_SCRIPT_STOP_AT ("shown" or a screen's name) ends the process with exit
// code 0 as soon as the window is shown or that screen is reached (on the
// walk's next tick, so the window may not have been mapped yet).

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <nlohmann/json.hpp>

#include "gui_test_support/capture.hpp"

namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

constexpr int kTickMs = 100;
constexpr char kName[] = "Scripted User";
constexpr char kEmail[] = "scripted.user@example.com";

std::string env_or(const char* name, std::string fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

/// Every shown descendant of `root` (itself included) of type T.
template <class T>
std::vector<T*> shown(wxWindow* root) {
    std::vector<T*> found;
    std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
        if (!w->IsShown()) {
            return;
        }
        if (auto* t = dynamic_cast<T*>(w)) {
            found.push_back(t);
        }
        for (wxWindow* child : w->GetChildren()) {
            walk(child);
        }
    };
    walk(root);
    return found;
}

/// A label's text as the program set it: the window wraps long labels at
/// their width, putting line breaks where spaces were.
wxString plain(const wxString& label) {
    wxString text = label;
    text.Replace("\n", " ");
    return text;
}

wxButton* shown_button(wxWindow* root, const wxString& label) {
    for (auto* b : shown<wxButton>(root)) {
        if (b->GetLabel() == label) {
            return b;
        }
    }
    return nullptr;
}

wxStaticText* shown_text_starting(wxWindow* root, const wxString& prefix) {
    for (auto* t : shown<wxStaticText>(root)) {
        if (plain(t->GetLabel()).StartsWith(prefix)) {
            return t;
        }
    }
    return nullptr;
}

/// The screen (and its look) the window shows, by what is visible on it.
std::string classify(wxWindow* top) {
    if (shown_button(top, "Exit") != nullptr) {
        return "firmware-success";
    }
    if (shown_button(top, "Retry") != nullptr) {
        return "firmware-failure";
    }
    if (!shown<wxGauge>(top).empty()) {
        return "firmware-updating";
    }
    if (shown_button(top, "Update firmware") != nullptr) {
        return "firmware";
    }
    if (shown_text_starting(top, "Failed to communicate with Tava hardware.") != nullptr) {
        return "comm-error";
    }
    if (shown_button(top, "OK") != nullptr && shown<wxTextCtrl>(top).size() >= 2) {
        return "login";
    }
    if (shown_text_starting(top, "Please plug Tava in.") != nullptr) {
        return "waiting";
    }
    if (!shown<wxStaticBitmap>(top).empty()) {
        return "waiting-loading";
    }
    return "unknown";
}

class ScriptedUser : public wxEventFilter, public wxModalDialogHook {
public:
    ScriptedUser() { wxEvtHandler::AddFilter(this); }

    int FilterEvent(wxEvent&) override {
        // The first event the toolkit delivers: the program's window is being
        // built. Start walking on a timer of our own.
        if (!started_ && wxTheApp != nullptr) {
            started_ = true;  // before start(), whose calls raise events too
            start();
        }
        return Event_Skip;
    }

protected:
    // A message box is answered at once: OK, or No to a question. The walk
    // records it; the program's successful path shows none.
    int Enter(wxDialog* dialog) override {
        nlohmann::ordered_json box;
        box["title"] = dialog->GetTitle().utf8_string();
        if (auto* message = dynamic_cast<wxMessageDialogBase*>(dialog)) {
            box["text"] = message->GetMessage().utf8_string();
        }
        summary_["message_boxes"].push_back(box);
        write_summary();
        return (dynamic_cast<wxMessageDialogBase*>(dialog) != nullptr &&
                (dynamic_cast<wxMessageDialogBase*>(dialog)->GetMessageDialogStyle() & wxYES_NO) ==
                    wxYES_NO)
                   ? wxID_NO
                   : wxID_OK;
    }
    void Exit(wxDialog*) override {}

private:
    void start() {
        out_ = env_or("TAVA_SCRIPT_OUT", "scripted-run");
        stop_at_ = env_or("TAVA_SCRIPT_STOP_AT", "");
        fs::create_directories(out_);
        deadline_ = SteadyClock::now() +
                    std::chrono::seconds(std::stoi(env_or("TAVA_SCRIPT_TIMEOUT", "900")));
        summary_["looks"] = nlohmann::ordered_json::array();
        summary_["screenshots"] = nlohmann::ordered_json::array();
        summary_["message_boxes"] = nlohmann::ordered_json::array();
        summary_["simulated_input_fell_back"] = 0;
        wxModalDialogHook::Register();
        simulator_.emplace();
        handler_ = new wxEvtHandler();
        handler_->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { step(); });
        timer_ = new wxTimer(handler_);
        timer_->Start(kTickMs);
    }

    wxTopLevelWindow* program_window() const {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* top = dynamic_cast<wxTopLevelWindow*>(w);
            if (top != nullptr && top->IsShown() && top->GetTitle().StartsWith("Tava Updater")) {
                return top;
            }
        }
        return nullptr;
    }

    void step() {
        if (busy_) {
            return;
        }
        busy_ = true;
        walk();
        busy_ = false;
    }

    void walk() {
        if (SteadyClock::now() > deadline_) {
            fail("the walk did not end in time");
        }
        wxTopLevelWindow* top = program_window();
        if (top == nullptr) {
            return;
        }
        if (stop_at_ == "shown") {
            stop();
        }
        std::string look = classify(top);
        if (look != look_) {
            look_ = look;
            look_since_ = SteadyClock::now();
            acted_ = 0;
            record(*top, look);
            if (look == stop_at_) {
                stop();
            }
        }
        if (look == "login") {
            log_in(*top);
        } else if (look == "firmware") {
            // Once the active version is shown; again every few seconds if
            // a click did not arrive (the button may have moved under it).
            if (auto* status = shown_text_starting(top, "Active Firmware: ");
                status != nullptr && plain(status->GetLabel()) != "Active Firmware: TODO" &&
                acted_ % 30 == 0) {
                summary_["active_before"] = after_prefix(status->GetLabel());
                write_summary();
                click(shown_button(top, "Update firmware"));
            }
            ++acted_;
        } else if (look == "firmware-updating") {
            auto gauges = shown<wxGauge>(top);
            if (!gauges.empty() && gauges.front()->GetValue() >= 50 && !half_recorded_) {
                half_recorded_ = true;
                record(*top, "firmware-updating-half");
            }
        } else if (look == "firmware-success" || look == "firmware-failure") {
            finish(*top, look);
        }
    }

    void log_in(wxTopLevelWindow& top) {
        auto fields = shown<wxTextCtrl>(&top);
        if (fields.size() < 2) {
            return;
        }
        wxTextCtrl* name = fields[fields.size() - 2];
        wxTextCtrl* email = fields[fields.size() - 1];
        // One action per tick, so the toolkit delivers each before the next.
        switch (acted_) {
            case 0:
                click(name);
                break;
            case 1:
                simulator_->Text(kName);
                break;
            case 2:
                click(email);
                break;
            case 3:
                simulator_->Text(kEmail);
                break;
            case 4:
                break;  // a tick for the typing to arrive
            default:
                if (name->GetValue() != kName || email->GetValue() != kEmail) {
                    // The input simulator did not reach the fields (no
                    // keyboard focus on this server): type by the controls.
                    summary_["simulated_input_fell_back"] =
                        summary_["simulated_input_fell_back"].get<int>() + 1;
                    name->SetValue(kName);
                    email->SetValue(kEmail);
                }
                if (acted_ == 5) {
                    click(shown_button(&top, "OK"));
                } else if (acted_ > 30) {
                    acted_ = 4;  // the click did not arrive: try again
                }
        }
        ++acted_;
    }

    void finish(wxTopLevelWindow& top, const std::string& look) {
        if (acted_ == 0) {
            auto* status = shown_text_starting(&top, "Active Firmware: ");
            summary_["result"] = look == "firmware-success" ? "success" : "failure";
            if (status != nullptr) {
                summary_["active_after"] = after_prefix(status->GetLabel());
            }
            std::vector<std::string> texts;
            for (auto* t : shown<wxStaticText>(&top)) {
                texts.push_back(plain(t->GetLabel()).utf8_string());
            }
            summary_["texts"] = texts;
            summary_["finished"] = true;
            write_summary();
            std::fprintf(stderr, "scripted user: %s; pictures in %s\n", look.c_str(), out_.c_str());
            click(shown_button(&top, look == "firmware-success" ? "Exit" : "Retry"));
        } else if (acted_ > 30) {
            acted_ = 0;  // the click did not end the program: look and try again
            return;
        }
        ++acted_;
    }

    void click(wxWindow* control) {
        if (control == nullptr) {
            return;
        }
        wxRect r = control->GetScreenRect();
        simulator_->MouseMove(r.GetLeft() + r.GetWidth() / 2, r.GetTop() + r.GetHeight() / 2);
        simulator_->MouseClick();
    }

    void record(wxTopLevelWindow& top, const std::string& look) {
        char name[64];
        std::snprintf(name, sizeof name, "%02zu-%s", summary_["looks"].size() + 1, look.c_str());
        fs::path picture = test_support::gui::save_screenshot(top, out_, name, look);
        summary_["looks"].push_back(look);
        summary_["screenshots"].push_back(picture.string());
        write_summary();
    }

    static std::string after_prefix(const wxString& label) {
        return plain(label).utf8_string().substr(std::string_view("Active Firmware: ").size());
    }

    void write_summary() {
        fs::path temporary = out_ / "run.json.tmp";
        std::ofstream(temporary, std::ios::trunc) << summary_.dump(2) << '\n';
        fs::rename(temporary, out_ / "run.json");
    }

    [[noreturn]] void stop() {
        summary_["stopped_at"] = stop_at_;
        write_summary();
        std::fflush(nullptr);
        std::_Exit(0);
    }

    [[noreturn]] void fail(const char* why) {
        summary_["failed"] = why;
        if (wxTopLevelWindow* top = program_window()) {
            record(*top, "timed-out");
        }
        write_summary();
        std::fprintf(stderr, "scripted user: %s (last screen: %s)\n", why, look_.c_str());
        std::fflush(nullptr);
        std::_Exit(3);
    }

    // Made once the toolkit runs, never destroyed.
    wxEvtHandler* handler_ = nullptr;
    wxTimer* timer_ = nullptr;
    std::optional<wxUIActionSimulator> simulator_;
    fs::path out_;
    std::string stop_at_;
    SteadyClock::time_point deadline_;
    nlohmann::ordered_json summary_;
    std::string look_;
    SteadyClock::time_point look_since_;
    int acted_ = 0;
    bool half_recorded_ = false;
    bool busy_ = false;
    bool started_ = false;
};

// Made before main runs; never destroyed, as the program ends with _Exit.
[[maybe_unused]] ScriptedUser* const scripted_user = new ScriptedUser();

}  // namespace
