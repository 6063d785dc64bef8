// The window driven by the toolkit's events: its first show, its menus and
// screens, the login, the device tick and the lost manager, events that
// arrive while a box is open, the diagnostics report and "explorer", the
// reset, the Debug items, the power request around the loop, the painting of
// the orange screens, and what is left once the window is gone.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/evtloop.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>

#include "../power_request_life.hpp"
#include "common/channel.hpp"
#include "common/clock.hpp"
#include "gui_test_support/gui.hpp"
#include "platform/sim/machine.hpp"
#include "quorv_logger/capture.hpp"
#include "tava/device/event.hpp"
#include "tava/device/info.hpp"
#include "tava_test_gui/app_state.hpp"
#include "tava_test_gui/state.hpp"
#include "tava_test_gui/win32/main_window.hpp"
#include "tava_test_gui/win32/screen_style.hpp"

namespace tava_test_gui::win32 {
namespace {

namespace fs = std::filesystem;
namespace gui = test_support::gui;
using app::AppState;
using app::Screen;
using platform::sim::PowerCall;
using quorv_logger::Level;
using tava_manager::FirmwareStatus;
using tava_manager::ManagerEvent;

// The window's log target, under which it reports a report notice that finds no result.
constexpr std::string_view kTarget = "tava_test_gui::win32";
// The box text uses CRLF line breaks and UTF-8 bytes. The test below checks both the text and its
// length of 240 bytes.
constexpr std::string_view kLostManagerText =
    "Oh snap! Looks like we lost the communication with your tava unit. This might have happened "
    "because:\r\n\r\n  \xE2\x80\xA2 The unit was unplugged\r\n  \xE2\x80\xA2 The code crashed (a "
    "report should already have been sent)\r\n\r\nDo you wish to restart the application?";

void click(wxButton* button) {
    // Builds the button event by hand and processes it at once, so the handler has run before this
    // returns.
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

void select(MainWindow& w, wxMenuItem* item) {
    // Sends the menu event to the frame, where a menu selection would arrive, and runs its handler
    // before returning.
    wxCommandEvent event(wxEVT_MENU, item->GetId());
    event.SetEventObject(w.window());
    w.window()->ProcessWindowEvent(event);
}

void tick(wxTimer* timer, wxEvtHandler* owner) {
    // Delivers the timer's event to its owner immediately, whether or not the timer is running.
    wxTimerEvent event(*timer);
    owner->ProcessEvent(event);
}

std::vector<std::string> labels(wxMenu* menu) {
    std::vector<std::string> out;
    for (wxMenuItem* item : menu->GetMenuItems()) {
        // Separators show as "---". Other items show their label text without mnemonics or
        // accelerators.
        out.push_back(item->IsSeparator() ? "---" : item->GetItemLabelText().utf8_string());
    }
    return out;
}

std::vector<Screen> visible_screens(MainWindow& w) {
    std::vector<Screen> out;
    // The five screens are checked in a fixed order, so a result with more than one screen is
    // still comparable.
    for (Screen s : {Screen::Connection, Screen::Login, Screen::Waiting, Screen::CommError,
                     Screen::SimpleIntegrity}) {
        if (w.frame(s)->IsShown()) {
            out.push_back(s);
        }
    }
    return out;
}

class MainWindowTest : public ::testing::Test {
protected:
    // Drops boxes recorded before this test, so counts start from zero.
    void SetUp() override { gui::take_message_boxes(); }
    void TearDown() override {
        // The window is destroyed first, then pending toolkit work runs. Any box raised while it
        // went is discarded.
        ui.reset();
        gui::pump();
        gui::take_message_boxes();
    }

    /// A state whose device-manager events the test sends itself.
    AppState fed_state(Screen screen) {
        // The test keeps the sender, so no manager thread exists. `manager_connected` is set as if
        // one did, and the details given are complete.
        AppState state;
        auto [tx, rx] = common::channel<ManagerEvent>();
        events.emplace(std::move(tx));
        state.tava_receiver.emplace(std::move(rx));
        state.manager_connected = true;
        state.screen = screen;
        state.user_details = state::UserDetails("Ada", "ada@example.com", "u-1", "TAVA_USBC");
        return state;
    }
    void send(ManagerEvent e) { ASSERT_TRUE(events->send(std::move(e)).has_value()); }

    MainWindow& open(AppState state) {
        // The window is built hidden. The pump delivers its first event, which shows it.
        ui.emplace(MainWindow::build(std::move(state), ResourceLoader()));
        gui::pump();
        return *ui->main();
    }
    MainWindow& w() { return *ui->main(); }
    /// A login with a name too short: "Bad credentials" opens.
    void reject_login() {
        // ChangeValue sets the text without a change event. "Al" is two bytes, below what login
        // accepts.
        w().login().name.input->ChangeValue("Al");
        click(w().login().ok);
        gui::pump();
    }
    // The device timer belongs to the window itself, so the tick is delivered to the window.
    void device_tick() { tick(w().device_timer(), w().window()); }
    /// The own executable, startable on the simulated machine.
    void own_executable_runs() {
        // Registers the program so that a restart of the own executable can start on the simulated
        // machine and exit with 0.
        machine->programs().add("tava_test_gui",
                                [](platform::sim::ProgramRun&) -> platform::DWORD { return 0; });
    }
    std::vector<platform::sim::ProgramStart> starts_of(std::string_view program) {
        std::vector<platform::sim::ProgramStart> out;
        for (const auto& s : machine->programs().started()) {
            // Matches on the stem of argv[0], so a start by full path and one by bare name both
            // count.
            if (!s.argv.empty() && fs::path(s.argv[0]).stem() == program) {
                out.push_back(s);
            }
        }
        return out;
    }
    /// A finished diagnostics job in the state, as the notice finds it.
    void finished_job(ReportResult result) {
        // Fills the state's result slot with a job whose result is already fixed, as the notice
        // handler expects to find it.
        w().state().borrow_mut()->diagnostic_report_result.emplace(
            "", [result = std::move(result)] { return result; });
    }

    // The simulated machine is declared before the window, so it outlives it.
    platform::sim::ScopedMachine machine;
    quorv_logger::LogCapture logs;
    std::optional<tava_manager::EventSender> events;
    std::optional<MainWindowUi> ui;
};

// ---- first show, menus, screens ----------------------------------------------

TEST_F(MainWindowTest, HiddenUntilItsFirstEventThenShowsOneScreenWithItsTimer) {
    struct Case {
        Screen screen;
        app::ConnectionStatus status;
        bool device_timer;
        bool connection_timer;
        const char* name;
        const char* what;
    };
    // The device timer runs only on screens that follow the manager. The connection timer runs
    // only for NoInternet.
    const Case cases[] = {
        {Screen::Login, app::ConnectionStatus::Ok, false, false, "window_login",
         "The window on the login screen"},
        {Screen::Waiting, app::ConnectionStatus::Ok, true, false, "window_waiting",
         "The window on the waiting screen"},
        {Screen::CommError, app::ConnectionStatus::Ok, true, false, "window_comm_error",
         "The window on the communication-error screen"},
        {Screen::SimpleIntegrity, app::ConnectionStatus::Ok, true, false, "window_firmware",
         "The window on the firmware-update screen"},
        {Screen::Connection, app::ConnectionStatus::NoInternet, false, true,
         "window_connection_no_internet", "The window on the connection screen: no Internet"},
        {Screen::Connection, app::ConnectionStatus::Windows10Required, false, false,
         "window_connection_windows10", "The window on the connection screen: Windows 10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppState state = fed_state(c.screen);
        state.connection_status = c.status;
        ui.emplace(MainWindow::build(std::move(state), ResourceLoader()));
        // Building alone must not show the window; only the pump does.
        EXPECT_FALSE(w().window()->IsShown()) << "hidden until the init event";
        gui::pump();
        EXPECT_TRUE(w().window()->IsShown());
        EXPECT_EQ(w().window()->GetTitle().utf8_string(), "Tava Updater v0.21.8");
        EXPECT_EQ(visible_screens(w()), std::vector<Screen>{c.screen});
        EXPECT_EQ(w().device_timer()->IsRunning(), c.device_timer);
        EXPECT_EQ(w().connection().timer->IsRunning(), c.connection_timer);
        if (c.device_timer) {
            // Intervals are in milliseconds: device ticks every 250 ms, the connection check every
            // 500 ms.
            EXPECT_EQ(w().device_timer()->GetInterval(), 250);
        }
        if (c.connection_timer) {
            EXPECT_EQ(w().connection().timer->GetInterval(), 500) << "the connection check";
        }
        // Both timers are stopped so no tick changes the screen before the screenshot is taken.
        w().device_timer()->Stop();
        w().connection().timer->Stop();
        gui::save_screenshot(*w().window(), c.name, c.what);
        ui.reset();
        gui::pump();
    }
}

// The connection screen is never the program's first screen, but its tick
// works: with the status Ok it leads to the login or the waiting screen and
// stops, and a status that never starts it is a broken invariant.
TEST_F(MainWindowTest, TheConnectionTickLeadsOnOnceTheStatusIsOk) {
    common::ScopedVirtualClock clock;  // a started manager waits on it, never for real
    for (bool complete : {false, true}) {
        SCOPED_TRACE(complete ? "saved details complete" : "no details");
        AppState state = fed_state(Screen::Connection);
        if (!complete) {
            // A two-byte name makes the saved details incomplete.
            state.user_details.name = "Al";
        }
        MainWindow& win = open(std::move(state));
        ASSERT_TRUE(win.connection().timer->IsRunning());
        // The connection timer belongs to the connection screen's panel, so the tick goes there.
        tick(win.connection().timer, win.frame(Screen::Connection));
        gui::pump();
        EXPECT_FALSE(win.connection().timer->IsRunning());
        // Complete details lead to the waiting screen with a started manager and a running device
        // timer. Incomplete details lead to the login screen with neither.
        EXPECT_EQ(visible_screens(win),
                  std::vector<Screen>{complete ? Screen::Waiting : Screen::Login});
        EXPECT_EQ(win.device_timer()->IsRunning(), complete);
        EXPECT_EQ(win.state().borrow()->tava_manager.has_value(), complete);
        win.device_timer()->Stop();
        ui.reset();
        gui::pump();
    }
}

TEST_F(MainWindowTest, AConnectionTickWithAStatusThatNeverStartsItEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "fast");  // see TheCrashItemsEndTheProgram
    AppState state = fed_state(Screen::Login);
    // A status that never starts the connection timer. The tick below is forced anyway.
    state.connection_status = app::ConnectionStatus::NewVersionAvailable;
    MainWindow& win = open(std::move(state));
    EXPECT_EXIT(tick(win.connection().timer, win.frame(Screen::Connection)),
                ::testing::ExitedWithCode(kFatalExitCode),
                "Connection check timer started with invalid version");
}

TEST_F(MainWindowTest, FileMenuAndItsDebugSubmenuInOrder) {
    MainWindow& win = open(fed_state(Screen::Login));
    wxMenuBar* bar = win.window()->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetMenuCount(), 1u);
    EXPECT_EQ(bar->GetMenuLabelText(0).utf8_string(), "File");
    EXPECT_EQ(labels(win.file_menu()),
              (std::vector<std::string>{"Get diagnostics report", "Debug", "---", "Exit"}));
    EXPECT_EQ(win.file_menu()->GetMenuItems()[1]->GetSubMenu(), win.debug_menu());
    EXPECT_EQ(labels(win.debug_menu()),
              (std::vector<std::string>{"Hard crash test", "Panic test", "Panic tava test",
                                        "Reset user preferences"}));
    wxSize size = win.window()->GetSize();
    // The window's size is 650 by 550 device-independent pixels, scaled for the display.
    EXPECT_EQ(size, win.window()->FromDIP(wxSize(650, 550)));
}

// ---- login -----------------------------------------------------------------------

// Real input, as a person gives it: the toolkit's input simulator moves the
// X server's pointer and presses its keys, and the window reads what arrived.
TEST_F(MainWindowTest, TypingAndClickingReachTheLoginScreen) {
    // An empty state opens on the login screen, as the last assertion checks.
    MainWindow& win = open(AppState{});
    // Real input arrives asynchronously, so every step waits by pumping until its effect is seen.
    ASSERT_TRUE(gui::pump_until([&] { return win.window()->IsShown(); }));
    wxUIActionSimulator input;
    auto click_on = [&](wxWindow* control) {
        wxRect r = control->GetScreenRect();
        // Moves the pointer to the centre of the control before clicking it.
        input.MouseMove(r.GetLeft() + r.GetWidth() / 2, r.GetTop() + r.GetHeight() / 2);
        input.MouseClick();
        gui::pump();
    };
    click_on(win.login().name.input);
    input.Text("Ada");
    ASSERT_TRUE(gui::pump_until([&] { return win.login().name.input->GetValue() == "Ada"; }));
    click_on(win.login().email.input);
    input.Text("a@bc");  // 4 bytes: refused
    ASSERT_TRUE(gui::pump_until([&] { return win.login().email.input->GetValue() == "a@bc"; }));
    std::vector<gui::MessageBoxRecord> boxes;
    click_on(win.login().ok);
    // `take_message_boxes` empties the record, so the boxes are gathered across pumps until one
    // has appeared.
    ASSERT_TRUE(gui::pump_until([&] {
        for (auto& b : gui::take_message_boxes()) {
            boxes.push_back(std::move(b));
        }
        return !boxes.empty();
    }));
    EXPECT_EQ(boxes[0].title, "Bad credentials");
    // The refused texts are still kept in the state.
    EXPECT_EQ(win.state().borrow()->user_details.name, "Ada");
    EXPECT_EQ(visible_screens(win), std::vector<Screen>{Screen::Login});
}

TEST_F(MainWindowTest, LoginCountsUtf8BytesAndStartsTheManagerOnlyWhenAccepted) {
    struct Case {
        const char* name;
        const char* email;
        bool accepted;
    };
    // Lengths are counted in UTF-8 bytes. In these cases a name of 2 bytes is refused and 3
    // accepted, and an e-mail of 4 bytes is refused and 5 accepted.
    const Case cases[] = {
        {"Al", "a@b.c", false},        // 2-byte name
        {"Ada", "a@bc", false},        // 4-byte e-mail
        {"Ada", "a@b.c", true},        // 3 and 5 bytes
        {"\xC3\xA9x", "a@b.c", true},  // "éx": two characters, three bytes
    };
    common::ScopedVirtualClock clock;  // the manager thread waits on it, never for real
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppState state;
        MainWindow& win = open(std::move(state));
        fs::path saved = state::integrity_json_path();
        // The saved file is removed first, so its existence afterwards shows that the login was
        // accepted.
        fs::remove(saved);
        win.login().name.input->ChangeValue(wxString::FromUTF8(c.name));
        win.login().email.input->ChangeValue(wxString::FromUTF8(c.email));
        click(win.login().ok);
        gui::pump();
        auto boxes = gui::take_message_boxes();
        {
            auto s = win.state().borrow();
            EXPECT_EQ(s->user_details.name, c.name) << "the texts are taken either way";
            EXPECT_EQ(s->tava_manager.has_value(), c.accepted);
        }
        // Only an accepted login writes the details file, starts the manager and starts the device
        // timer.
        EXPECT_EQ(fs::exists(saved), c.accepted);
        EXPECT_EQ(win.device_timer()->IsRunning(), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(visible_screens(win), std::vector<Screen>{Screen::Waiting});
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].title, "Bad credentials");
            EXPECT_EQ(boxes[0].text, "Invalid Name/Email");
            EXPECT_EQ(boxes[0].style & (wxOK | wxYES_NO | wxICON_MASK), wxOK | wxICON_ERROR);
            // This box belongs to the window, unlike the start-up and Debugging boxes, which have
            // no owner.
            EXPECT_EQ(boxes[0].owner, win.window());
            EXPECT_EQ(visible_screens(win), std::vector<Screen>{Screen::Login});
            // A refused login leaves the typed name in place.
            EXPECT_EQ(win.login().name.input->GetValue().utf8_string(), c.name);
        }
        win.device_timer()->Stop();
        ui.reset();
        gui::pump();
    }
}

