// The GUI thread's state: the event pump with events queued by hand (its
// effects, its return value, its one save), the test rows, the version
// offered for a unit, the internet check against the loopback stand-in, and
// the pump driving a real device-manager thread to an emulated mDP unit.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "emulator/tava.hpp"
#include "platform/sim/canned.hpp"
#include "platform/sim/hid_bus.hpp"
#include "platform/sim/machine.hpp"
#include "quorv_logger/capture.hpp"
#include "quorv_reporting/profile.hpp"
#include "tava_standin/loopback.hpp"
#include "tava_test_gui/app_state.hpp"
#include "tava_test_gui/console.hpp"
#include "test_support/scratch_dir.hpp"

namespace tava_test_gui::app {
namespace {

using namespace std::chrono_literals;
using quorv_logger::Level;
using tava::device::DeviceEvent;
using tava::device::DeviceInfo;
using tava::device::UnitType;
using tava::device::test::TestInfo;
using tava::device::test::TestStatus;
using tava_manager::FirmwareStatus;
using tava_manager::ManagerEvent;
namespace fs = std::filesystem;

// Every log expectation below is checked against this target.
constexpr std::string_view kTarget = "tava_test_gui";

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // A file that cannot be opened gives an empty string, so the `find` checks on it fail.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

DeviceInfo info_of(UnitType kind) {
    DeviceInfo info;
    info.unit_type = kind;
    return info;
}

/// A state whose event channel the test feeds by hand.
class Pump : public ::testing::Test {
protected:
    Pump() {
        auto [tx, rx] = common::channel<ManagerEvent>();
        sender.emplace(std::move(tx));
        state.tava_receiver.emplace(std::move(rx));
        state.manager_connected = true;
        state.user_details = state::UserDetails("Ada", "ada@example.com", "u-1", "TAVA_USBC");
        state.firmware_versions = {{1, 5, 0, 7}, {2, 1, 0, 3}, {3, 0, 0, 1}};
    }
    // A send on a closed channel fails the test, so `queue` must not be used after
    // `sender.reset()`.
    void queue(ManagerEvent e) { ASSERT_TRUE(sender->send(std::move(e)).has_value()); }
    fs::path saved_file() const {
        // This is where the pump's save of the user details is expected, under the simulated
        // roaming app-data folder.
        return *machine->folders().known_folder(platform::sim::KnownFolder::RoamingAppData) /
               "Quorvane" / "Integrity" / "data" / "integrity.json";
    }
    size_t save_failures() const {
        return logs.count(Level::Error, kTarget,
                          "Failed to save user details to disk: DirectoryError");
    }
    void block_saving() {
        // A plain file named "blocker" becomes the parent of the roaming folder, so the save
        // cannot create its directories and logs the `DirectoryError` that `save_failures` counts.
        std::ofstream(machine->folders().root() / "blocker") << "x";
        machine->folders().set_known_folder(platform::sim::KnownFolder::RoamingAppData,
                                            machine->folders().root() / "blocker" / "Roaming");
    }

