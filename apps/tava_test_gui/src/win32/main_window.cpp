// The window: building it, its one event binding, the dispatcher, the
// painting of the two orange screens, and the message loop with the power
// request held while it runs.

#include "tava_test_gui/win32/main_window.hpp"

#include <fmt/format.h>

#include <string>
#include <utility>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/evtloop.h>
#include <wx/sizer.h>

#include "tava_test_gui/app_info.hpp"
#include "tava_test_gui/fatal.hpp"
#include "tava_test_gui/power_request.hpp"
#include "toolkit.hpp"

// The init event is a command event queued by build. The two report events are thread events,
// queued through Notice senders.
wxDEFINE_EVENT(tava_test_gui::win32::EVT_TAVA_WINDOW_INIT, wxCommandEvent);
wxDEFINE_EVENT(tava_test_gui::win32::EVT_TAVA_REPORT_GENERATED, wxThreadEvent);
wxDEFINE_EVENT(tava_test_gui::win32::EVT_TAVA_REPORT_SENT, wxThreadEvent);

namespace tava_test_gui::win32 {

namespace {

// Ends the program through fatal_error when a toolkit constructor returns null, and otherwise
// passes the control through so it can be assigned in one expression.
template <class T>
T* created(T* control, std::string_view what) {
    if (control == nullptr) {
        fatal_error(fmt::format("Failed to create the {}", what));
    }
    return control;
}

}  // namespace

// The diagnostics handler appends a suffix to this title, and on_report_notice restores it.
std::string normal_title() {
    return std::string(kAppTitle);
}

// ---- notices -------------------------------------------------------------

Notice::Notice(wxEvtHandler* handler, wxEventType type) : target_(std::make_shared<Target>()) {
    target_->handler = handler;
    target_->type = type;
}

// Under the target's mutex, so after this returns no signal can queue an event to the handler.
void Notice::disconnect() {
    std::lock_guard lock(target_->mutex);
    target_->handler = nullptr;
}

void Notice::Sender::signal() const {
    // A sender with no target does nothing.
    if (!target_) {
        return;
    }
    // The lock keeps the window from going while the event is queued; once
    // it is gone, the handler is null.
    std::lock_guard lock(target_->mutex);
    if (target_->handler != nullptr) {
        wxQueueEvent(target_->handler, new wxThreadEvent(target_->type));
    }
}

// ---- building ----------------------------------------------------------------

MainWindow::MainWindow(app::AppState state, ResourceLoader resources)
    : state_(std::move(state)), resources_(std::move(resources)) {}

// The notices are disconnected first so that late signals queue nothing. The timers are stopped
// and deferred events dropped before the window is destroyed.
MainWindow::~MainWindow() {
    if (report_generated_) {
        report_generated_->disconnect();
    }
    if (report_sent_) {
        report_sent_->disconnect();
    }
    if (device_timer_) {
        device_timer_->Stop();
    }
    if (connection_.timer != nullptr) {
        connection_.timer->Stop();
    }
    deferred_.clear();
    if (window_ != nullptr) {
        // Deleted by the toolkit once no event of it is being handled.
        window_->Destroy();
    }
}

// Holds only a weak pointer, so an event that arrives after the MainWindow is gone is skipped
// instead of reaching freed memory.
class MainWindowUi::Relay {
public:
    explicit Relay(std::weak_ptr<MainWindow> main) : main_(std::move(main)) {}
    /// The one handler of the window and its controls.
    void on_event(wxEvent& event) {
        NoUnwindScope no_unwind;
        if (auto main = main_.lock()) {
            main->dispatch(event);
        } else {
            event.Skip();
        }
    }

private:
    std::weak_ptr<MainWindow> main_;
};

// The relay gets a weak copy of the same MainWindow this object owns.
MainWindowUi::MainWindowUi(std::shared_ptr<MainWindow> main)
    : main_(std::move(main)), relay_(std::make_unique<Relay>(main_)) {}

MainWindowUi::MainWindowUi(MainWindowUi&&) noexcept = default;

// Every binding is removed before the MainWindow is released, so the toolkit never calls a relay
// or window that is gone.
MainWindowUi::~MainWindowUi() {
    for (auto& unbind : unbinders_) {
        unbind();
    }
    unbinders_.clear();
    main_.reset();
}

template <class Tag>
void MainWindowUi::bind(wxEvtHandler* handler, const Tag& type) {
    // Each binding records a matching unbinder that uses the same handler, type and relay pointer.
    handler->Bind(type, &Relay::on_event, relay_.get());
    unbinders_.push_back(
        [handler, type, relay = relay_.get()] { handler->Unbind(type, &Relay::on_event, relay); });
}

MainWindowUi MainWindow::build(app::AppState state, ResourceLoader resources) {
    std::shared_ptr<MainWindow> main(new MainWindow(std::move(state), std::move(resources)));
    MainWindow& w = *main;

    // The icon is optional; without it, the window keeps the toolkit's default icons.
    w.icon_ = w.resources_.icon_group("UPDATER");

    w.window_ = created(new wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(normal_title()),
                                    wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE),
                        "window");
    // The 650x550 size is in device-independent pixels and is scaled for the display.
    w.window_->SetSize(w.window_->FromDIP(wxSize(650, 550)));
    w.window_->Centre();
    if (w.icon_) {
        w.window_->SetIcons(*w.icon_);
    }

