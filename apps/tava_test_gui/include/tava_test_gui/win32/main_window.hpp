#pragma once
// This folder holds the program's window, written with wxWidgets: its
// screens, the main window and its handlers (which call into the core for
// everything that is not about screens), the message boxes and the resource
// loader.
//
// The program's one window: its File menu, its device timer, the two
// notices of the diagnostics report and the five screens stacked in one
// place, only one of them visible. Every event of the window and its
// controls reaches one dispatcher, `MainWindow::handle_event`, which hands it
// to the firmware-update screen first and then to the handler of its kind.
//
// The application state sits in a borrow cell: a handler takes it for its
// whole run. While it is taken (a handler's message box is open and the
// box's own loop goes on delivering the window's events) the two timer ticks
// skip their turn; every other event that needs the state is kept and
// handled, in order, as soon as the state is free again.

#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <wx/event.h>
#include <wx/frame.h>
#include <wx/iconbndl.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include "tava_test_gui/app_state.hpp"
#include "tava_test_gui/diagnostics.hpp"
#include "tava_test_gui/win32/borrow_cell.hpp"
#include "tava_test_gui/win32/connection.hpp"
#include "tava_test_gui/win32/login.hpp"
#include "tava_test_gui/win32/picture_screen.hpp"
#include "tava_test_gui/win32/resources.hpp"
#include "tava_test_gui/win32/simple_integrity.hpp"

namespace tava_test_gui::win32 {

/// "Tava Updater v0.21.8".
std::string normal_title();

/// The window's first event: it fills the screens and shows the window.
wxDECLARE_EVENT(EVT_TAVA_WINDOW_INIT, wxCommandEvent);
/// The diagnostics report is written (or failed).
wxDECLARE_EVENT(EVT_TAVA_REPORT_GENERATED, wxThreadEvent);
/// The diagnostics report is sent (nothing signals it yet).
wxDECLARE_EVENT(EVT_TAVA_REPORT_SENT, wxThreadEvent);

/// A notice that any thread may signal and that arrives as an event on the
/// GUI thread. Once the notice is disconnected (its window is gone) a signal
/// does nothing.
class Notice {
public:
    struct Target {
        std::mutex mutex;
        wxEvtHandler* handler = nullptr;
        wxEventType type = wxEVT_NULL;
    };

    /// The signalling end; copies share the notice.
    class Sender {
    public:
        /// Queues the notice's event for the GUI thread; nothing once the
        /// notice is disconnected.
        void signal() const;

    private:
        friend class Notice;
        explicit Sender(std::shared_ptr<Target> target) : target_(std::move(target)) {}
        std::shared_ptr<Target> target_;
    };

    Notice(wxEvtHandler* handler, wxEventType type);
    ~Notice() { disconnect(); }
    Notice(const Notice&) = delete;
    Notice& operator=(const Notice&) = delete;

    Sender sender() const { return Sender(target_); }
    wxEventType type() const { return target_->type; }
    /// From now on a signal does nothing.
    void disconnect();

private:
    std::shared_ptr<Target> target_;
};

class MainWindowUi;

class MainWindow {
public:
    /// Builds the window over `state`, runs the toolkit's message loop until
    /// the window quits, and tears everything down again. Holds the system
    /// awake meanwhile. Starts the toolkit unless it already runs; when it
    /// cannot start, the program ends.
    static void run(app::AppState state);
    /// Builds the window (hidden; its init event is queued) without running
    /// a loop.
    static MainWindowUi build(app::AppState state, ResourceLoader resources);

    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;
    /// Disconnects the notices, stops the timers and destroys the window.
    ~MainWindow();

    /// Every event of the window arrives here (through the binding, which
    /// keeps events that need a busy state until it is free).
    void handle_event(wxEvent& event);

    // ---- the handlers ---------------------------------------------------
    void on_init();
    /// Makes the frame of the state's screen the only visible one.
    void show_screen(const app::AppState& state);
    void on_login();
    void on_device_timer();
    void on_connection_timer();
    void on_update_firmware();
    void show_results();
    void on_get_diagnostics_report();
    void on_diagnostic_report_generated();
    void on_diagnostic_report_sent();
    void on_reset_user_preferences();
    void on_debug_menu(int item_id);
    /// Ends the message loop that `run` runs.
    void quit();

