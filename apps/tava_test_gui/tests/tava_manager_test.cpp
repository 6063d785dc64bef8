// The device-manager thread against the emulated units on virtual time,
// with the stand-in of the report service taking its reports: the events of
// a whole run on each transport, a unit that cannot be opened, commands in
// the wrong state, the window going away, and the thread failing on purpose.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "common/thread.hpp"
#include "emulator/tava.hpp"
#include "emulator/usbc.hpp"
#include "platform/sim/canned.hpp"
#include "platform/sim/hid_bus.hpp"
#include "platform/sim/machine.hpp"
#include "quorv_logger/capture.hpp"
#include "quorv_reporting/profile.hpp"
#include "tava_fwmaker/maker.hpp"
#include "tava_standin/loopback.hpp"
#include "tava_test_gui/console.hpp"
#include "tava_test_gui/fatal.hpp"
#include "tava_test_gui/tava_manager.hpp"
#include "tava_test_gui/tava_manager/device.hpp"
#include "test_support/peer.hpp"
#include "test_support/scratch_dir.hpp"

namespace tava_test_gui::tava_manager {
namespace {

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;
using quorv_logger::Level;
using tava::device::DeviceEvent;
using tava::device::test::TestMode;
namespace qr = quorv_reporting::quorv_report;

// The log targets that the assertions below search in the captured records. Messages from the
// device side go under the first. The report upload and the error reports go under the second.
constexpr std::string_view kDeviceTarget = "tava_test_gui::tava_manager::device";
constexpr std::string_view kReportTarget = "tava_test_gui::tava_manager::reporting";

/// An event as one line: "PluggedIn(Hdmi)", "ActiveVersion 1.4.1.100",
/// "TestPlan Identity, Firmware Update, Identity", "TestUpdate 1 Running",
/// "TestFinished 1 Success", "UpdateProgress", "TavaDeviceReady",
/// "RunFinished".
std::string line(const ManagerEvent& e) {
    // A ready event carries the unit's identity, so each one would print differently. Reducing it
    // to its bare kind lets `until` fold a run of them into one line and compare it with a fixed
    // string. Other device events keep their debug string, as "PluggedIn(Hdmi)".
    if (const auto* d = e.get_if<DeviceEvent>()) {
        return d->kind() == DeviceEvent::Kind::TavaDeviceReady ? std::string("TavaDeviceReady")
                                                               : common::debug_string(*d);
    }
    // Only the active version keeps its text. Every progress value becomes "UpdateProgress", so a
    // stream of percentages folds to one line in `until`.
    if (const auto* f = e.get_if<FirmwareStatus>()) {
        if (const auto* v = std::get_if<FirmwareStatus::ActiveVersion>(&f->variant())) {
            return "ActiveVersion " + v->text;
        }
        return "UpdateProgress";
    }
    if (const auto* p = e.get_if<ManagerEvent::TestPlan>()) {
        std::vector<std::string> names;
        // Each planned test prints as "number:name:status", for example "0:Identity:Pending", and
        // the entries are joined with ", " after the plan's name.
        for (const auto& t : p->tests) {
            names.push_back(fmt::format("{}:{}:{}", t.number, t.name, t.status.name()));
        }
        return fmt::format("TestPlan {} {}", p->name, fmt::join(names, ", "));
    }
    if (const auto* u = e.get_if<ManagerEvent::TestUpdate>()) {
        return fmt::format("TestUpdate {} {}", u->index, u->info.status.name());
    }
    if (const auto* u = e.get_if<ManagerEvent::TestFinished>()) {
        return fmt::format("TestFinished {} {}", u->index, u->info.status.name());
    }
    // Any other kind falls back to its name alone, as "RunFinished" or "TavaDeviceOpenFailed".
    return std::string(e.name());
}

// Ddc attaches an emulated unit to the simulated machine. Usbc plugs an emulated USB-C unit in on
// its own (see `plug`).
enum class Transport { Ddc, Usbc };

// The members are built in declaration order: the virtual clock first, then the machine, bus,
// captures, scratch folder and services. The destructor's `stop()` runs before any member is
// destroyed.
class ManagerFlow : public ::testing::Test {
protected:
    // The report services store what they receive under the scratch folder. The profile source
    // gives every report the same Windows 10 operating-system fields, so report contents do not
    // depend on the host.
    ManagerFlow()
        : services(3000ms, tava_test_ca::loopback_names(), dir.path()), profile([] {
              qr::MachineProfile p;
              p.os = qr::OsInfo{"Windows", "Windows 10 Pro", "10.0", "19045"};
              return p;
          }) {
        // This runs in the body, once `machine` has been constructed by the member initialisation.
        platform::sim::laptop_panel(*machine);
    }
    // Joins the manager thread while the clock, machine and services it uses still exist.
    ~ManagerFlow() override { stop(); }