    w.menu_bar_ = created(new wxMenuBar(), "menu bar");
    w.file_menu_ = created(new wxMenu(), "menu \"File\"");
    w.menu_bar_->Append(w.file_menu_, "File");
    w.window_->SetMenuBar(w.menu_bar_);

    // The device timer's owner is the window, so its ticks arrive as the window's wxEVT_TIMER
    // events.
    w.device_timer_ = std::make_unique<wxTimer>(w.window_, wxWindow::NewControlId());

    w.report_generated_ = std::make_unique<Notice>(w.window_, EVT_TAVA_REPORT_GENERATED);
    w.report_sent_ = std::make_unique<Notice>(w.window_, EVT_TAVA_REPORT_SENT);

    // Every screen panel starts hidden; show_screen reveals one at a time.
    auto frame = [&](std::string_view what) {
        auto* panel = created(new wxPanel(w.window_, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                          wxBORDER_NONE | wxTAB_TRAVERSAL),
                              what);
        panel->Hide();
        return panel;
    };
    w.connection_frame_ = frame("connection frame");
    w.login_frame_ = frame("login frame");
    w.waiting_frame_ = frame("waiting frame");
    w.comm_error_frame_ = frame("communication-error frame");
    w.simple_integrity_frame_ = frame("firmware-update frame");

    auto item = [](wxMenu* menu, const char* text) {
        return created(menu->Append(wxWindow::NewControlId(), text),
                       fmt::format("menu item \"{}\"", text));
    };
    w.diagnostics_item_ = item(w.file_menu_, "Get diagnostics report");
    w.debug_menu_ = created(new wxMenu(), "menu \"Debug\"");
    created(w.file_menu_->AppendSubMenu(w.debug_menu_, "Debug"), "submenu \"Debug\"");
    created(w.file_menu_->AppendSeparator(), "menu separator");
    w.exit_item_ = item(w.file_menu_, "Exit");
    w.hard_crash_item_ = item(w.debug_menu_, "Hard crash test");
    w.panic_item_ = item(w.debug_menu_, "Panic test");
    w.panic_tava_item_ = item(w.debug_menu_, "Panic tava test");
    w.reset_item_ = item(w.debug_menu_, "Reset user preferences");

    // A screen that fails to build ends the program, so the handlers can assume all five screens
    // exist.
    if (!w.connection_.build(w.connection_frame_)) {
        fatal_error("Failed to build the connection screen");
    }
    if (!w.login_.build(w.login_frame_)) {
        fatal_error("Failed to build the login screen");
    }
    if (!w.waiting_.build(w.waiting_frame_, PictureScreen::kWaiting)) {
        fatal_error("Failed to build the waiting screen");
    }
    if (!w.comm_error_.build(w.comm_error_frame_, PictureScreen::kCommError)) {
        fatal_error("Failed to build the communication-error screen");
    }
    if (!w.simple_integrity_.build(w.simple_integrity_frame_)) {
        fatal_error("Failed to build the firmware-update screen");
    }