    // ---- what tests look at ---------------------------------------------
    BorrowCell<app::AppState>& state() { return state_; }
    wxFrame* window() const { return window_; }
    wxMenu* file_menu() const { return file_menu_; }
    wxMenu* debug_menu() const { return debug_menu_; }
    wxMenuItem* diagnostics_item() const { return diagnostics_item_; }
    wxMenuItem* hard_crash_item() const { return hard_crash_item_; }
    wxMenuItem* panic_item() const { return panic_item_; }
    wxMenuItem* panic_tava_item() const { return panic_tava_item_; }
    wxMenuItem* reset_item() const { return reset_item_; }
    wxMenuItem* exit_item() const { return exit_item_; }
    wxTimer* device_timer() const { return device_timer_.get(); }
    Notice::Sender report_generated() const { return report_generated_->sender(); }
    Notice::Sender report_sent() const { return report_sent_->sender(); }
    wxPanel* frame(app::Screen screen) const;
    ConnectionScreen& connection() { return connection_; }
    LoginScreen& login() { return login_; }
    PictureScreen& waiting() { return waiting_; }
    PictureScreen& comm_error() { return comm_error_; }
    SimpleIntegrityScreen& simple_integrity() { return simple_integrity_; }
    const ResourceLoader& resources() const { return resources_; }
    /// How often the window asked its loop to end.
    int quit_requests() const { return quit_requests_; }
    /// What `quit` does besides counting (`run` ends its loop).
    void set_quit_action(std::function<void()> action) { quit_action_ = std::move(action); }
    /// Events kept while the state was in use, not yet handled.
    size_t deferred_events() const { return deferred_.size(); }

private:
    friend class MainWindowUi;
    MainWindow(app::AppState state, ResourceLoader resources);

    /// The binding's entry: keeps an event that needs the state while the
    /// state is in use, otherwise handles it and then whatever was kept.
    void dispatch(wxEvent& event);
    void replay_deferred();
    bool needs_state(const wxEvent& event) const;
    void paint_frame(wxPanel* frame);
    void start_timer_of(const app::AppState& state);
    void on_report_notice(bool sent);
    void open_report(const std::filesystem::path& archive);

    BorrowCell<app::AppState> state_;
    wxFrame* window_ = nullptr;
    wxMenuBar* menu_bar_ = nullptr;
    wxMenu* file_menu_ = nullptr;
    wxMenuItem* diagnostics_item_ = nullptr;
    wxMenu* debug_menu_ = nullptr;
    wxMenuItem* hard_crash_item_ = nullptr;
    wxMenuItem* panic_item_ = nullptr;
    wxMenuItem* panic_tava_item_ = nullptr;
    wxMenuItem* reset_item_ = nullptr;
    wxMenuItem* exit_item_ = nullptr;
    ResourceLoader resources_;
    std::optional<wxIconBundle> icon_;
    std::unique_ptr<wxTimer> device_timer_;
    std::unique_ptr<Notice> report_generated_;
    std::unique_ptr<Notice> report_sent_;
    wxPanel* connection_frame_ = nullptr;
    ConnectionScreen connection_;
    wxPanel* login_frame_ = nullptr;
    LoginScreen login_;
    wxPanel* waiting_frame_ = nullptr;
    PictureScreen waiting_;
    wxPanel* comm_error_frame_ = nullptr;
    PictureScreen comm_error_;
    wxPanel* simple_integrity_frame_ = nullptr;
    SimpleIntegrityScreen simple_integrity_;

    std::deque<std::unique_ptr<wxEvent>> deferred_;
    bool replaying_ = false;
    int quit_requests_ = 0;
    std::function<void()> quit_action_;
};

/// What the message loop runs with: the window and the binding of its one
/// event handler. Dropping it unbinds the handler, then releases the window.
class MainWindowUi {
public:
    MainWindowUi(MainWindowUi&&) noexcept;
    MainWindowUi& operator=(MainWindowUi&&) = delete;
    ~MainWindowUi();

    const std::shared_ptr<MainWindow>& main() const { return main_; }
    MainWindow* operator->() const { return main_.get(); }

private:
    friend class MainWindow;
    class Relay;
    explicit MainWindowUi(std::shared_ptr<MainWindow> main);
    template <class Tag>
    void bind(wxEvtHandler* handler, const Tag& type);

    std::shared_ptr<MainWindow> main_;
    std::unique_ptr<Relay> relay_;
    /// One per binding: undoes it.
    std::vector<std::function<void()>> unbinders_;
};

}  // namespace tava_test_gui::win32