    /// `usbc`: the USB-C unit's configuration.
    void plug(Transport t, const emulator::UsbcConfig& usbc = {}) {
        if (t == Transport::Ddc) {
            // The DDC unit uses the firmware maker's test key, from the same module whose
            // `write_firmware_file` `put_firmware` calls.
            emulator::TavaConfig config;
            config.firmware_key = tava_fwmaker::kTestKey;
            config.monitor.desktop = {1920, 0, 3840, 1080};
            ddc_unit = std::make_unique<emulator::Tava>(config);
            // The DDC unit is attached to the simulated machine. The USB-C unit below is plugged
            // with no machine argument.
            ddc_unit->plug(machine.get());
        } else {
            usbc_unit = std::make_unique<emulator::UsbcTava>(usbc);
            usbc_unit->plug();
        }
    }
    void put_firmware(Transport t) {
        const auto folder =
            machine->folders().executable_path().parent_path() / "resources" / "firmware";
        ASSERT_TRUE(tava_fwmaker::write_firmware_file(
            folder, t == Transport::Ddc ? tava_fwmaker::Kind::Hdmi : tava_fwmaker::Kind::Usbc,
            {1, 5, 0, 7}));
    }

    /// Starts the thread body on a thread of the test's own (joined at the
    /// end, unlike the program's).
    void start() {
        // Each start makes a fresh command channel, so the panic test can start the thread again
        // on every pass of its loop.
        auto [tx, rx] = common::channel<ManagerCommand>();
        commands.emplace(std::move(tx));
        thread = common::Thread([rx = std::move(rx), this]() mutable {
            // `run_job` returns false when the body does not complete, as after the panic command.
            // That result is kept in `job_failed` for the assertions.
            const bool completed = run_job(
                "tava_manager", [&] { manager_thread_body(std::move(rx), TestMode::Mode5); });
            job_failed = !completed;
        });
    }
    /// What the window does: the user details, then a new event channel.
    void connect() {
        // Emplacing drops any earlier receiver. The user details are sent before the event sender,
        // in the order the window sends them.
        auto [tx, rx] = common::channel<ManagerEvent>();
        events.emplace(std::move(rx));
        send(ManagerCommand::UserDetails{details});
        send(ManagerCommand::SetEventSender{std::move(tx)});
    }
    // A failed ASSERT here leaves only this helper. The calling test goes on but is marked failed.
    void send(ManagerCommand c) { ASSERT_TRUE(commands->send(std::move(c)).has_value()); }
    void stop() {
        // Dropping the only command sender closes the channel, which is what lets the thread body
        // return. So it must come before the join, or the join could wait forever. The event
        // receiver goes last.
        commands.reset();
        if (thread.joinable()) {
            thread.join();
        }
        events.reset();
    }