// ---- the device tick -------------------------------------------------------------

TEST_F(MainWindowTest, ALostManagerAsksOnceToRestartAndStopsTheTimer) {
    for (int answer : {wxID_YES, wxID_NO}) {
        SCOPED_TRACE(answer == wxID_YES ? "Yes" : "No");
        // Clears the starts recorded by the previous pass, so the count below covers this pass
        // only.
        machine->programs().clear_started();
        own_executable_runs();
        MainWindow& win = open(fed_state(Screen::Waiting));
        ASSERT_TRUE(win.device_timer()->IsRunning());
        events.reset();  // the manager thread is gone
        // The queued answer is given to the next box that opens.
        gui::queue_answer(answer);
        device_tick();
        gui::pump();

        auto boxes = gui::take_message_boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, "Tava communication interrupted");
        EXPECT_EQ(boxes[0].text, kLostManagerText);
        // The length is the UTF-8 byte count of the text, with every CRLF counted as two bytes.
        EXPECT_EQ(boxes[0].text.size(), 240u);
        EXPECT_EQ(boxes[0].style & (wxOK | wxYES_NO | wxICON_MASK), wxYES_NO | wxICON_ERROR);
        EXPECT_FALSE(win.device_timer()->IsRunning()) << "no further tick asks again";
        auto starts = starts_of("tava_test_gui");
        if (answer == wxID_YES) {
            ASSERT_EQ(starts.size(), 1u);
            // The restart passes only the executable's path, and answering Yes also requests one
            // quit.
            EXPECT_EQ(starts[0].argv,
                      std::vector<std::string>{machine->folders().executable_path().string()})
                << "the own executable, without arguments";
            EXPECT_EQ(win.quit_requests(), 1);
        } else {
            EXPECT_TRUE(starts.empty());
            EXPECT_EQ(win.quit_requests(), 0);
        }
        // Every process and thread handle opened for the restart has been closed again.
        EXPECT_EQ(machine->handles().live("process"), 0u);
        EXPECT_EQ(machine->handles().live("thread"), 0u);
        ui.reset();
        gui::pump();
    }
}

