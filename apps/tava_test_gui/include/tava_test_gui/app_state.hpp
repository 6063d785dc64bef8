#pragma once
// The GUI thread's model of the program: who the user is, which screen is
// visible, what the device-manager thread last reported, the test rows on
// screen and the shipped firmware versions. It knows no GUI type: the window
// reads it and drives it through these operations, one handler at a time.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>
#include <variant>
#include <vector>

#include "common/clock.hpp"
#include "common/debug.hpp"
#include "tarnel_reporter/reporter.hpp"
#include "tava/device/test/mod.hpp"
#include "tava/device/types.hpp"
#include "tava_test_gui/fatal.hpp"
#include "tava_test_gui/state.hpp"
#include "tava_test_gui/tava_manager.hpp"

namespace tava_test_gui::app {

/// The timing of the firmware-update run.
class RunTimer {
public:
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Running {
        common::Clock::time_point start;
        bool operator==(const Running&) const = default;
    };
    struct Finished {
        common::Clock::duration duration{};
        bool operator==(const Finished&) const = default;
    };
    using Variant = std::variant<Idle, Running, Finished>;

    template <common::AlternativeOf<Variant> V>
    RunTimer(V&& kind) : variant_(std::forward<V>(kind)) {}  // NOLINT: implicit

    const Variant& variant() const { return variant_; }
    const Running* running() const { return std::get_if<Running>(&variant_); }
    const Finished* finished() const { return std::get_if<Finished>(&variant_); }
    bool operator==(const RunTimer&) const = default;

private:
    Variant variant_;
};

/// The rows of the firmware-update screen; row i is the plan's test i.
class TestList {
public:
    TestList() = default;
    explicit TestList(std::vector<tava::device::test::TestInfo> rows) : rows_(std::move(rows)) {}

    /// Prints "Updating " and the index on the console, then takes the
    /// status and details of `info` (and its duration, unless the test is
    /// only running) into row `index`; the row keeps its name and number. An
    /// index outside the list is logged at ERROR and ignored.
    void update(uint8_t index, const tava::device::test::TestInfo& info);

    const std::vector<tava::device::test::TestInfo>& rows() const { return rows_; }
    bool operator==(const TestList&) const = default;

private:
    std::vector<tava::device::test::TestInfo> rows_;
};

/// A row from a plan entry: its name (with " (details)" when the entry has
/// details), no details, no duration, pending.
tava::device::test::TestInfo test_row_from_tava_test(const tava::device::test::TestInfo& entry);

/// Major, minor, revision, build.
using ShippedVersion = std::array<uint8_t, 4>;

/// The version of the shipped firmware file of each kind (0.0.0.0 when
/// there is none).
struct FirmwareVersions {
    ShippedVersion hdmi{};
    ShippedVersion mdp{};
    ShippedVersion usbc{};

    bool operator==(const FirmwareVersions&) const = default;
    template <class Visit>
    void fields(Visit&& visit) const {
        visit("hdmi", hdmi);
        visit("mdp", mdp);
        visit("usbc", usbc);
    }
    void debug_fmt(common::DebugFormatter& f) const {
        common::debug_fields(f, "FirmwareVersions", *this);
    }
};

enum class Screen : uint8_t {
    Connection = 0,
    Login = 1,
    Waiting = 2,
    CommError = 3,
    SimpleIntegrity = 4,
};

enum class ConnectionStatus : uint8_t {
    Ok = 0,
    NoInternet = 1,
    AlreadyPluggedIn = 2,
    NewVersionAvailable = 3,
    Windows10Required = 4,
};

struct AppState {
    RunTimer run_timer = RunTimer::Idle{};
    TestList test_list;
    /// Rows changed since the last redraw.
    std::set<uint8_t> updated_tests;
    /// The running diagnostics-report job, if any: its result is the
    /// written archive's path or why it could not be written.
    std::optional<Job<std::expected<std::filesystem::path, ::tarnel_reporter::ReporterError>>>
        diagnostic_report_result;
    std::optional<tava_manager::TavaManager> tava_manager;
    std::optional<tava_manager::EventReceiver> tava_receiver;
    state::UserDetails user_details;
    std::string active_firmware;
    float update_progress = 0.0F;
    Screen screen = Screen::Login;
    ConnectionStatus connection_status = ConnectionStatus::Ok;
    bool test_plan_changed = false;
    bool manager_connected = false;
    FirmwareVersions firmware_versions;
    bool tava_present = false;
    bool tava_ready = false;
    bool firmware_changed = false;
    /// The kind the unit was announced with (every DDC unit as `Hdmi`).
    std::optional<tava::device::UnitType> tava_kind;
    /// The announced unit's own kind, from the identity that `TavaDeviceReady`
    /// brings (an mDP unit is `MiniDisplayPort` here); forgotten when a unit
    /// is announced again.
    std::optional<tava::device::UnitType> identified_kind;

    /// Applies every event already queued, in order, without waiting; true
    /// when something the screens show has changed. A `PluggedIn` among them
    /// saves the user details once, after all of them; a closed channel
    /// clears `manager_connected` and counts as a change.
    bool on_tava();
    /// Starts a new device-manager thread with the user details and a new
    /// event channel, replacing (and so ending) an earlier one; the waiting
    /// screen is shown.
    void start_device_manager();
    /// The shipped version the update will write: by the unit's own kind
    /// once identified, or by the announced kind when that alone decides the
    /// file (a USB-C unit). None for a DDC unit not yet identified: it may be
    /// an HDMI or an mDP one. 0.0.0.0 (and an ERROR line) before any unit is
    /// known or for an unknown kind.
    std::optional<ShippedVersion> next_firmware_version() const;
    /// Saves the user details; a failure is logged at ERROR.
    void save_user_details() const;
    /// A GET of the device-validation service's origin (connect time-out
    /// 1000 ms): false, with `NoInternet`, for status 400 or no answer at
    /// all; true for any other status.
    bool check_internet();
};

}  // namespace tava_test_gui::app
