#include "gui_test_support/gui.hpp"

#include <deque>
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

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto* loop = wxEventLoopBase::GetActive();
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        loop->DispatchTimeout(50);
        pump();
    }
    return true;
}

void settle() {
    pump();
    auto* loop = wxEventLoopBase::GetActive();
    for (int round = 0; loop != nullptr && round < 50 && loop->DispatchTimeout(50) > 0; ++round) {
        pump();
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

}  // namespace test_support::gui