    /// The next event within `timeout` of virtual time; none on a time-out
    /// or a closed channel (`closed` tells which).
    std::optional<ManagerEvent> next(Ms timeout = 120s) {
        // A wait ends early when the emulator puts its event clock in or
        // takes it out (around a unit's reset): wait again for the rest.
        const auto deadline = common::now() + timeout;
        while (true) {
            // `recv_timeout` gets the time left until the fixed deadline, so repeated early
            // wake-ups never stretch the total wait past `timeout`.
            auto e = events->recv_timeout(deadline - common::now());
            if (e) {
                return std::move(*e);
            }
            // The two failure kinds are told apart here. A closed channel ends the wait at once. A
            // bare time-out ends it only once the deadline is reached.
            closed = e.error() == common::RecvTimeoutError::Disconnected;
            if (closed || common::now() >= deadline) {
                return std::nullopt;
            }
        }
    }
    /// Event lines up to and including the first that equals `last`
    /// (repeats of a line in a row shown once).
    std::vector<std::string> until(const std::string& last) {
        std::vector<std::string> lines;
        while (auto e = next()) {
            std::string l = line(*e);
            // Consecutive equal lines are folded, so a run of ready events or progress events
            // counts as one entry.
            if (lines.empty() || lines.back() != l) {
                lines.push_back(l);
            }
            if (l == last) {
                return lines;
            }
        }
        // A marker is appended so that a failed comparison shows why the stream stopped, for
        // example "<closed>" or "<nothing by 120500ms>".
        lines.push_back(closed ? "<closed>" : fmt::format("<nothing by {}ms>", elapsed().count()));
        return lines;
    }

    // Virtual time since the scoped clock was installed, truncated to whole milliseconds.
    Ms elapsed() const { return std::chrono::duration_cast<Ms>(clock->elapsed()); }

    std::string read_report(size_t index, const std::string& expression) {
        const auto stored = services->stored_reports();
        // The EXPECT marks the test failed, and the guard below returns an empty string instead of
        // indexing past the end.
        EXPECT_GT(stored.size(), index);
        if (stored.size() <= index) {
            return {};
        }
        // The expression is Python over the stored report bound as `r`. This is why the callers
        // skip when python3 is absent.
        return test_support::read_json_back(stored[index], expression);
    }