    // The window handle takes shared ownership of the MainWindow, and the relay gets a weak
    // reference to it.
    MainWindowUi ui(main);
    ui.bind(w.window_, EVT_TAVA_WINDOW_INIT);
    ui.bind(w.window_, EVT_TAVA_REPORT_GENERATED);
    ui.bind(w.window_, EVT_TAVA_REPORT_SENT);
    ui.bind(w.window_, wxEVT_BUTTON);
    ui.bind(w.window_, wxEVT_MENU);
    ui.bind(w.window_, wxEVT_TIMER);
    ui.bind(w.window_, wxEVT_CLOSE_WINDOW);
    // The connection screen's timer belongs to its frame; timer ticks do
    // not travel up to the window.
    ui.bind(w.connection_frame_, wxEVT_TIMER);
    ui.bind(w.connection_frame_, wxEVT_PAINT);
    ui.bind(w.comm_error_frame_, wxEVT_PAINT);

    auto* grid = new wxBoxSizer(wxVERTICAL);
    int margin = w.window_->FromDIP(5);
    for (wxPanel* panel : {w.connection_frame_, w.login_frame_, w.waiting_frame_,
                           w.comm_error_frame_, w.simple_integrity_frame_}) {
        // All five panels share proportion 1, but hidden ones take no space, so the visible panel
        // fills the window less a 5-pixel border.
        grid->Add(panel, 1, wxEXPAND | wxALL, margin);
    }
    w.window_->SetSizer(grid);

    // The first event: the screens are filled and the window shows.
    wxQueueEvent(w.window_, new wxCommandEvent(EVT_TAVA_WINDOW_INIT, w.window_->GetId()));
    // The init event is queued before this returns, so on_init runs from the event loop once run
    // starts it.
    return ui;
}

void MainWindow::run(app::AppState state) {
    ToolkitSession toolkit;
    if (!toolkit.start()) {
        fatal_error("GUI toolkit failed to initialise");
    }
    {
        // The window handle lives in an inner scope, so the window is torn down before
        // ToolkitSession cleans up the toolkit at the end of run.
        MainWindowUi ui = build(std::move(state), ResourceLoader());
        {
            // The power request is held exactly as long as the loop runs.
            PowerRequest awake;
            wxGUIEventLoop loop;
            // Handlers run inside the loop only, so it is running when they
            // quit.
            ui->set_quit_action([&loop] { loop.ScheduleExit(); });
            loop.Run();
        }
        // The quit action captured the loop by reference, so it is cleared once the loop object is
        // gone.
        ui->set_quit_action({});
    }
}

void MainWindow::quit() {
    // Each request is counted even when no quit action is set, as happens before or after the
    // loop.
    ++quit_requests_;
    if (quit_action_) {
        quit_action_();
    }
}

wxPanel* MainWindow::frame(app::Screen screen) const {
    switch (screen) {
        case app::Screen::Connection:
            return connection_frame_;
        case app::Screen::Login:
            return login_frame_;
        case app::Screen::Waiting:
            return waiting_frame_;
        case app::Screen::CommError:
            return comm_error_frame_;
        case app::Screen::SimpleIntegrity:
            return simple_integrity_frame_;
    }
    // Reached only for a value outside the listed screens, which falls back to the login panel.
    return login_frame_;
}

// ---- dispatch -------------------------------------------------------------------

bool MainWindow::needs_state(const wxEvent& event) const {
    // Window init, report notices, and every button or menu item except Close and Exit need the
    // state. Timers, paint and close events do not, so they are never deferred.
    wxEventType type = event.GetEventType();
    if (type == EVT_TAVA_WINDOW_INIT || type == EVT_TAVA_REPORT_GENERATED ||
        type == EVT_TAVA_REPORT_SENT) {
        return true;
    }
    if (type == wxEVT_BUTTON) {
        auto* close = simple_integrity_.close_button();
        return close == nullptr || event.GetId() != close->GetId();
    }
    if (type == wxEVT_MENU) {
        return event.GetId() != exit_item_->GetId();
    }
    return false;
}