TEST_F(MainWindowTest, ADeviceTickWhileABoxIsOpenSkipsAndTheNextAppliesItsEvents) {
    MainWindow& win = open(fed_state(Screen::Waiting));
    win.device_timer()->Stop();  // only the ticks the test delivers
    // Two events wait in the channel before any tick takes them.
    send(FirmwareStatus(FirmwareStatus::UpdateProgress{40.0F}));
    send(ManagerEvent::TestPlan{"plan", {}});
    // A sentinel value, so a callback that never ran would fail the check below.
    size_t kept_during_box = 99;
    // The callback runs while the next box is open, so the tick meets a window whose state is
    // held.
    gui::while_next_box_open([&] {
        device_tick();
        gui::pump();
        kept_during_box = win.deferred_events();
    });
    reject_login();  // "Bad credentials" holds the state while it is open
    gui::pump();
    ASSERT_EQ(gui::take_message_boxes().size(), 1u);
    // A tick during a box neither applies nor defers events: they stay in the channel.
    EXPECT_EQ(kept_during_box, 0u) << "a tick is skipped, not kept";
    {
        auto s = win.state().borrow();
        EXPECT_EQ(s->update_progress, 0.0F);
        EXPECT_EQ(s->screen, Screen::Waiting);
    }
    EXPECT_EQ(visible_screens(win), std::vector<Screen>{Screen::Waiting});

    // The next tick applies both queued events: the progress becomes 40, and the plan switches the
    // screen to the firmware screen.
    device_tick();
    gui::pump();
    EXPECT_EQ(win.state().borrow()->update_progress, 40.0F);
    EXPECT_EQ(visible_screens(win), std::vector<Screen>{Screen::SimpleIntegrity});
    EXPECT_EQ(win.simple_integrity().progress()->GetValue(), 40);
}

