/*
 * Keeps the app's view of the unit and its test run current from the manager's event channel.
 * start_device_manager starts a manager, queues the user details and an event sender on it, and
 * keeps the receiver. Each call to on_tava then drains that receiver, folding device, test-plan,
 * test-progress and firmware events into the state's fields and flags, and returns whether
 * anything needs redrawing. next_firmware_version picks the shipped version for the unit's kind.
 * save_user_details writes to disk and check_internet probes the network.
 */
#include "tava_test_gui/app_state.hpp"

#include <fmt/format.h>

#include "common/debug.hpp"
#include "common/variant.hpp"
#include "https_client/client.hpp"
#include "quorv_logger/log.hpp"
#include "tava_deployment/settings.hpp"
#include "tava_test_gui/console.hpp"

namespace tava_test_gui::app {
namespace {

constexpr std::string_view kLogTarget = "tava_test_gui";

using tava::device::DeviceEvent;
using tava::device::UnitType;
using tava::device::test::TestInfo;
using tava::device::test::TestStatus;
using tava_manager::FirmwareStatus;
using tava_manager::ManagerEvent;

/// A float as "42.5", "100".
std::string percent_text(float p) {
    // fmt's default float formatting gives the shortest text that reads back to the same value, so
    // 42.5f prints "42.5" and 100.0f prints "100".
    return fmt::format("{}", p);
}

}  // namespace

void TestList::update(uint8_t index, const TestInfo& info) {
    console::print_line(fmt::format("Updating {}", index));
    // An index past the last row is logged and dropped, leaving the list unchanged; for example,
    // index 5 with 5 rows is rejected.
    if (index >= rows_.size()) {
        LOG_ERROR("Test row {} does not exist ({} rows)", index, rows_.size());
        return;
    }
    TestInfo& row = rows_[index];
    // While a test is Running its row keeps the last duration it had; only updates of any other
    // kind overwrite it.
    if (info.status.kind() != TestStatus::Kind::Running) {
        row.duration = info.duration;
    }
    row.status = info.status;
    row.details = info.details;
}

// Builds a fresh row holding only the number and a display name, with status, duration and details
// left at their defaults. For example, "Audio" with details "left" becomes "Audio (left)", and
// empty details leave the name as it is.
TestInfo test_row_from_tava_test(const TestInfo& entry) {
    TestInfo row;
    row.number = entry.number;
    row.name = entry.details.empty() ? entry.name : entry.name + " (" + entry.details + ")";
    return row;
}

// Drains every event queued at this moment. Without a receiver it returns false at once.
bool AppState::on_tava() {
    if (!tava_receiver) {
        LOG_ERROR("on_tava was called, but the tava receiver was never set!");
        return false;
    }
    bool changed = false;
    bool plugged_in = false;
    while (true) {
        auto event = tava_receiver->try_recv();
        if (!event) {
            // An empty but connected channel ends the drain normally. A disconnected one marks the
            // manager gone and returns true straight away, which skips the save below even if a
            // plug-in was drained in this call.
            if (event.error() == common::TryRecvError::Disconnected) {
                manager_connected = false;
                return true;
            }
            break;
        }
        std::visit(
            common::Overloaded{
                [&](const DeviceEvent& e) {
                    switch (e.kind()) {
                        case DeviceEvent::Kind::PluggedIn:
                            tava_present = true;
                            tava_kind = e.unit_type();
                            // Clearing the identity makes next_firmware_version fall back to the
                            // announced kind until a ready event brings device info.
                            identified_kind.reset();
                            // Every kind other than Hdmi is saved under the USB-C image name; the
                            // waiting screen picks its picture by this saved name.
                            user_details.tava_type =
                                e.unit_type() == UnitType::Hdmi ? "TAVA_HDMI" : "TAVA_USBC";
                            firmware_changed = true;
                            // The save is deferred until after the loop.
                            plugged_in = true;
                            changed = true;
                            break;
                        case DeviceEvent::Kind::Unplugged:
                        case DeviceEvent::Kind::TavaDeviceOpenFailed:
                            // Both unplugging and a failed open lead to the communication-error
                            // screen and clear presence and readiness.
                            screen = Screen::CommError;
                            tava_present = false;
                            tava_ready = false;
                            changed = true;
                            break;
                        case DeviceEvent::Kind::TavaDeviceReady:
                            tava_ready = true;
                            // The unit's own kind decides which shipped
                            // version is offered; a new one redraws the label.
                            if (e.device_info() && identified_kind != e.device_info()->unit_type) {
                                identified_kind = e.device_info()->unit_type;
                                firmware_changed = true;
                                changed = true;
                            }
                            break;
                        default:
                            LOG_WARN("Ignored tava event: {}", common::debug_string(e));
                            break;
                    }
                },
                [&](const ManagerEvent::TestPlan& plan) {
                    test_plan_changed = true;
                    std::vector<TestInfo> rows;
                    rows.reserve(plan.tests.size());
                    for (const auto& t : plan.tests) {
                        rows.push_back(test_row_from_tava_test(t));
                    }
                    // A new plan replaces the whole list, discarding earlier rows and their
                    // results.
                    test_list = TestList(std::move(rows));
                    screen = Screen::SimpleIntegrity;
                    changed = true;
                },
                [&](const ManagerEvent::RunFinished&) {
                    // Elapsed time is measured from the running timer's start. Finishing when no
                    // run was timed still stores an empty Finished, so the timer leaves the
                    // running state either way.
                    if (const auto* r = run_timer.running()) {
                        run_timer = RunTimer::Finished{common::now() - r->start};
                    } else {
                        LOG_ERROR("State should be testing!");
                        run_timer = RunTimer::Finished{};
                    }
                    changed = true;
                },
                [&](const ManagerEvent::TestUpdate& u) {
                    LOG_INFO("Updating test @ {}: {}", u.index, common::debug_string(u.info));
                    test_list.update(u.index, u.info);
                    // A set, so repeated updates of one row are recorded once.
                    updated_tests.insert(u.index);
                    changed = true;
                },
                [&](const ManagerEvent::TestFinished& u) {
                    LOG_INFO("Updating test @ {}: {}", u.index, common::debug_string(u.info));
                    test_list.update(u.index, u.info);
                    updated_tests.insert(u.index);
                    changed = true;
                },
                [&](const FirmwareStatus& s) {
                    // The status holds either progress or an active version; the else branch reads
                    // it with std::get, which throws on any other alternative. A version change
                    // sets firmware_changed only and leaves the return value as it was.
                    if (const auto* p = std::get_if<FirmwareStatus::UpdateProgress>(&s.variant())) {
                        LOG_TRACE("FirmwareUpdateProgress: {}%", percent_text(p->percent));
                        update_progress = p->percent;
                        changed = true;
                    } else {
                        firmware_changed = true;
                        active_firmware = std::get<FirmwareStatus::ActiveVersion>(s.variant()).text;
                    }
                },
            },
            event->variant());
    }
    // Written once after the loop however many plug-ins were drained, so the disk is touched at
    // most once per call.
    if (plugged_in) {
        save_user_details();
    }
    return changed;
}

void AppState::start_device_manager() {
    tava_manager::TavaManager manager;
    manager.start();
    manager.send_command(tava_manager::ManagerCommand::UserDetails{user_details});
    auto [sender, receiver] = common::channel<ManagerEvent>();
    manager.send_command(tava_manager::ManagerCommand::SetEventSender{std::move(sender)});
    // Both commands are queued on the local manager before it is moved into the state.
    screen = Screen::Waiting;
    tava_manager = std::move(manager);
    tava_receiver = std::move(receiver);
    manager_connected = true;
}

std::optional<ShippedVersion> AppState::next_firmware_version() const {
    // The kind reported by the ready unit is preferred over the one announced on plug-in.
    const std::optional<UnitType> kind = identified_kind ? identified_kind : tava_kind;
    if (!kind) {
        LOG_ERROR("next_firmware_version was called before the tava type was identified");
        // When no kind is known, and for Unknown, the result is an empty ShippedVersion, not
        // nullopt.
        return ShippedVersion{};
    }
    // Every DDC unit is announced as `Hdmi`; only its identity tells an mDP
    // unit, whose update writes the mDP file.
    if (!identified_kind && *kind == UnitType::Hdmi) {
        return std::nullopt;
    }
    switch (*kind) {
        case UnitType::Usbc:
            return firmware_versions.usbc;
        case UnitType::MiniDisplayPort:
            return firmware_versions.mdp;
        case UnitType::Hdmi:
            return firmware_versions.hdmi;
        case UnitType::Unknown:
            break;
    }
    LOG_ERROR("Tava type is unknown");
    return ShippedVersion{};
}

void AppState::save_user_details() const {
    auto saved = state::save_saved_state(state::SavedState{user_details});
    if (!saved) {
        // A failure is only logged, by the error's name.
        LOG_ERROR("Failed to save user details to disk: {}", saved.error().name());
    }
}

// Sends one GET to the validation service's base URL, allowing one second to connect and the
// configured total time overall.
bool AppState::check_internet() {
    const auto settings = tava_deployment::current();
    https_client::Request request;
    request.method = https_client::Method::Get;
    request.url = settings->validation_service.base_url;
    request.connect_timeout = std::chrono::milliseconds(1000);
    request.total_timeout = settings->validation_service.total_timeout;
    request.trusted_roots_pem = settings->trusted_roots_pem;
    auto response = https_client::send(request);
    // A failed send or a 400 reply sets NoInternet and returns false. Any other status counts as
    // online, and success leaves connection_status untouched.
    if (!response || response->status == 400) {
        connection_status = ConnectionStatus::NoInternet;
        return false;
    }
    return true;
}

}  // namespace tava_test_gui::app