void MainWindow::dispatch(wxEvent& event) {
    // While a handler holds the state, a state event is cloned and queued. A later dispatch
    // replays the queue in arrival order.
    if (state_.in_use() && needs_state(event)) {
        // A handler's message box is open: this waits for the state.
        deferred_.emplace_back(event.Clone());
        return;
    }
    handle_event(event);
    replay_deferred();
}

void MainWindow::replay_deferred() {
    // The guard stops nested replays when a replayed handler opens a modal box whose loop
    // dispatches again.
    if (replaying_) {
        return;
    }
    replaying_ = true;
    // Replay stops as soon as a replayed handler leaves the state in use, and the remaining events
    // wait for the next dispatch.
    while (!deferred_.empty() && !state_.in_use()) {
        std::unique_ptr<wxEvent> event = std::move(deferred_.front());
        deferred_.pop_front();
        handle_event(*event);
    }
    replaying_ = false;
}

void MainWindow::handle_event(wxEvent& event) {
    // The update screen sees every event first, before the window's own routing.
    simple_integrity_.handle_event(event);

    wxEventType type = event.GetEventType();
    int id = event.GetId();
    if (type == EVT_TAVA_WINDOW_INIT) {
        on_init();
    } else if (type == wxEVT_PAINT) {
        auto* object = event.GetEventObject();
        if (object == connection_frame_ || object == comm_error_frame_) {
            paint_frame(static_cast<wxPanel*>(object));
        } else {
            event.Skip();
        }
    } else if (type == wxEVT_BUTTON) {
        auto* close = simple_integrity_.close_button();
        auto* update = simple_integrity_.update_button();
        if (close != nullptr && id == close->GetId()) {
            quit();
        } else if (login_.ok != nullptr && id == login_.ok->GetId()) {
            on_login();
        } else if (update != nullptr && id == update->GetId()) {
            on_update_firmware();
        }
    } else if (type == wxEVT_MENU) {
        if (id == panic_tava_item_->GetId() || id == hard_crash_item_->GetId() ||
            id == panic_item_->GetId()) {
            on_debug_menu(id);
        } else if (id == exit_item_->GetId()) {
            quit();
        } else if (id == reset_item_->GetId()) {
            on_reset_user_preferences();
        } else if (id == diagnostics_item_->GetId()) {
            on_get_diagnostics_report();
        }
    } else if (type == wxEVT_TIMER) {
        // Timers are told apart by their object, because the connection timer belongs to another
        // panel.
        wxTimer* timer = &static_cast<wxTimerEvent&>(event).GetTimer();
        if (timer == connection_.timer) {
            on_connection_timer();
        } else if (timer == device_timer_.get()) {
            on_device_timer();
        }
    } else if (type == EVT_TAVA_REPORT_GENERATED) {
        on_diagnostic_report_generated();
    } else if (type == EVT_TAVA_REPORT_SENT) {
        on_diagnostic_report_sent();
    } else if (type == wxEVT_CLOSE_WINDOW) {
        // The window stays until the loop has ended and `run` tears it down.
        quit();
    } else {
        event.Skip();
    }
}

void MainWindow::paint_frame(wxPanel* frame) {
    wxPaintDC dc(frame);
    // Only the box around the update region is painted; an empty box falls back to the whole
    // client area.
    wxRect area = frame->GetUpdateRegion().GetBox();
    if (area.IsEmpty()) {
        area = frame->GetClientRect();
    }
    // Filled orange with no outline first, then outlined one pixel in a darker orange with no
    // fill.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(240, 133, 50)));
    dc.DrawRectangle(area);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(wxColour(193, 100, 40), 1));
    dc.DrawRectangle(area);
}

}  // namespace tava_test_gui::win32
