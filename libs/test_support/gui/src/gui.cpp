/*
 * Answers modal dialogs for the tests and waits for windows to settle. One process-wide HookState,
 * guarded by its mutex, holds three things: the answers and callbacks queued by queue_answer and
 * while_next_box_open, and the records that take_message_boxes hands out. AnsweringHook consumes
 * one answer and one callback per dialog, in the order they were queued. pump_until and
 * pump_until_laid_out drive the active event loop until a condition holds or the time limit runs
 * out; the second forces repaints until the window tree stops moving.
 */
#include "gui_test_support/gui.hpp"

#include <deque>
#include <mutex>

#include <wx/app.h>
#include <wx/eventfilter.h>
#include <wx/evtloop.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>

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
    // The value returned here is what ShowModal gives back, as the harness tests check; a queued
    // answer overrides the default, which is wxID_NO when the style holds both the wxYES and wxNO
    // bits and wxID_OK otherwise.
    int Enter(wxDialog* dialog) override {
        auto& state = hook_state();
        MessageBoxRecord record;
        record.title = dialog->GetTitle().utf8_string();
        record.owner = dialog->GetParent();
        // Only message boxes contribute text and style; other dialogs are recorded with their
        // title and owner.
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
        // The callback runs with the mutex released, so it may queue answers or callbacks itself
        // without locking the mutex a second time.
        if (during) {
            during();
        }
        std::lock_guard lock(state.mutex);
        // The record is added only after the callback, so a take_message_boxes call inside the
        // callback does not yet see this box.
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

// Each pass waits up to 50 ms for an event, then pumps; the condition is checked before the first
// wait, so one already true returns at once, even with a zero limit.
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

namespace {

/// Counts the paint events of the windows of one top-level window.
class PaintCounter : public wxEventFilter {
public:
    // The filter is global: it sees the events of every window in the process until the destructor
    // removes it.
    explicit PaintCounter(wxWindow& top) : top_(top) { wxEvtHandler::AddFilter(this); }
    ~PaintCounter() override { wxEvtHandler::RemoveFilter(this); }
    PaintCounter(const PaintCounter&) = delete;
    PaintCounter& operator=(const PaintCounter&) = delete;

    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() == wxEVT_PAINT) {
            auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
            if (window != nullptr && wxGetTopLevelParent(window) == &top_) {
                ++paints_;
            }
        }
        // Event_Skip lets the paint be handled as usual; the filter only counts.
        return Event_Skip;
    }
    int paints() const { return paints_; }

private:
    wxWindow& top_;
    int paints_ = 0;
};

struct Placement {
    const wxWindow* window;
    wxRect rect;
    wxSize client;
    bool shown;
    bool operator==(const Placement&) const = default;
};

// Depth first, parent before children, so two walks of an unchanged tree give equal vectors.
void collect_placements(const wxWindow& window, std::vector<Placement>& out) {
    out.push_back({&window, window.GetRect(), window.GetClientSize(), window.IsShown()});
    for (const wxWindow* child : window.GetChildren()) {
        collect_placements(*child, out);
    }
}

}  // namespace

bool pump_until_laid_out(wxWindow& window, std::chrono::milliseconds limit) {
    wxWindow* top = wxGetTopLevelParent(&window);
    if (top == nullptr) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Once the deadline has passed this is zero or negative, so pump_until gives up at its first
    // check unless a paint has already arrived.
    const auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
    };
    PaintCounter counter(*top);
    pump();
    for (;;) {
        std::vector<Placement> before;
        collect_placements(*top, before);
        const int drawn = counter.paints();
        // The forced refresh gives a paint to wait for even when nothing else changed, so each
        // pass ends after at least one draw.
        top->Refresh();
        if (!pump_until([&] { return counter.paints() > drawn; }, left())) {
            return false;
        }
        std::vector<Placement> after;
        collect_placements(*top, after);
        // Done only when a whole repaint left every position, size and visibility as it was and
        // the top window is on screen; otherwise measure again.
        if (after == before && top->IsShownOnScreen()) {
            return true;
        }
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