// The firmware screen first shows with the plan, before the unit's identity
// arrives; a DDC unit may be an mDP one, so its version waits for that.
TEST_F(MainWindowTest, TheFirmwareScreenNamesOnlyTheVersionTheUpdateWrites) {
    using tava::device::DeviceEvent;
    using tava::device::UnitType;
    struct Case {
        const char* name;
        UnitType announced;
        UnitType identified;
        std::string first;  // the target label on the tick that shows the screen
        std::string then;   // after the next `TavaDeviceReady`
    };
    const Case cases[] = {
        {"window_firmware_mdp_before_identity", UnitType::Hdmi, UnitType::MiniDisplayPort, "",
         "Firmware will be updated to 2.1.0.3"},
        {"window_firmware_usbc", UnitType::Usbc, UnitType::Usbc,
         "Firmware will be updated to 3.0.0.1", "Firmware will be updated to 3.0.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppState state = fed_state(Screen::Waiting);
        state.firmware_versions = {{1, 5, 0, 7}, {2, 1, 0, 3}, {3, 0, 0, 1}};
        MainWindow& win = open(std::move(state));
        win.device_timer()->Stop();  // only the ticks the test delivers
        send(DeviceEvent::plugged_in(c.announced));
        send(FirmwareStatus(FirmwareStatus::ActiveVersion{"1.4.1.100"}));
        send(ManagerEvent::TestPlan{"Tava Updater", {}});
        device_tick();
        gui::pump();
        ASSERT_EQ(visible_screens(win), std::vector<Screen>{Screen::SimpleIntegrity});
        // The active version is shown as soon as the version event has been applied.
        EXPECT_EQ(label_text(*win.simple_integrity().status()), "Active Firmware: 1.4.1.100");
        EXPECT_EQ(label_text(*win.simple_integrity().target()), c.first);
        gui::save_screenshot(*win.window(), c.name,
                             "The firmware screen on its first tick, before the unit's identity");

        tava::device::DeviceInfo info;
        info.unit_type = c.identified;
        send(DeviceEvent::tava_device_ready(info));
        device_tick();
        gui::pump();
        EXPECT_EQ(label_text(*win.simple_integrity().target()), c.then);
        ui.reset();
        gui::pump();
    }
}

TEST_F(MainWindowTest, ANoticeAndAClickDuringAnOpenBoxAreHandledAfterIt) {
    MainWindow& win = open(fed_state(Screen::Login));
    // With no manager, the panic item answers with a box, which lets its deferral be seen.
    win.state().borrow_mut()->manager_connected = false;
    size_t kept_during_box = 0;
    gui::while_next_box_open([&] {
        // Both the notice and the menu click come while the box is open. Both are deferred rather
        // than handled, so the count is 2 and nothing has been logged yet.
        win.report_generated().signal();
        gui::pump();
        select(win, win.panic_tava_item());
        kept_during_box = win.deferred_events();
        EXPECT_FALSE(logs.contains(Level::Error, kTarget,
                                   "`on_diagnostic_report_sent` was triggered, but "
                                   "`state.diagnostic_report_result` returned None. This means "
                                   "something else consumed the report before the GUI"));
    });
    // Opens the box the callback above waits for. Once it closes, both deferred events are handled
    // in arrival order.
    reject_login();
    EXPECT_EQ(kept_during_box, 2u);
    EXPECT_EQ(win.deferred_events(), 0u);
    auto boxes = gui::take_message_boxes();
    // The deferred Debugging box comes after the login box and has no owner.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].title, "Bad credentials");
    EXPECT_EQ(boxes[1].title, "Debugging");
    EXPECT_EQ(boxes[1].text, "The tava thread is not yet running");
    EXPECT_EQ(boxes[1].owner, nullptr);
    // The deferred notice found no report result, which gives exactly one error.
    EXPECT_EQ(logs.count(Level::Error, kTarget,
                         "`on_diagnostic_report_sent` was triggered, but "
                         "`state.diagnostic_report_result` returned None. This means something "
                         "else consumed the report before the GUI"),
              1u);
}

// ---- the diagnostics report ------------------------------------------------------

TEST_F(MainWindowTest, GettingTheReportTwiceWritesOneArchiveAndOpensIt) {
    std::mutex explorer_mutex;
    std::vector<std::vector<std::string>> explorer_args;
    // The callback takes a lock because explorer's start is collected while the test polls from
    // its own loop.
    machine->programs().add("explorer", [&](platform::sim::ProgramRun& run) -> platform::DWORD {
        std::lock_guard lock(explorer_mutex);
        explorer_args.push_back(run.argv);
        return 0;
    });
    fs::path local = *machine->folders().known_folder(platform::sim::KnownFolder::LocalAppData);
    // The folder under the local app data folder where the report is written.
    fs::create_directories(local / "quorvane" / "tava-updater");
    MainWindow& win = open(fed_state(Screen::Login));

    select(win, win.diagnostics_item());
    // A second request while the first is running adds no second archive.
    select(win, win.diagnostics_item());
    // The title shows a suffix while the report is being generated.
    EXPECT_EQ(win.window()->GetTitle().utf8_string(), "Tava Updater v0.21.8 - (Generating report)");
    std::vector<gui::MessageBoxRecord> boxes;
    ASSERT_TRUE(gui::pump_until([&] {
        for (auto& b : gui::take_message_boxes()) {
            boxes.push_back(std::move(b));
        }
        return !boxes.empty();
    }));
    gui::pump();
    // The suffix is removed once the report is done.
    EXPECT_EQ(win.window()->GetTitle().utf8_string(), "Tava Updater v0.21.8");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Report");
    EXPECT_EQ(boxes[0].text, "Report generated. It will be opened in the Windows file explorer");
    EXPECT_EQ(boxes[0].style & (wxOK | wxYES_NO | wxICON_MASK), wxOK | wxICON_INFORMATION);

    std::vector<fs::path> archives;
    // Searches the whole local folder for archives, so exactly one must exist anywhere beneath it.
    for (const auto& e : fs::recursive_directory_iterator(local)) {
        if (e.path().extension() == ".zip") {
            archives.push_back(e.path());
        }
    }
    ASSERT_EQ(archives.size(), 1u);
    // The system diagnostics tool runs once, even though the report was requested twice.
    EXPECT_EQ(starts_of("dxdiag").size(), 1u);
    // Explorer may start after the box has closed, so the test polls for its arguments.
    ASSERT_TRUE(gui::pump_until([&] {
        std::lock_guard lock(explorer_mutex);
        return !explorer_args.empty();
    }));
    std::lock_guard lock(explorer_mutex);
    EXPECT_EQ(explorer_args[0], (std::vector<std::string>{"explorer", archives[0].string()}));
    // Handling the notice takes the result out of the state.
    EXPECT_FALSE(win.state().borrow()->diagnostic_report_result.has_value());
}

TEST_F(MainWindowTest, AFailedReportShowsItsError) {
    MainWindow& win = open(fed_state(Screen::Login));
    finished_job(std::unexpected(
        tarnel_reporter::ReporterError(tarnel_reporter::ReporterError::DiagnosisError{"Logs"})));
    win.report_generated().signal();
    gui::pump();
    auto boxes = gui::take_message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Report error");
    EXPECT_EQ(boxes[0].text, "Failed to generate report: " +
                                 tarnel_reporter::ReporterError(
                                     tarnel_reporter::ReporterError::DiagnosisError{"Logs"})
                                     .message());
    // A failed report starts no program at all, explorer included.
    EXPECT_TRUE(machine->programs().started().empty());
}

TEST_F(MainWindowTest, TheArchivePathReachesExplorerAsOneArgument) {
    // Explorer runs on as a process of its own after the window has moved
    // on: it must hold nothing of the test's.
    machine->programs().add("explorer",
                            [](platform::sim::ProgramRun&) -> platform::DWORD { return 0; });
    MainWindow& win = open(fed_state(Screen::Login));
    // The paths hold spaces, quotes, trailing backslashes and non-ASCII bytes. Each must reach
    // explorer's argv unchanged as one argument.
    const char* paths[] = {
        "/reports/plain.zip",     "/Users/Tava User/reports/r 1.zip",
        "C:\\Users\\Tava User\\", "C:\\odd \"quoted\"\\name.zip",
        "trailing\\\\",           "/r\xC3\xA9ports/\xC3\xBC.zip",
    };
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        machine->programs().clear_started();
        // Every pass stores a new finished job, because the previous one was consumed by its
        // notice.
        finished_job(fs::path(path));
        win.report_generated().signal();
        gui::pump();
        ASSERT_EQ(gui::take_message_boxes().size(), 1u);
        ASSERT_EQ(starts_of("explorer").size(), 1u);
        EXPECT_EQ(starts_of("explorer")[0].argv, (std::vector<std::string>{"explorer", path}));
    }
    // After all the starts, no process or thread handle is left open.
    EXPECT_EQ(machine->handles().live("process"), 0u);
    EXPECT_EQ(machine->handles().live("thread"), 0u);
}