    // The clock is declared first so that it is constructed before, and destroyed after,
    // everything that reads virtual time.
    common::ScopedVirtualClock clock;
    platform::sim::ScopedMachine machine;
    platform::sim::ScopedHidBus bus;
    quorv_logger::LogCapture logs;
    console::ScopedCapture console;
    test_support::ScratchDir dir{"manager-reports"};
    tava_standin::LoopbackServices services;
    qr::ScopedProfileSource profile;
    std::unique_ptr<emulator::Tava> ddc_unit;
    std::unique_ptr<emulator::UsbcTava> usbc_unit;
    // These details are sent on every `connect`, and their last field is the product kind the
    // window reports.
    const state::UserDetails details{"Ada Lovelace", "ada@example.com",
                                     "0b8f6c1e-2d3a-4f5b-9c7d-1e2f3a4b5c6d", "TAVA_HDMI"};
    // Both channel ends are optional so a test can drop one end alone, as the window does when it
    // goes away.
    std::optional<CommandSender> commands;
    std::optional<EventReceiver> events;
    // Written by `next` whenever a wait ends: true only when the event channel was disconnected.
    bool closed = false;
    bool job_failed = false;
    common::Thread thread;
};

// Runs each whole-run test once per transport. The name generator gives the instances the suffixes
// "Ddc" and "Usbc".
class WholeRun : public ManagerFlow, public ::testing::WithParamInterface<Transport> {};

INSTANTIATE_TEST_SUITE_P(BothTransports, WholeRun,
                         ::testing::Values(Transport::Ddc, Transport::Usbc), [](const auto& info) {
                             return info.param == Transport::Ddc ? "Ddc" : "Usbc";
                         });

TEST_P(WholeRun, TheEventsOfARunInOrderAndTheReportTheServiceReceives) {
    const Transport t = GetParam();
    put_firmware(t);
    plug(t);
    start();
    connect();
    const std::string kind = t == Transport::Ddc ? "Hdmi" : "Usbc";
    EXPECT_EQ(until("TestPlan Tava Updater 0:Identity:Pending, 1:Firmware Update:Pending, "
                    "2:Identity:Pending"),
              (std::vector<std::string>{
                  "PluggedIn(" + kind + ")", "ActiveVersion 1.4.1.100",
                  "TestPlan Tava Updater 0:Identity:Pending, 1:Firmware Update:Pending, "
                  "2:Identity:Pending"}));
    // Ready: the unit's identity every 500 ms until the user starts.
    const auto ready_from = elapsed();
    // Each call stops at the first ready event, so these two calls take two consecutive ready
    // events.
    ASSERT_EQ(until("TavaDeviceReady"), std::vector<std::string>{"TavaDeviceReady"});
    ASSERT_EQ(until("TavaDeviceReady"), std::vector<std::string>{"TavaDeviceReady"});
    // With ready events 500 ms apart, the second one comes at least 500 ms after `ready_from`. It
    // comes at most about one period plus the wait for the first one later, so 1100 ms bounds it.
    EXPECT_GE(elapsed() - ready_from, 500ms);
    EXPECT_LE(elapsed() - ready_from, 1100ms);
    send(ManagerCommand::StartTests{});

    auto lines = until("RunFinished");
    // Ready events can still come between the start command and the first test update, so they are
    // stripped from the front.
    while (!lines.empty() && lines.front() == "TavaDeviceReady") {
        lines.erase(lines.begin());
    }
    // Each test reports Running then Finished. Progress appears only inside test 1, the firmware
    // update. The new version is announced after the last test and before the end of the run.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "TestUpdate 0 Running", "TestFinished 0 Success", "TestUpdate 1 Running",
                         "UpdateProgress", "TestFinished 1 Success", "TestUpdate 2 Running",
                         "TestFinished 2 Success", "ActiveVersion 1.5.0.7", "RunFinished"}));
    // Done: nothing more arrives.
    EXPECT_FALSE(next(3s).has_value());
    // The thread keeps the event channel open after the run and sends nothing more.
    EXPECT_FALSE(closed);
    EXPECT_TRUE(logs.contains(Level::Info, kDeviceTarget, "Looking for devices..."));
    EXPECT_TRUE(logs.contains(Level::Info, kDeviceTarget, "Device available"));
    EXPECT_TRUE(logs.contains(Level::Info, kReportTarget, "Report uploaded"));
    EXPECT_TRUE(logs.contains(Level::Trace, kDeviceTarget, "Firmware update progress: 100%"));

    // One run yields exactly one stored report before any Python is needed to read it.
    ASSERT_EQ(services->stored_reports().size(), 1u);
    if (!test_support::peer_available("python3")) {
        GTEST_SKIP() << "python3 is not installed";
    }
    const std::string unit = t == Transport::Ddc ? "HDMI" : "USB-C";
    // The report's fw_version is the version from before the update, and its last field differs
    // between the two emulated units.
    const std::string before = t == Transport::Ddc ? "1.4.1 (100) 1a2b3c4d" : "1.4.1 (100) 0";
    // Each of the four comma-separated values comes back as one JSON line: the report type, the
    // unit, the summary, then the (num, result, name) triples.
    EXPECT_EQ(read_report(0,
                          "r['report_type'], r['contents']['Tava']['tava'], "
                          "r['contents']['Tava']['result_summary'], "
                          "[(x['num'], x['result'], x['name']) for x in "
                          "r['contents']['Tava']['tests']]"),
              "\"tava\"\n{\"kind\": \"" + unit + "\", \"fw_version\": \"" + before +
                  "\"}\n\"OK\"\n"
                  R"([[0, "Success", "Identity"], [1, "Success", "Firmware Update"], )"
                  R"([2, "Success", "Identity"]])"
                  "\n");
}

TEST_P(WholeRun, WithTheServiceDownTheRunStillFinishesWithOneWarning) {
    const Transport t = GetParam();
    put_firmware(t);
    plug(t);
    // Set before the thread starts, so the only upload attempt of the run meets the refusal.
    services->set_behaviour(tava_standin::Behaviour::answer(503, "busy"));
    start();
    connect();
    ASSERT_FALSE(until("TavaDeviceReady").empty());
    send(ManagerCommand::StartTests{});
    const auto lines = until("RunFinished");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "RunFinished");
    size_t warnings = 0;
    // Counts warnings under the report target only. The refused upload must produce exactly one,
    // and no "Report uploaded" message.
    for (const auto& r : logs.records()) {
        warnings += r.level == Level::Warn && r.target == kReportTarget;
    }
    EXPECT_EQ(warnings, 1u);
    EXPECT_FALSE(logs.contains(Level::Info, kReportTarget, "Report uploaded"));
}