    platform::sim::ScopedMachine machine;
    quorv_logger::LogCapture logs;
    console::ScopedCapture console;
    std::optional<tava_manager::EventSender> sender;
    AppState state;
};

TEST_F(Pump, EachEventsEffectAndWhetherTheScreensChange) {
    struct Case {
        const char* name;
        ManagerEvent event;
        bool changed;
    };
    // Each case is pumped on its own. A ready event without unit info, an active version alone,
    // and an unused event do not redraw; progress, an open failure, a plan and a finished run do.
    const std::vector<Case> cases = {
        {"ready alone", DeviceEvent::tava_device_ready(std::nullopt), false},
        {"an active version alone", FirmwareStatus(FirmwareStatus::ActiveVersion{"1.4.1.100"}),
         false},
        {"progress", FirmwareStatus(FirmwareStatus::UpdateProgress{42.5F}), true},
        {"open failed", DeviceEvent(DeviceEvent::TavaDeviceOpenFailed{}), true},
        {"an event the program does not use", DeviceEvent(DeviceEvent::ManagerStopped{}), false},
        {"a plan",
         ManagerEvent::TestPlan{"Tava Updater",
                                {TestInfo{0, "Identity", "", {}, TestStatus::Pending{}}}},
         true},
        {"run finished", ManagerEvent::RunFinished{}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        queue(c.event);
        EXPECT_EQ(state.on_tava(), c.changed);
    }
    // The state checks below are cumulative: they see the effect of every case, applied in list
    // order.
    EXPECT_TRUE(state.tava_ready == false) << "open failed came after ready";
    EXPECT_EQ(state.active_firmware, "1.4.1.100");
    EXPECT_TRUE(state.firmware_changed);
    EXPECT_EQ(state.update_progress, 42.5F);
    EXPECT_EQ(state.screen, Screen::SimpleIntegrity) << "the plan came after the failure";
    EXPECT_TRUE(state.test_plan_changed);
    EXPECT_EQ(state.test_list.rows().size(), 1u);
    EXPECT_TRUE(logs.contains(Level::Warn, kTarget, "Ignored tava event: ManagerStopped"));
    EXPECT_TRUE(logs.contains(Level::Trace, kTarget, "FirmwareUpdateProgress: 42.5%"));
    EXPECT_TRUE(logs.contains(Level::Error, kTarget, "State should be testing!"));
    EXPECT_EQ(state.run_timer, RunTimer(RunTimer::Finished{}));
    EXPECT_FALSE(state.tava_present);
    EXPECT_TRUE(state.manager_connected);
}

TEST_F(Pump, ABurstIsAppliedInOrderAndPluggedInSavesOnceAfterIt) {
    block_saving();
    // Four events are queued before a single `on_tava` call, so all of them are applied in one
    // pump.
    queue(DeviceEvent::plugged_in(UnitType::Usbc));
    queue(DeviceEvent(DeviceEvent::TavaDeviceOpenFailed{}));
    queue(DeviceEvent::plugged_in(UnitType::Hdmi));
    queue(FirmwareStatus(FirmwareStatus::ActiveVersion{"1.4.1.100"}));
    EXPECT_TRUE(state.on_tava());
    // Two PluggedIn events lead to one save attempt, made after the whole burst.
    EXPECT_EQ(save_failures(), 1u);
    EXPECT_EQ(state.tava_kind, UnitType::Hdmi);
    EXPECT_EQ(state.user_details.tava_type, "TAVA_HDMI");
    // The open failure sets CommError, and the later PluggedIn does not change the screen, though
    // it marks the unit present again.
    EXPECT_EQ(state.screen, Screen::CommError);
    EXPECT_TRUE(state.tava_present) << "the second PluggedIn came after the failure";
    // With nothing queued, the pump reports no change and makes no new save attempt.
    EXPECT_FALSE(state.on_tava()) << "nothing queued";
    EXPECT_EQ(save_failures(), 1u);
}

TEST_F(Pump, PluggedInSavesTheUnitsImageName) {
    queue(DeviceEvent::plugged_in(UnitType::Hdmi));
    EXPECT_TRUE(state.on_tava());
    // Each PluggedIn overwrites `integrity.json` with the image name of the kind just announced.
    EXPECT_NE(read_file(saved_file()).find("\"tava_type\": \"TAVA_HDMI\""), std::string::npos);
    queue(DeviceEvent::plugged_in(UnitType::Usbc));
    EXPECT_TRUE(state.on_tava());
    EXPECT_NE(read_file(saved_file()).find("\"tava_type\": \"TAVA_USBC\""), std::string::npos);
}

TEST_F(Pump, AClosedChannelKeepsWhatCameBeforeAndCountsAsAChange) {
    queue(FirmwareStatus(FirmwareStatus::ActiveVersion{"9.9.9.9"}));
    queue(DeviceEvent::plugged_in(UnitType::Hdmi));
    // The events are queued before the sender is dropped, so the pump still applies them before it
    // sees the closed channel.
    sender.reset();
    // Saving is blocked only after the PluggedIn was queued. A count of 0 shows that no save was
    // tried once the pump saw the channel close.
    block_saving();
    EXPECT_TRUE(state.on_tava());
    EXPECT_FALSE(state.manager_connected);
    EXPECT_EQ(state.active_firmware, "9.9.9.9");
    EXPECT_TRUE(state.tava_present);
    EXPECT_EQ(save_failures(), 0u) << "no save once the channel closed";

    // A state that was never given a receiver reports no change and logs an error instead.
    AppState none;
    EXPECT_FALSE(none.on_tava());
    EXPECT_TRUE(logs.contains(Level::Error, kTarget,
                              "on_tava was called, but the tava receiver was never set!"));
}

TEST_F(Pump, TestRowsTakeUpdatesByIndexAndKeepTheirNames) {
    queue(ManagerEvent::TestPlan{
        "Tava Updater",
        {TestInfo{0, "Identity", "", {}, TestStatus::Pending{}},
         TestInfo{1, "Firmware Update", "file", {}, TestStatus::Pending{}}}});
    ASSERT_TRUE(state.on_tava());
    ASSERT_EQ(state.test_list.rows().size(), 2u);
    // A test's detail is appended to its name in parentheses: "Firmware Update" with "file"
    // becomes "Firmware Update (file)".
    EXPECT_EQ(state.test_list.rows()[1].name, "Firmware Update (file)");
    EXPECT_EQ(state.test_list.rows()[1].details, "");

    // The update for row 1 names it "other". The row keeps its plan name but takes the status, and
    // the running update's 9 s does not replace the 3 s the finished event gave.
    queue(ManagerEvent::TestFinished{1, TestInfo{1, "other", "done", 3s, TestStatus::Success{}}});
    queue(ManagerEvent::TestUpdate{1, TestInfo{1, "other", "", 9s, TestStatus::Running{}}});
    queue(ManagerEvent::TestUpdate{7, TestInfo{7, "beyond", "", {}, TestStatus::Running{}}});
    EXPECT_TRUE(state.on_tava());
    const TestInfo& row = state.test_list.rows()[1];
    EXPECT_EQ(row.name, "Firmware Update (file)");
    EXPECT_EQ(row.status, TestStatus(TestStatus::Running{}));
    EXPECT_EQ(row.duration, std::optional<tava::device::test::Duration>(3s))
        << "a running update keeps the previous duration";
    EXPECT_EQ(row.details, "");
    EXPECT_EQ(state.test_list.rows().size(), 2u) << "an index beyond the list is ignored";
    EXPECT_TRUE(logs.contains(Level::Error, kTarget, "Test row 7 does not exist (2 rows)"));
    // Index 7 is recorded and echoed to the console even though it has no row.
    EXPECT_EQ(state.updated_tests, (std::set<uint8_t>{1, 7}));
    EXPECT_EQ(console.lines(),
              (std::vector<std::string>{"Updating 1", "Updating 1", "Updating 7"}));
}

TEST_F(Pump, TheVersionOfferedFollowsTheUnitsOwnKindOnceIdentified) {
    // Before any kind is known, the offer is all zeros and an error is logged.
    EXPECT_EQ(state.next_firmware_version(), (ShippedVersion{0, 0, 0, 0}));
    EXPECT_TRUE(
        logs.contains(Level::Error, kTarget,
                      "next_firmware_version was called before the tava type was identified"));
    struct Case {
        UnitType announced;
        std::optional<UnitType> identified;
        std::optional<ShippedVersion> offered;
    };
    const Case cases[] = {
        {UnitType::Usbc, std::nullopt, ShippedVersion{3, 0, 0, 1}},
        // A DDC unit, HDMI or mDP: nothing until its own kind is known.
        {UnitType::Hdmi, std::nullopt, std::nullopt},
        {UnitType::Hdmi, UnitType::MiniDisplayPort, ShippedVersion{2, 1, 0, 3}},
        {UnitType::Hdmi, UnitType::Hdmi, ShippedVersion{1, 5, 0, 7}},
        {UnitType::Unknown, std::nullopt, ShippedVersion{0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        AppState s;
        s.firmware_versions = state.firmware_versions;
        s.tava_kind = c.announced;
        s.identified_kind = c.identified;
        EXPECT_EQ(s.next_firmware_version(), c.offered);
    }
    EXPECT_TRUE(logs.contains(Level::Error, kTarget, "Tava type is unknown"));

    // The identity arriving redraws once; the repeats every 500 ms do not.
    queue(DeviceEvent::plugged_in(UnitType::Hdmi));
    ASSERT_TRUE(state.on_tava());
    // Cleared so that the next pump shows whether the identity alone sets it again.
    state.firmware_changed = false;
    queue(DeviceEvent::tava_device_ready(info_of(UnitType::MiniDisplayPort)));
    EXPECT_TRUE(state.on_tava());
    EXPECT_TRUE(state.firmware_changed);
    EXPECT_EQ(state.next_firmware_version(), (ShippedVersion{2, 1, 0, 3}));
    // The same identity a second time changes nothing, so the pump returns false.
    queue(DeviceEvent::tava_device_ready(info_of(UnitType::MiniDisplayPort)));
    EXPECT_FALSE(state.on_tava());
    // The identity changes only the version offered: the announced kind and the saved image name
    // stay HDMI.
    EXPECT_EQ(state.tava_kind, UnitType::Hdmi) << "the announced kind stays";
    EXPECT_EQ(state.user_details.tava_type, "TAVA_HDMI");
}

// The firmware screen shows as the plan arrives, before the first
// `TavaDeviceReady` brings the unit's identity: for a unit announced over
// DDC (an HDMI or an mDP one alike) no version is offered until then.
TEST_F(Pump, TheFirstTickOfTheFirmwareScreenOffersOnlyTheVersionTheUpdateWrites) {
    const ShippedVersion hdmi{1, 5, 0, 7};
    const ShippedVersion mdp{2, 1, 0, 3};
    const ShippedVersion usbc{3, 0, 0, 1};
    const ManagerEvent plan = ManagerEvent::TestPlan{
        "Tava Updater", {TestInfo{0, "Identity", "", {}, TestStatus::Pending{}}}};
    const ManagerEvent active = FirmwareStatus(FirmwareStatus::ActiveVersion{"1.4.1.100"});
    struct Case {
        const char* name;
        std::vector<ManagerEvent> first_tick;  // in the manager's order
        std::optional<ShippedVersion> first;
        UnitType identified;  // the kind the next `TavaDeviceReady` brings
        std::optional<ShippedVersion> then;
    };
    // In the last case the second HDMI announcement forgets the mDP identity from before, so
    // nothing is offered until the next ready event, which then identifies HDMI.
    const Case cases[] = {
        {"an mDP unit",
         {DeviceEvent::plugged_in(UnitType::Hdmi), active, plan},
         std::nullopt,
         UnitType::MiniDisplayPort,
         mdp},
        {"an HDMI unit",
         {DeviceEvent::plugged_in(UnitType::Hdmi), active, plan},
         std::nullopt,
         UnitType::Hdmi,
         hdmi},
        {"a USB-C unit",
         {DeviceEvent::plugged_in(UnitType::Usbc), active, plan},
         usbc,
         UnitType::Usbc,
         usbc},
        {"a unit announced again after an mDP unit was identified",
         {DeviceEvent::plugged_in(UnitType::Hdmi),
          DeviceEvent::tava_device_ready(info_of(UnitType::MiniDisplayPort)),
          DeviceEvent::plugged_in(UnitType::Hdmi), active, plan},
         std::nullopt,
         UnitType::Hdmi,
         hdmi},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppState s;
        // Each case gets its own state and channel, so identities do not carry over between cases.
        auto [tx, rx] = common::channel<ManagerEvent>();
        s.tava_receiver.emplace(std::move(rx));
        s.firmware_versions = state.firmware_versions;
        for (const auto& e : c.first_tick) {
            ASSERT_TRUE(tx.send(e).has_value());
        }
        EXPECT_TRUE(s.on_tava());
        EXPECT_EQ(s.screen, Screen::SimpleIntegrity);
        EXPECT_TRUE(s.firmware_changed);
        EXPECT_EQ(s.next_firmware_version(), c.first);

        s.firmware_changed = false;
        // The next ready event brings the unit's real kind, which the second check expects to
        // decide the offer.
        ASSERT_TRUE(tx.send(DeviceEvent::tava_device_ready(info_of(c.identified))).has_value());
        EXPECT_TRUE(s.on_tava()) << "the identity redraws the version";
        EXPECT_TRUE(s.firmware_changed);
        EXPECT_EQ(s.next_firmware_version(), c.then);
    }
}

TEST(CheckInternet, AnyAnswerButFourHundredIsOnline) {
    AppState state;
    {
        tava_standin::LoopbackServices services;
        EXPECT_TRUE(state.check_internet());
        EXPECT_EQ(state.connection_status, ConnectionStatus::Ok);

        tava_deployment::Settings other = *tava_deployment::current();
        // A path with no service behind it still gets an HTTP answer, and any answer counts as
        // online.
        other.validation_service.base_url += "/missing";  // 404
        tava_deployment::ScopedSettings guard(other);
        EXPECT_TRUE(state.check_internet());
    }
    // Nothing listens there any more: no status at all.
    tava_standin::LoopbackServices services;
    tava_deployment::Settings gone = *tava_deployment::current();
    gone.validation_service.base_url = "https://127.0.0.1:9";
    tava_deployment::ScopedSettings guard(gone);
    EXPECT_FALSE(state.check_internet());
    EXPECT_EQ(state.connection_status, ConnectionStatus::NoInternet);
}

/// The window's part of a run against a real manager thread: the pump
/// every 250 ms of virtual time.
TEST(AppStateWithManager, AnMdpUnitIsAnnouncedAsHdmiAndOfferedTheMdpVersion) {
    // On the virtual clock, each `sleep_for` advances time without waiting, so 40 ticks of 250 ms
    // cover 10 s.
    common::ScopedVirtualClock clock;
    platform::sim::ScopedMachine machine;
    platform::sim::ScopedHidBus bus;
    platform::sim::laptop_panel(*machine);
    quorv_logger::LogCapture logs;
    console::ScopedCapture console;
    tava_standin::LoopbackServices services;
    quorv_reporting::quorv_report::ScopedProfileSource profile(
        [] { return quorv_reporting::quorv_report::MachineProfile{}; });
    emulator::TavaConfig config;
    // An emulated mDP unit, which the manager first announces as HDMI, as the test's name and the
    // checks below show.
    config.kind = emulator::UnitKind::MiniDisplayPort;
    config.monitor.desktop = {1920, 0, 3840, 1080};
    emulator::Tava unit(config);
    unit.plug(machine.get());

    AppState state;
    state.user_details = state::UserDetails("Ada", "ada@example.com", "u-1", "TAVA_USBC");
    state.firmware_versions = {{1, 5, 0, 7}, {2, 1, 0, 3}, {3, 0, 0, 1}};
    state.start_device_manager();
    EXPECT_EQ(state.screen, Screen::Waiting);
    EXPECT_TRUE(state.manager_connected);
    // What the firmware screen names on each tick that redraws it.
    std::vector<std::optional<ShippedVersion>> named;
    // The loop ends as soon as the identified kind arrives. On each pump that redraws the firmware
    // screen, the version it would name is recorded.
    for (int tick = 0; tick < 40 && !state.identified_kind; ++tick) {
        common::sleep_for(250ms);
        if (state.on_tava() && state.screen == Screen::SimpleIntegrity && state.firmware_changed) {
            state.firmware_changed = false;
            named.push_back(state.next_firmware_version());
        }
    }
    ASSERT_FALSE(named.empty());
    EXPECT_EQ(named.back(), (ShippedVersion{2, 1, 0, 3}));
    // No redraw may offer the HDMI version, even while the unit is known only as HDMI.
    EXPECT_EQ(std::count(named.begin(), named.end(), ShippedVersion{1, 5, 0, 7}), 0)
        << "never the HDMI file's version";
    EXPECT_EQ(state.screen, Screen::SimpleIntegrity);
    EXPECT_EQ(state.tava_kind, UnitType::Hdmi);
    EXPECT_EQ(state.identified_kind, UnitType::MiniDisplayPort);
    EXPECT_EQ(state.next_firmware_version(), (ShippedVersion{2, 1, 0, 3}));
    EXPECT_EQ(state.active_firmware, "1.4.1.100");
    // The manager's plan for the run has three rows.
    EXPECT_EQ(state.test_list.rows().size(), 3u);
    EXPECT_EQ(console.lines(), std::vector<std::string>{"TavaManager Started"});

    // Dropping the handle ends the thread; the pump sees the channel close.
    state.tava_manager.reset();
    for (int tick = 0; tick < 20 && state.manager_connected; ++tick) {
        common::sleep_for(250ms);
        state.on_tava();
    }
    EXPECT_FALSE(state.manager_connected);
}

}  // namespace
}  // namespace tava_test_gui::app