TEST_F(MainWindowTest, WhenExplorerCannotStartThePathGoesToTheClipboard) {
    // Explorer's start fails with access denied.
    machine->programs().set_start_error("explorer", platform::kErrorAccessDenied);
    MainWindow& win = open(fed_state(Screen::Login));
    finished_job(fs::path("/Users/Tava User/report.zip"));
    win.report_generated().signal();
    gui::pump();
    auto boxes = gui::take_message_boxes();
    // The "Report" notice still opens first. The error box follows it once explorer fails.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].title, "Report");
    EXPECT_EQ(boxes[1].title, "Report error");
    EXPECT_EQ(boxes[1].text, "Failed to open report. The report path was copied to the clipboard");
    EXPECT_EQ(boxes[1].style & (wxOK | wxYES_NO | wxICON_MASK), wxOK | wxICON_ERROR);
    // The clipboard then holds the archive path as UTF-8 text.
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTextDataObject text;
    EXPECT_TRUE(wxTheClipboard->GetData(text));
    wxTheClipboard->Close();
    EXPECT_EQ(text.GetText().utf8_string(), "/Users/Tava User/report.zip");
}

// ---- reset and the Debug items -------------------------------------------------

TEST_F(MainWindowTest, ResetClearsTheDetailsAndRestartsOnlyOnYes) {
    for (int answer : {wxID_YES, wxID_NO}) {
        SCOPED_TRACE(answer == wxID_YES ? "Yes" : "No");
        machine->programs().clear_started();
        own_executable_runs();
        MainWindow& win = open(fed_state(Screen::Login));
        // Writes the details file, so the reset has something to remove.
        win.state().borrow()->save_user_details();
        ASSERT_TRUE(fs::exists(state::integrity_json_path()));
        gui::queue_answer(answer);
        // The confirmation box takes the queued answer.
        select(win, win.reset_item());
        gui::pump();
        auto boxes = gui::take_message_boxes();
        ASSERT_GE(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, "Reset user information");
        EXPECT_EQ(boxes[0].text,
                  "Reseting user information will restart the application. Continue anyway?");
        EXPECT_EQ(boxes[0].style & (wxOK | wxYES_NO | wxICON_MASK), wxYES_NO | wxICON_WARNING);
        if (answer == wxID_YES) {
            ASSERT_EQ(boxes.size(), 2u);
            EXPECT_EQ(boxes[1].title, "User information cleared");
            EXPECT_EQ(boxes[1].text, "User information cleared");
            EXPECT_EQ(boxes[1].style & (wxOK | wxYES_NO | wxICON_MASK), wxOK | wxICON_INFORMATION);
            // Yes removes the file, starts the executable again and requests a quit, but leaves
            // the details in memory unchanged.
            EXPECT_FALSE(fs::exists(state::integrity_json_path()));
            EXPECT_EQ(starts_of("tava_test_gui").size(), 1u);
            EXPECT_EQ(win.quit_requests(), 1);
            EXPECT_EQ(win.state().borrow()->user_details.name, "Ada") << "memory is not touched";
        } else {
            // No leaves only the confirmation box, the file and the running program.
            EXPECT_EQ(boxes.size(), 1u);
            EXPECT_TRUE(fs::exists(state::integrity_json_path()));
            EXPECT_TRUE(starts_of("tava_test_gui").empty());
            EXPECT_EQ(win.quit_requests(), 0);
        }
        ui.reset();
        gui::pump();
    }
}