TEST_P(WholeRun, TheWindowGoneMidUpdateLetsThePlanFinishWithoutAReport) {
    const Transport t = GetParam();
    put_firmware(t);
    plug(t);
    start();
    connect();
    ASSERT_FALSE(until("TavaDeviceReady").empty());
    send(ManagerCommand::StartTests{});
    ASSERT_EQ(until("UpdateProgress").back(), "UpdateProgress");
    // The window drops both ends, as at exit.
    events.reset();
    commands.reset();
    thread.join();
    EXPECT_FALSE(job_failed);
    const auto running =
        t == Transport::Ddc ? ddc_unit->running_image() : usbc_unit->running_image();
    // Image2 running means the firmware write was not cut short when the window left.
    EXPECT_EQ(running, emulator::RunningImage::Image2) << "the update ran to its end";
    EXPECT_TRUE(services->stored_reports().empty());
    // With no window, the thread neither stores a report nor starts sending one.
    EXPECT_FALSE(logs.contains(Level::Trace, kReportTarget, "Sending report..."));
}

TEST_F(ManagerFlow, AUnitThatCannotBeOpenedIsReportedAndTriedAgainEvery500ms) {
    plug(Transport::Usbc);
    // From here on every open attempt ends in "TavaDeviceOpenFailed", as the expected lines show.
    usbc_unit->short_reply(0);
    start();
    connect();
    std::vector<Ms> announced;
    std::vector<std::string> lines;
    // Events are collected unfolded, so the repeated announcement and failure each appear twice.
    while (lines.size() < 4) {
        auto e = next();
        ASSERT_TRUE(e.has_value());
        lines.push_back(line(*e));
        if (lines.back() == "PluggedIn(Usbc)") {
            announced.push_back(elapsed());
        }
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"PluggedIn(Usbc)", "TavaDeviceOpenFailed",
                                               "PluggedIn(Usbc)", "TavaDeviceOpenFailed"}));
    ASSERT_EQ(announced.size(), 2u);
    // Retries are spaced by at least 500 ms and less than 600 ms of virtual time, measured between
    // the two announcements.
    EXPECT_GE(announced[1] - announced[0], 500ms);
    EXPECT_LT(announced[1] - announced[0], 600ms);
    // One error report is sent and stored for each failed open, so two here.
    EXPECT_EQ(logs.count(Level::Info, kReportTarget, "Error report sent"), 2u);
    ASSERT_GE(services->stored_reports().size(), 2u);
    if (!test_support::peer_available("python3")) {
        GTEST_SKIP() << "python3 is not installed";
    }
    const std::string out =
        read_report(0, "r['report_type'], r['contents']['TavaError']['error_reason']");
    EXPECT_TRUE(
        out.starts_with("\"sysinfo\"\n\"Failed to initiate communication with tava device: "))
        << out;
}

/// With a HID serial number, and without one.
class ReplugDuringOpen : public ManagerFlow,
                         public ::testing::WithParamInterface<std::optional<std::string>> {};

INSTANTIATE_TEST_SUITE_P(SerialOrNone, ReplugDuringOpen,
                         ::testing::Values(std::optional<std::string>("0123456789ABCDEF"),
                                           std::nullopt),
                         [](const auto& info) {
                             return info.param ? "WithSerial" : "WithoutSerial";
                         });

