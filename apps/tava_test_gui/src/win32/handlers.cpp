// What the window does on its events: the first show, the choice of the
// visible screen, the login, the two timers, the update click and the result
// view, the diagnostics report with its job and notice, the reset of the
// user details, the Debug items and the restart of the program.

#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

#include <wx/clipbrd.h>

#include "common/debug.hpp"
#include "quorv_logger/log.hpp"
#include "tarnel_reporter/process.hpp"
#include "tava/device/managers.hpp"
#include "tava_test_gui/diagnostics.hpp"
#include "tava_test_gui/fatal.hpp"
#include "tava_test_gui/restart.hpp"
#include "tava_test_gui/state.hpp"
#include "tava_test_gui/win32/main_window.hpp"
#include "tava_test_gui/win32/message_box.hpp"

namespace tava_test_gui::win32 {

namespace {

// Target name for this window's log lines.
constexpr std::string_view kLogTarget = "tava_test_gui::win32";

using namespace std::chrono_literals;

// Timer periods in milliseconds: the device timer ticks four times a second and the connection
// check twice a second.
constexpr int kDeviceTimerMs = 250;
constexpr int kConnectionTimerMs = 500;

// Shown with Yes/No buttons when a device-timer tick finds the manager disconnected; Yes restarts
// the program.
constexpr std::string_view kLostManagerText =
    "Oh snap! Looks like we lost the communication with your tava unit. This might have happened "
    "because:\r\n\r\n  \u2022 The unit was unplugged\r\n  \u2022 The code crashed (a report "
    "should already have been sent)\r\n\r\nDo you wish to restart the application?";

// Logged when a report notice arrives but the state holds no report job, so there is nothing to
// join.
constexpr std::string_view kNoReportJob =
    "`on_diagnostic_report_sent` was triggered, but `state.diagnostic_report_result` returned "
    "None. This means something else consumed the report before the GUI";
constexpr std::string_view kReportJobFailed =
    "Failed to join the diagnostic report handle. This usually means the report panicked.";

// Reads a text control as a UTF-8 std::string, the reverse of the FromUTF8 calls that fill the
// fields in on_init.
std::string text_of(const wxTextCtrl* input) {
    return input->GetValue().utf8_string();
}

}  // namespace

// ---- the first show and the screens ------------------------------------------

void MainWindow::on_init() {
    // Only reads the state. ChangeValue fills the login fields from the saved details without
    // emitting a text-change event.
    auto state = state_.borrow();
    login_.name.input->ChangeValue(wxString::FromUTF8(state->user_details.name));
    login_.email.input->ChangeValue(wxString::FromUTF8(state->user_details.email));

    // Every screen gets its content before show_screen picks one, so the first frame to appear is
    // already filled.
    connection_.update(*state, resources_);
    show_unit_picture(waiting_, *state, resources_);
    show_warning(comm_error_, resources_);
    simple_integrity_.load_images(*state, resources_);

    // Reveals the panel for state.screen and starts the timer that screen needs before the window
    // is shown, so the user never sees an empty or wrong panel.
    show_screen(*state);
    start_timer_of(*state);
    window_->Show();
}

// Login starts no timer: on_login starts the device timer once the details are valid.
void MainWindow::start_timer_of(const app::AppState& state) {
    switch (state.screen) {
        case app::Screen::Connection:
            // on_connection_timer calls fatal_error for these two statuses, so the connection
            // timer must not run while either one is set.
            if (state.connection_status != app::ConnectionStatus::NewVersionAvailable &&
                state.connection_status != app::ConnectionStatus::Windows10Required) {
                connection_.timer->Start(kConnectionTimerMs);
            }
            break;
        case app::Screen::Login:
            break;
        case app::Screen::Waiting:
        case app::Screen::CommError:
        case app::Screen::SimpleIntegrity:
            device_timer_->Start(kDeviceTimerMs);
            break;
    }
}

// Called on every device tick (every 250 ms), so this returns early when the wanted panel is
// already visible and skips the hide-all and relayout.
void MainWindow::show_screen(const app::AppState& state) {
    wxPanel* wanted = frame(state.screen);
    if (wanted->IsShown()) {
        return;
    }
    for (wxPanel* panel : {login_frame_, waiting_frame_, simple_integrity_frame_, connection_frame_,
                           comm_error_frame_}) {
        // All five panels are hidden first, because at most one should take space in the window's
        // sizer.
        panel->Hide();
    }
    wanted->Show();
    // Layout hands the freed space to the panel that was just shown.
    window_->Layout();
}

// ---- login ------------------------------------------------------------------------

void MainWindow::on_login() {
    // The fields are copied into the state before the check, so incomplete input also replaces the
    // details in memory. Nothing is saved and no device manager is started until the check passes.
    auto state = state_.borrow_mut();
    state->user_details.name = text_of(login_.name.input);
    state->user_details.email = text_of(login_.email.input);
    if (!state->user_details.complete()) {
        message_box(window_, "Bad credentials", "Invalid Name/Email", BoxButtons::Ok,
                    BoxIcon::Error);
        return;
    }
    login_frame_->Hide();
    waiting_frame_->Show();
    window_->Layout();
    // The details are saved and passed to the crash reporter first. The manager is started next,
    // and the device timer starts last so its ticks begin after the manager exists.
    state->save_user_details();
    state::set_crash_reporter_user(state->user_details);
    state->start_device_manager();
    device_timer_->Start(kDeviceTimerMs);
}

// ---- the timers --------------------------------------------------------------------

void MainWindow::on_device_timer() {
    // While a handler holds the state, for example during its open message box, the tick is
    // dropped. dispatch never defers timer events, because needs_state returns false for them.
    auto borrowed = state_.try_borrow_mut();
    if (!borrowed) {
        return;  // a handler's box is open: this tick skips its turn
    }
    auto& state = *borrowed;
    // No receiver means no device manager has been started yet, as on the login screen, so there
    // is nothing to poll.
    if (!state->tava_receiver) {
        return;
    }
    if (!state->on_tava()) {
        return;
    }
    show_screen(*state);

    // The device timer is stopped whether or not the user restarts, so the box is not raised again
    // on every tick. The state stays borrowed while the box is open, so other state events are
    // deferred until it closes.
    if (!state->manager_connected) {
        if (message_box(window_, "Tava communication interrupted", kLostManagerText,
                        BoxButtons::YesNo, BoxIcon::Error) == wxID_YES) {
            restart_application([this] { quit(); });
        }
        device_timer_->Stop();
    }

    // The loading picture appears only on the waiting screen, and only while a unit is present but
    // not yet ready.
    if (waiting_frame_->IsShown() && state->tava_present && !state->tava_ready) {
        show_loading(waiting_, resources_);
    }

    state->test_plan_changed = false;
    state->updated_tests.clear();

    // The flag is cleared here, so the unit images and versions are refreshed once per firmware
    // change rather than on every tick.
    if (state->firmware_changed) {
        state->firmware_changed = false;
        simple_integrity_.refresh_unit_images(*state, resources_);
        simple_integrity_.set_active_firmware(state->active_firmware);
        // With no next version, the target version shown on the screen is cleared.
        if (const auto version = state->next_firmware_version()) {
            simple_integrity_.set_target_version(*version);
        } else {
            simple_integrity_.clear_target_version();
        }
    }

    simple_integrity_.update_progress(state->update_progress);

    // The mutable borrow is released first because show_results borrows the state itself.
    if (state->run_timer.finished() != nullptr) {
        state.release();
        show_results();
    }
}

// Each tick either rechecks the environment or, once the status is Ok, leaves for the login or
// waiting screen and stops this timer.
void MainWindow::on_connection_timer() {
    auto borrowed = state_.try_borrow_mut();
    if (!borrowed) {
        return;
    }
    auto& state = *borrowed;
    switch (state->connection_status) {
        case app::ConnectionStatus::NoInternet:
        case app::ConnectionStatus::AlreadyPluggedIn:
            // No internet takes precedence. With internet, a monitor found within 100 ms means a
            // unit is already plugged in; otherwise the status becomes Ok and the next tick, 500
            // ms later, moves on.
            if (!state->check_internet()) {
                state->connection_status = app::ConnectionStatus::NoInternet;
                connection_.show(app::ConnectionStatus::NoInternet, resources_);
            } else if (tava::device::find_tava_monitor(std::nullopt, 100ms).has_value()) {
                state->connection_status = app::ConnectionStatus::AlreadyPluggedIn;
                connection_.show(app::ConnectionStatus::AlreadyPluggedIn, resources_);
            } else {
                state->connection_status = app::ConnectionStatus::Ok;
            }
            break;
        case app::ConnectionStatus::Ok:
            // Complete saved details skip the login screen and go straight to waiting, with the
            // manager and device timer started just as on_login does.
            if (state->user_details.complete()) {
                state->screen = app::Screen::Waiting;
                state->start_device_manager();
                device_timer_->Start(kDeviceTimerMs);
            } else {
                state->screen = app::Screen::Login;
            }
            connection_.timer->Stop();
            show_screen(*state);
            break;
        case app::ConnectionStatus::NewVersionAvailable:
        case app::ConnectionStatus::Windows10Required:
            // start_timer_of never starts this timer in these two states, so reaching here is
            // treated as fatal.
            fatal_error("Connection check timer started with invalid version");
    }
}

// ---- the update and its result ----------------------------------------------------

void MainWindow::on_update_firmware() {
    // Tests start only from an idle run timer with a manager present, so a second click during a
    // run sends nothing. The update start time is still set on every click.
    auto state = state_.borrow_mut();
    if (std::holds_alternative<app::RunTimer::Idle>(state->run_timer.variant()) &&
        state->tava_manager) {
        state->tava_manager->send_command(tava_manager::ManagerCommand::StartTests{});
        state->run_timer = app::RunTimer::Running{common::now()};
        QLOG(quorv_logger::Level::Trace, "tava_test_gui", "Running tests");
    }
    simple_integrity_.set_update_start(common::now());
}

// The first row whose status is a failure supplies the details to show. With no failed row,
// nullopt is passed. Callers must release any mutable borrow before calling this.
void MainWindow::show_results() {
    auto state = state_.borrow();
    for (const auto& row : state->test_list.rows()) {
        if (row.status.kind() == tava::device::test::TestStatus::Kind::Failure) {
            simple_integrity_.show_result(row.details);
            return;
        }
    }
    simple_integrity_.show_result(std::nullopt);
}

// ---- the diagnostics report --------------------------------------------------------

void MainWindow::on_get_diagnostics_report() {
    auto state = state_.borrow_mut();
    // The title shows the report is being generated even when a job already exists, in which case
    // no second job starts.
    window_->SetTitle(wxString::FromUTF8(normal_title() + " - (Generating report)"));
    if (state->diagnostic_report_result) {
        return;
    }
    // The job's body writes the report and calls the sender from report_generated_, which queues
    // EVT_TAVA_REPORT_GENERATED to the window. That event leads to on_report_notice(false).
    state->diagnostic_report_result.emplace("", [done = report_generated_->sender()] {
        return write_diagnostic_report([&done] { done.signal(); });
    });
}

void MainWindow::on_diagnostic_report_generated() {
    on_report_notice(false);
}

void MainWindow::on_diagnostic_report_sent() {
    on_report_notice(true);
}

// Handles both notices; sent picks between logging and showing results, or showing the user a box
// and opening the report.
void MainWindow::on_report_notice(bool sent) {
    auto state = state_.borrow_mut();
    // The title is restored first, so every path below, including the early returns, leaves the
    // normal title.
    window_->SetTitle(wxString::FromUTF8(normal_title()));
    if (!state->diagnostic_report_result) {
        LOG_ERROR("{}", kNoReportJob);
        return;
    }
    // The job is taken out of the state before joining, so a later diagnostics request can start a
    // new job.
    auto job = std::move(*state->diagnostic_report_result);
    state->diagnostic_report_result.reset();
    // join gives nullopt when the job could not be joined; otherwise it gives the report's own
    // success or error.
    std::optional<ReportResult> result = job.join();
    if (!result) {
        LOG_ERROR("{}", kReportJobFailed);
        return;
    }
    if (sent) {
        if (!*result) {
            LOG_ERROR("Failed to send report: {}", common::debug_string(result->error()));
        } else {
            LOG_INFO("Report sent successfully");
        }
        // The borrow is dropped because show_results borrows the state again.
        state.release();
        show_results();
        return;
    }
    if (!*result) {
        message_box(window_, "Report error",
                    "Failed to generate report: " + result->error().message(), BoxButtons::Ok,
                    BoxIcon::Error);
        return;
    }
    message_box(window_, "Report",
                "Report generated. It will be opened in the Windows file explorer", BoxButtons::Ok,
                BoxIcon::Information);
    // The first * unwraps the joined optional and the second takes the archive path from the
    // successful result.
    open_report(**result);
}

void MainWindow::open_report(const std::filesystem::path& archive) {
    std::string path = archive.string();
    std::vector<std::string> args{path};
    // Explorer is started detached with the archive path. Only if it fails to start does the path
    // go to the clipboard.
    if (tarnel_reporter::process::start_detached("explorer", args)) {
        return;
    }
    if (wxTheClipboard->Open()) {
        // The clipboard takes ownership of the data object, so it is not deleted here.
        wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(path)));
        wxTheClipboard->Close();
    }
    message_box(window_, "Report error",
                "Failed to open report. The report path was copied to the clipboard",
                BoxButtons::Ok, BoxIcon::Error);
}