TEST_F(MainWindowTest, PanicTavaTestWithoutAManagerSaysSoInAnOwnerlessBox) {
    MainWindow& win = open(fed_state(Screen::Waiting));
    win.device_timer()->Stop();
    // With `manager_connected` set, the item opens no box.
    select(win, win.panic_tava_item());
    EXPECT_TRUE(gui::take_message_boxes().empty()) << "connected: no box";
    win.state().borrow_mut()->manager_connected = false;
    select(win, win.panic_tava_item());
    auto boxes = gui::take_message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Debugging");
    // The Debugging box has no owner and an error icon.
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].style & (wxOK | wxYES_NO | wxICON_MASK), wxOK | wxICON_ERROR);
}

// "Panic tava test" ends the device-manager thread, not the program: the
// next device tick finds the event channel closed and asks to restart.
TEST_F(MainWindowTest, PanicTavaTestEndsTheManagerThreadAndTheNextTickAsks) {
    std::mutex fatal_mutex;
    std::vector<std::string> fatal;
    // The hook is called from the manager thread, so messages are collected under a lock.
    auto previous = set_fatal_hook([&](const FatalError& e) {
        std::lock_guard lock(fatal_mutex);
        fatal.push_back(e.message);
    });
    {
        common::ScopedVirtualClock clock;  // the manager thread waits on it, never for real
        AppState state;
        state.user_details = state::UserDetails("Ada", "ada@example.com", "u-1", "TAVA_USBC");
        // A real manager thread is started before the window is built, so the window finds it
        // already running.
        state.start_device_manager();
        MainWindow& win = open(std::move(state));
        ASSERT_TRUE(win.device_timer()->IsRunning());
        win.device_timer()->Stop();  // only the ticks the test delivers
        // Restarting the timer keeps it running, so the moment the tick stops it can be seen. All
        // ticks still come from the test.
        win.device_timer()->Start(250);
        select(win, win.panic_tava_item());
        std::vector<gui::MessageBoxRecord> boxes;
        ASSERT_TRUE(gui::pump_until([&] {
            // The test's thread takes part in virtual time: the device
            // timer's period passes for the manager thread between ticks.
            clock->advance(std::chrono::milliseconds(250));
            device_tick();
            for (auto& b : gui::take_message_boxes()) {
                boxes.push_back(std::move(b));
            }
            return !boxes.empty();
        }));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, "Tava communication interrupted");
        // The tick that finds the channel closed stops the timer and clears `manager_connected`.
        EXPECT_FALSE(win.device_timer()->IsRunning());
        EXPECT_FALSE(win.state().borrow()->manager_connected);
        ui.reset();
        gui::pump();
    }
    // The hook is restored only after the clock scope has ended and the window, and with it the
    // thread, is gone.
    set_fatal_hook(std::move(previous));
    std::lock_guard lock(fatal_mutex);
    EXPECT_EQ(fatal, std::vector<std::string>{"Testing tava thread panic!"});
}