TEST_P(ReplugDuringOpen, AUsbcUnitRepluggedWhileItsIdentityIsReadIsOpenedOnALaterTry) {
    emulator::UsbcConfig config;
    // Runs once with a serial number and once without, so both ways of recognising the returning
    // unit are exercised.
    config.serial_number = GetParam();
    plug(Transport::Usbc, config);
    // The cable is pulled at the identity read of the first open; the unit
    // is back 700 ms later under a new path.
    usbc_unit->pull_at_report(1, 700ms);
    start();
    connect();
    std::vector<std::string> lines;
    // One 5 s deadline covers the whole loop. Each `next` gets only what is left of it.
    const auto deadline = common::now() + 5s;
    while (lines.empty() || lines.back() != "TavaDeviceReady") {
        auto e = next(std::chrono::duration_cast<Ms>(deadline - common::now()));
        if (!e) {
            break;
        }
        lines.push_back(line(*e));
    }
    const std::vector<std::string> opened = {
        "PluggedIn(Usbc)", "ActiveVersion 1.4.1.100",
        "TestPlan Tava Updater 0:Identity:Pending, 1:Firmware Update:Pending, 2:Identity:Pending",
        "TavaDeviceReady"};
    // At least one failed pair must come before the four lines of the successful open.
    ASSERT_GE(lines.size(), opened.size() + 2) << fmt::format("{}", fmt::join(lines, " | "));
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()), opened)
        << fmt::format("{}", fmt::join(lines, " | "));
    // Before: one announcement and one report per failed open.
    size_t failed = 0;
    // The loop walks the pairs that come before the final four lines. For 8 lines it checks i = 0
    // and 2, which gives two failures.
    for (size_t i = 0; i + 4 < lines.size(); i += 2) {
        EXPECT_EQ(lines[i], "PluggedIn(Usbc)");
        EXPECT_EQ(lines[i + 1], "TavaDeviceOpenFailed");
        ++failed;
    }
    // The unit is away for 700 ms and tries are 500 ms apart, so one or two opens fail before one
    // succeeds.
    EXPECT_GE(failed, 1u);
    EXPECT_LE(failed, 2u) << "opened at the first try after the unit is back";
    // Once the unit is open, the thread only tells that it is ready.
    for (int tick = 0; tick < 4; ++tick) {
        auto e = next(1s);
        ASSERT_TRUE(e);
        EXPECT_EQ(line(*e), "TavaDeviceReady");
    }
    // Every failed open produced exactly one error report, and nothing else was stored.
    EXPECT_EQ(logs.count(Level::Info, kReportTarget, "Error report sent"), failed);
    EXPECT_EQ(services->stored_reports().size(), failed);
}

TEST_F(ManagerFlow, AThreadWhoseWindowIsGoneOpensNoUnitAgain) {
    plug(Transport::Usbc);
    usbc_unit->short_reply(0);
    start();
    connect();
    ASSERT_EQ(until("TavaDeviceOpenFailed").back(), "TavaDeviceOpenFailed");
    // The window now listens elsewhere; this thread's command channel is
    // still open.
    events.reset();
    // Two virtual seconds span several 500 ms retry periods, so any further attempt would have
    // stored another report.
    common::sleep_for(2s);
    EXPECT_EQ(logs.count(Level::Info, kReportTarget, "Error report sent"), 1u);
    EXPECT_EQ(services->stored_reports().size(), 1u) << "no further attempt, no further report";
    // The send fails only because the thread has dropped its command receiver on the way out.
    EXPECT_FALSE(commands->send(ManagerCommand::StartTests{}).has_value())
        << "the thread has ended";
    // This is a normal end, not a failure of the job.
    EXPECT_FALSE(job_failed);
}

TEST_F(ManagerFlow, StartTestsWithoutAReadyUnitOnlyPrintsALine) {
    start();
    connect();
    // No unit is plugged, so the thread is still searching when the command arrives.
    send(ManagerCommand::StartTests{});
    EXPECT_FALSE(next(2s).has_value());
    EXPECT_FALSE(closed);
    EXPECT_EQ(console.lines(), std::vector<std::string>{"Start test issued without device"});
    // The command did not restart the search: the log line appears once.
    EXPECT_EQ(logs.count(Level::Info, kDeviceTarget, "Looking for devices..."), 1u);
}