// ---- reset, debug, restart ----------------------------------------------------------

void MainWindow::on_reset_user_preferences() {
    // Nothing changes unless the user answers Yes.
    if (message_box(window_, "Reset user information",
                    "Reseting user information will restart the application. Continue anyway?",
                    BoxButtons::YesNo, BoxIcon::Warning) != wxID_YES) {
        return;
    }
    // The state is held from here until the restart, so dispatch defers any state event that
    // arrives while the following box is open.
    auto state = state_.borrow_mut();
    state::clear_user_details();
    message_box(window_, "User information cleared", "User information cleared", BoxButtons::Ok,
                BoxIcon::Information);
    restart_application([this] { quit(); });
}

void MainWindow::on_debug_menu(int item_id) {
    // A read-only borrow is enough: only the panic-tava item reads the state.
    auto state = state_.borrow();
    if (item_id == hard_crash_item_->GetId()) {
        // An illegal instruction: a native crash, for the crash handler to
        // record.
        __builtin_trap();
    } else if (item_id == panic_item_->GetId()) {
        fatal_error("Testing panic crash");
    } else if (item_id == panic_tava_item_->GetId()) {
        // The panic command is sent only to a connected manager that exists; otherwise a box with
        // no owner reports it.
        if (state->manager_connected) {
            if (state->tava_manager) {
                state->tava_manager->send_command(tava_manager::ManagerCommand::PanicTest{});
            }
        } else {
            message_box(nullptr, "Debugging", "The tava thread is not yet running", BoxButtons::Ok,
                        BoxIcon::Error);
        }
    }
}

}  // namespace tava_test_gui::win32