TEST_F(MainWindowTest, TheCrashItemsEndTheProgram) {
    // Forked from this process: a re-executed test program would start an X
    // server of its own that outlives the child.
    GTEST_FLAG_SET(death_test_style, "fast");
    MainWindow& win = open(fed_state(Screen::Login));
    // The hard crash item ends the child with SIGILL. The panic item ends it with the fatal exit
    // code and its message.
    EXPECT_EXIT(select(win, win.hard_crash_item()), ::testing::KilledBySignal(SIGILL), "");
    EXPECT_EXIT(select(win, win.panic_item()), ::testing::ExitedWithCode(kFatalExitCode),
                "Testing panic crash");
}

// ---- quitting ----------------------------------------------------------------------

TEST_F(MainWindowTest, TheCloseButtonQuitsWhateverItsText) {
    MainWindow& win = open(fed_state(Screen::SimpleIntegrity));
    win.device_timer()->Stop();
    auto& screen = win.simple_integrity();
    // The button requests a quit under each of its three labels: "Close", then "Retry" after a
    // failed result, then "Exit" after a result with no error.
    click(screen.close_button());
    EXPECT_EQ(screen.close_button()->GetLabel().utf8_string(), "Close");
    screen.show_result(std::string("it broke"));
    EXPECT_EQ(screen.close_button()->GetLabel().utf8_string(), "Retry");
    click(screen.close_button());
    screen.show_result(std::nullopt);
    EXPECT_EQ(screen.close_button()->GetLabel().utf8_string(), "Exit");
    click(screen.close_button());
    EXPECT_EQ(win.quit_requests(), 3);
    select(win, win.exit_item());
    wxCloseEvent close(wxEVT_CLOSE_WINDOW, win.window()->GetId());
    close.SetEventObject(win.window());
    win.window()->ProcessWindowEvent(close);
    // The Exit item and the close event each add one request, for 5 in all.
    EXPECT_EQ(win.quit_requests(), 5);
    // A quit request only asks the loop to end. The window itself stays until the loop does.
    EXPECT_TRUE(win.window()->IsShown()) << "the window stays until the loop has ended";
    EXPECT_TRUE(gui::take_message_boxes().empty());
}

TEST_F(MainWindowTest, UpdateWithoutAManagerStoresTheStartButRunsNothing) {
    common::ScopedVirtualClock clock;
    // Virtual time is moved forward so the stored start differs from the clock's initial value.
    clock->advance(std::chrono::seconds(5));
    MainWindow& win = open(fed_state(Screen::SimpleIntegrity));
    win.device_timer()->Stop();
    click(win.simple_integrity().update_button());
    EXPECT_EQ(win.simple_integrity().look(), SimpleIntegrityScreen::Look::Updating);
    EXPECT_EQ(win.simple_integrity().update_start(), common::now());
    // With no manager nothing runs, so the run timer stays idle.
    EXPECT_EQ(win.state().borrow()->run_timer, app::RunTimer(app::RunTimer::Idle{}));
}