TEST_F(ManagerFlow, ASecondEventSenderWhileSearchingTakesOverWithoutANewSearch) {
    start();
    connect();
    // While it is searching, the thread sends nothing on the first channel.
    EXPECT_FALSE(next(1s).has_value());
    // The first receiver is moved out so it can be probed after `connect` emplaces the second one.
    auto first = std::move(*events);
    connect();
    EXPECT_FALSE(next(1s).has_value());
    // The first channel's sender was released when the second came.
    auto old = first.try_recv();
    ASSERT_FALSE(old.has_value());
    EXPECT_EQ(old.error(), common::TryRecvError::Disconnected);
    // Replacing the sender does not start a second search.
    EXPECT_EQ(logs.count(Level::Info, kDeviceTarget, "Looking for devices..."), 1u);

    plug(Transport::Usbc);
    // The plugged-in event arrives on the second channel, which shows that it has taken over.
    auto e = next(5s);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(line(*e), "PluggedIn(Usbc)");
}

TEST_F(ManagerFlow, ThePanicCommandEndsTheThreadInEveryState) {
    std::vector<std::string> fatal;
    // The hook collects fatal messages instead of letting the process end. The previous hook is
    // restored after the loop.
    auto previous = set_fatal_hook([&](const FatalError& e) { fatal.push_back(e.message); });
    struct Case {
        const char* name;
        std::function<void()> reach;
    };
    // Each case drives a freshly started thread into one state before the panic: still searching,
    // failing to open, and ready.
    const Case cases[] = {
        {"Searching", [&] { EXPECT_FALSE(next(1s).has_value()); }},
        {"Connecting",
         [&] {
             plug(Transport::Usbc);
             usbc_unit->short_reply(0);
             EXPECT_EQ(until("TavaDeviceOpenFailed").back(), "TavaDeviceOpenFailed");
         }},
        {"Ready",
         [&] {
             plug(Transport::Usbc);
             EXPECT_EQ(until("TavaDeviceReady").back(), "TavaDeviceReady");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fatal.clear();
        start();
        connect();
        c.reach();
        send(ManagerCommand::PanicTest{});
        // Drains every event until the channel closes, or until a 120 s virtual wait passes with
        // nothing.
        while (next()) {
        }
        EXPECT_TRUE(closed) << "the window sees the event channel close";
        thread.join();
        EXPECT_TRUE(job_failed);
        EXPECT_EQ(fatal, std::vector<std::string>{"Testing tava thread panic!"});
        commands.reset();
        events.reset();
        // Drops the unit so the next case plugs a new one. In the first case the pointer is
        // already empty.
        usbc_unit.reset();
    }
    set_fatal_hook(std::move(previous));
}

TEST_F(ManagerFlow, TheHandleStartsOneThreadAndReportsAClosedChannel) {
    // A hook that ignores the fatal error, so the panic sent below does not end the test process.
    auto previous = set_fatal_hook([](const FatalError&) {});
    {
        TavaManager manager;
        // Before start there is no thread to receive, so the send is logged as an error on a
        // closed channel.
        manager.send_command(ManagerCommand::StartTests{});
        EXPECT_EQ(logs.count(Level::Error, "tava_test_gui::tava_manager",
                             "Error sending user details cmd: sending on a closed channel"),
                  1u);
        manager.start();
        // A second start has no effect: only one "TavaManager Started" line is printed.
        manager.start();
        EXPECT_EQ(console.lines(), std::vector<std::string>{"TavaManager Started"});
        auto [tx, rx] = common::channel<ManagerEvent>();
        events.emplace(std::move(rx));
        manager.send_command(ManagerCommand::UserDetails{details});
        manager.send_command(ManagerCommand::SetEventSender{std::move(tx)});
        manager.send_command(ManagerCommand::PanicTest{});
        while (next()) {
        }
        EXPECT_TRUE(closed);
        // After the panic the thread is gone, so this send logs the same error a second time.
        manager.send_command(ManagerCommand::StartTests{});
        EXPECT_EQ(logs.count(Level::Error, "tava_test_gui::tava_manager",
                             "Error sending user details cmd: sending on a closed channel"),
                  2u);
    }
    set_fatal_hook(std::move(previous));
}

}  // namespace
}  // namespace tava_test_gui::tava_manager