// ---- the power request ---------------------------------------------------------------

TEST_F(MainWindowTest, ThePowerRequestIsSetDuringTheLoopAndReleasedAfterIt) {
    AppState state;
    std::vector<PowerCall> during;
    std::string reason;
    // Runs inside the event loop. It records the power calls made so far and the single request's
    // reason and types, then closes the window by its title so `run` returns.
    wxTheApp->CallAfter([&] {
        during = machine->power().calls();
        if (auto requests = machine->power().requests(); requests.size() == 1) {
            reason = requests.begin()->second.reason;
            EXPECT_EQ(requests.begin()->second.set_types,
                      (std::set{platform::kPowerRequestDisplayRequired,
                                platform::kPowerRequestSystemRequired}));
        }
        for (wxWindow* top : wxTopLevelWindows) {
            if (top->GetLabel().utf8_string() == normal_title()) {
                wxCloseEvent close(wxEVT_CLOSE_WINDOW, top->GetId());
                close.SetEventObject(top);
                top->ProcessWindowEvent(close);
            }
        }
    });
    // Blocks until the closed window has ended the loop.
    MainWindow::run(std::move(state));
    gui::pump();

    // Three power calls had been made by the time the loop was running.
    ASSERT_EQ(during.size(), 3u);
    EXPECT_EQ(reason, "The Tava test suite needs the system to stay on to complete testing.");
    platform::HANDLE h = during[0].request;
    // The whole call list equals the expected lifecycle for the request's handle, release
    // included, and no request is left.
    EXPECT_EQ(machine->power().calls(), tava_test_gui::testing::power_request_life(h));
    EXPECT_TRUE(machine->power().requests().empty());
    // No top-level window with the normal title remains after `run`.
    for (wxWindow* top : wxTopLevelWindows) {
        EXPECT_NE(top->GetLabel().utf8_string(), normal_title()) << "nothing outlives run";
    }
}

// ---- painting ----------------------------------------------------------------------

TEST_F(MainWindowTest, OnlyTheConnectionAndErrorScreensArePaintedOrange) {
    const std::string fill = "rgb(240, 133, 50)";
    const std::string border = "rgb(193, 100, 40)";
    // Reads one pixel and gives it in CSS form, as "rgb(240, 133, 50)", so it can be compared as
    // text.
    auto pixel = [](const wxImage& shot, int x, int y) {
        return wxColour(shot.GetRed(x, y), shot.GetGreen(x, y), shot.GetBlue(x, y))
            .GetAsString(wxC2S_CSS_SYNTAX)
            .utf8_string();
    };
    struct Case {
        Screen screen;
        bool orange;
    };
    for (auto c :
         {Case{Screen::Connection, true}, Case{Screen::CommError, true}, Case{Screen::Login, false},
          Case{Screen::Waiting, false}, Case{Screen::SimpleIntegrity, false}}) {
        SCOPED_TRACE(static_cast<int>(c.screen));
        AppState state = fed_state(c.screen);
        state.connection_status = app::ConnectionStatus::Windows10Required;  // no timer
        MainWindow& win = open(std::move(state));
        win.device_timer()->Stop();
        wxPanel* frame = win.frame(c.screen);
        wxImage shot = gui::capture_client(*frame);
        ASSERT_TRUE(shot.IsOk());
        // The fill is sampled 3 px in from the left edge and 4 px up from the bottom. The border
        // is sampled in column 0 at the same height.
        int x = 3;
        int y = shot.GetHeight() - 4;
        std::string inner = pixel(shot, x, y);
        std::string edge = pixel(shot, 0, y);
        if (c.orange) {
            EXPECT_EQ(inner, fill);
            EXPECT_EQ(edge, border);
        } else {
            // The other screens must match neither the fill colour nor the border colour at those
            // points.
            EXPECT_NE(inner, fill);
            EXPECT_NE(edge, border);
        }
        ui.reset();
        gui::pump();
    }
}

// ---- nothing outlives the window --------------------------------------------------

TEST_F(MainWindowTest, ANoticeAfterTheWindowIsGoneDoesNothing) {
    open(fed_state(Screen::Login));
    // The senders are copied out so they outlive the window.
    Notice::Sender generated = w().report_generated();
    Notice::Sender sent = w().report_sent();
    ui.reset();
    gui::pump();
    generated.signal();
    sent.signal();
    // Signalling after the window is gone queues no event for the toolkit.
    EXPECT_FALSE(wxTheApp->HasPendingEvents());
    gui::pump();
    EXPECT_TRUE(gui::take_message_boxes().empty());
}

TEST_F(MainWindowTest, ARunningReportJobIsWaitedForWhenTheWindowGoes) {
    open(fed_state(Screen::Login));
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    {
        auto state = w().state().borrow_mut();
        state->diagnostic_report_result.emplace(
            "", [&, done = w().report_generated()]() -> ReportResult {
                while (!release.load()) {
                    std::this_thread::yield();
                }
                done.signal();
                finished = true;
                return fs::path("/late.zip");
            });
    }
    // Another thread releases the job. `ui.reset()` must wait for it, so `finished` is already
    // true when the reset returns.
    std::thread releaser([&] { release = true; });
    ui.reset();
    EXPECT_TRUE(finished.load()) << "the job ended before the state went";
    releaser.join();
    gui::pump();
    // The job's notice came while the window was going away, and no box opened from it.
    EXPECT_TRUE(gui::take_message_boxes().empty());
}

}  // namespace
}  // namespace tava_test_gui::win32
