/*
 * Runs the device side of the program as a polling state machine on the manager thread. Each loop
 * takes at most one command from the window and sleeps the current interval when none came. It
 * then runs one step of the current state: searching for a unit, opening and announcing it, a
 * blocking test run, and a report. Every state past Unconnected holds the event sender to the
 * window, and a failed send or a closed command channel ends the loop through shut_down.
 */
#include "tava_test_gui/tava_manager/device.hpp"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/clock.hpp"
#include "quorv_logger/log.hpp"
#include "quorv_monitor/windows/ccd.hpp"
#include "tava/device/ddc/test.hpp"
#include "tava/device/managers.hpp"
#include "tava/device/test/plan.hpp"
#include "tava/device/usbc/mod.hpp"
#include "tava/device/usbc/test.hpp"
#include "tava_test_gui/console.hpp"
#include "tava_test_gui/fatal.hpp"
#include "tava_test_gui/tava_manager/reporting.hpp"

namespace tava_test_gui::tava_manager {
namespace {

constexpr std::string_view kLogTarget = "tava_test_gui::tava_manager::device";

using namespace std::chrono_literals;
using tava::device::DeviceCandidate;
using tava::device::DeviceEvent;
using tava::device::DeviceInfo;
using tava::device::DeviceManagers;
using tava::device::ProgressCallback;
using tava::device::TavaDevice;
using tava::device::UnitType;
using tava::device::test::TestInfo;
using tava::device::test::TestMode;
using tava::device::test::TestProgress;
using tava::device::test::TestStatus;

// Polling period while searching for a unit; kInterval is used at all other times, including
// before the first search.
constexpr auto kSearchInterval = 100ms;
constexpr auto kInterval = 500ms;
/// Extend, without waiting for the display event.
constexpr uint32_t kExtendFlags = quorv_monitor::windows::ccd::kApplyAllowChanges;
constexpr std::string_view kPlanName = "Tava Updater";

/// "1.4.0.12", or "Unknown" when the version cannot be read.
std::string active_version_text(const TavaDevice& device) {
    auto version = device.firmware_version();
    if (!version) {
        return "Unknown";
    }
    return fmt::format("{}.{}.{}.{}", version->major, version->minor, version->revision,
                       version->build);
}

/// The announced kind: the transport's, never the DDC unit's own byte.
UnitType announced_kind(const DeviceCandidate& candidate) {
    // A HID candidate is announced as USB-C and any other candidate as HDMI, before the unit is
    // opened.
    return candidate.kind() == DeviceCandidate::Kind::Hid ? UnitType::Usbc : UnitType::Hdmi;
}

// Holds the manager's state, device managers, user details and test results for one thread;
// results_ is also written from the test progress callback, so every access to it takes
// results_mutex_.
class ManagerThread {
public:
    ManagerThread(CommandReceiver commands, TestMode mode)
        : commands_(std::move(commands)), mode_(mode) {}

    void run() {
        while (true) {
            auto command = commands_.try_recv();
            // Disconnected means the TavaManager holding the command sender is gone; an empty
            // queue only leads to a sleep.
            if (!command && command.error() == common::TryRecvError::Disconnected) {
                shut_down();
                return;
            }
            // A command skips the sleep, so queued commands are taken one per loop without delay,
            // each followed by a step.
            if (command) {
                handle(std::move(*command));
            } else {
                common::sleep_for(interval_);
            }
            if (!step()) {
                shut_down();
                return;
            }
        }
    }

private:
    /// Releases the unit and the device managers before the event sender,
    /// so the window sees the channel close only once the thread holds
    /// nothing of the device side.
    void shut_down() {
        // The sender is moved out of the state into this local, which is destroyed only on return,
        // after the resets below.
        std::optional<EventSender> sender;
        if (auto* s = state_.sender()) {
            sender.emplace(std::move(*s));
        }
        state_ = ManagerState::Unconnected{};
        managers_.reset();
        details_.reset();
        {
            std::lock_guard g(results_mutex_);
            results_.reset();
        }
    }

    void handle(ManagerCommand command) {
        std::visit(
            common::Overloaded{
                [](ManagerCommand::PanicTest&) { fatal_error("Testing tava thread panic!"); },
                [this](ManagerCommand::StartTests&) {
                    // Tests start only from Ready, which hands its sender and opened device to
                    // Testing; the run itself happens in the next step.
                    if (auto* ready = std::get_if<ManagerState::Ready>(&state_.variant())) {
                        state_ = ManagerState::Testing{std::move(ready->sender),
                                                       std::move(ready->device)};
                    } else {
                        console::print_line("Start test issued without device");
                    }
                },
                [this](ManagerCommand::SetEventSender& c) {
                    // A new sender replaces the one in any state that holds one and leaves the
                    // state unchanged; only a state without a sender, such as the initial
                    // Unconnected, starts the search.
                    if (auto* s = state_.sender()) {
                        *s = std::move(c.sender);
                    } else {
                        state_ = ManagerState::StartSearch{std::move(c.sender)};
                    }
                },
                [this](ManagerCommand::UserDetails& c) { details_ = std::move(c.details); },
            },
            command.variant());
    }

    /// Runs the current state's step; false when the thread is to end
    /// (the window's event channel is gone).
    bool step() {
        switch (state_.kind()) {
            case ManagerState::Kind::Unconnected:
            case ManagerState::Kind::Done:
                return true;
            case ManagerState::Kind::StartSearch:
                return start_search();
            case ManagerState::Kind::Searching:
                return search();
            case ManagerState::Kind::Connecting:
                return connect();
            // Ready re-announces the unit on every step, once per kInterval, until StartTests
            // arrives.
            case ManagerState::Kind::Ready: {
                auto& ready = std::get<ManagerState::Ready>(state_.variant());
                return send(ready.sender,
                            DeviceEvent::tava_device_ready(ready.device.device_info()));
            }
            // The whole test plan runs inside this step, so no commands are read until it returns.
            case ManagerState::Kind::Testing:
                test();
                return true;
            case ManagerState::Kind::Reporting:
                return report();
        }
        return true;
    }

    /// False when the window no longer listens.
    static bool send(const EventSender& sender, ManagerEvent event) {
        return sender.send(std::move(event)).has_value();
    }

    bool start_search() {
        auto& s = std::get<ManagerState::StartSearch>(state_.variant());
        // The old managers are released before the new ones are made, so the two never exist at
        // once.
        managers_.reset();
        managers_ = std::make_unique<DeviceManagers>();
        quorv_monitor::windows::ccd::apply_extend_topology(kExtendFlags);
        LOG_INFO("Looking for devices...");
        interval_ = kSearchInterval;
        state_ = ManagerState::Searching{std::move(s.sender)};
        return true;
    }

    bool search() {
        auto& s = std::get<ManagerState::Searching>(state_.variant());
        // With no unit yet, the state stays Searching and is polled again after kSearchInterval.
        auto candidate = managers_->available_device();
        if (!candidate) {
            return true;
        }
        LOG_INFO("Device available");
        // The callback holds its own copy of the sender, so progress still reaches the window
        // after the state moves the original on.
        candidate->set_progress(ProgressCallback([sender = s.sender](float percent) {
            LOG_TRACE("Firmware update progress: {}%", percent);
            // The window may be gone; the plan goes on and the thread ends
            // at its next look at the command channel.
            (void)sender.send(FirmwareStatus(FirmwareStatus::UpdateProgress{percent}));
        }));
        interval_ = kInterval;
        state_ = ManagerState::Connecting{std::move(s.sender), std::move(*candidate)};
        return true;
    }

    bool connect() {
        auto& c = std::get<ManagerState::Connecting>(state_.variant());
        // plugged_in is sent on every attempt, so it is sent again on each retry after a failed
        // open.
        if (!send(c.sender, DeviceEvent::plugged_in(announced_kind(c.candidate)))) {
            return false;
        }
        // A USB-C unit unplugged and plugged in again since the last try is
        // under a new path: look for it as after a reset.
        if (auto* hid = c.candidate.as_hid(); hid != nullptr && open_failed_) {
            tava::device::usbc::relocate(*hid);
        }
        // open consumes the candidate; on failure the candidate comes back inside the error and is
        // put back into the state, which stays Connecting, so the next step retries.
        auto opened = TavaDevice::open(c.candidate);
        open_failed_ = !opened;
        if (!opened) {
            if (details_) {
                // Each failed attempt sends its own error report when user details are known.
                reporting::send_error_report(*details_, opened.error().error);
            } else {
                LOG_WARN("No user details, no error report");
            }
            c.candidate = std::move(opened.error().candidate);
            return send(c.sender, DeviceEvent(DeviceEvent::TavaDeviceOpenFailed{}));
        }
        TavaDevice device = std::move(*opened);
        // The version goes out first, then the plan, then the state becomes Ready; if any send
        // fails, the thread ends and the opened device is dropped here.
        if (!send(c.sender,
                  FirmwareStatus(FirmwareStatus::ActiveVersion{active_version_text(device)}))) {
            return false;
        }
        std::vector<TestInfo> tests;
        for (auto& label : tava::device::test::tests_for(device, mode_)) {
            tests.push_back(TestInfo::from_label(std::move(label)));
        }
        if (!send(c.sender, ManagerEvent::TestPlan{std::string(kPlanName), std::move(tests)})) {
            return false;
        }
        state_ = ManagerState::Ready{std::move(c.sender), std::move(device)};
        return true;
    }

    // Turns plan progress into window events: non-final updates are passed straight on, while
    // final results are also recorded for the report; send results are ignored, so a closed window
    // does not stop the plan here.
    void on_test_progress(const EventSender& sender, TestProgress progress) {
        const bool is_final = progress.is_final;
        TestInfo info = TestInfo::from_test_update(std::move(progress));
        const uint8_t index = info.number;
        if (!is_final) {
            (void)sender.send(ManagerEvent::TestUpdate{index, std::move(info)});
            return;
        }
        const auto kind = info.status.kind();
        // A final report that still says Pending or Running is neither recorded nor sent.
        if (kind == TestStatus::Kind::Pending || kind == TestStatus::Kind::Running) {
            return;
        }
        {
            std::lock_guard g(results_mutex_);
            // results_ is empty outside a run, so progress that arrives then is not kept.
            if (results_) {
                results_->push_back(info);
            }
        }
        (void)sender.send(ManagerEvent::TestFinished{index, std::move(info)});
    }

    void test() {
        auto& t = std::get<ManagerState::Testing>(state_.variant());
        {
            std::lock_guard g(results_mutex_);
            results_.emplace();
        }
        // The device info is kept for the report because the plan consumes the device itself.
        run_info_ = t.device.device_info();
        const auto start = common::now();
        EventSender sender = std::move(t.sender);
        TavaDevice device = std::move(t.device);
        // The state holds the sender again before the plan runs, so a
        // failure inside the plan still releases it with the state.
        state_ = ManagerState::Reporting{sender};
        // The callback refers to the local sender, which lives until test() returns, past the end
        // of the plan.
        const auto callback = [this, &sender](TestProgress p) {
            on_test_progress(sender, std::move(p));
        };
        // A device that is neither USB-C nor DDC runs no tests but still moves to Reporting.
        if (auto* usbc = device.as_usbc()) {
            tava::device::usbc::test::run_tests(std::move(*usbc), mode_, callback);
        } else if (auto* ddc = device.as_ddc()) {
            tava::device::ddc::test::run_tests(std::move(*ddc), mode_, callback);
        }
        // The duration covers the whole plan, from just before it starts until it returns.
        duration_ = common::now() - start;
    }

    bool report() {
        auto& r = std::get<ManagerState::Reporting>(state_.variant());
        if (!r.sender.is_connected()) {
            return false;  // the window is gone: no unit is opened again
        }
        // If the unit is found again, its firmware version is read afresh and sent; otherwise no
        // version is sent.
        if (auto candidate = managers_->available_device()) {
            auto opened = TavaDevice::open(std::move(*candidate));
            const std::string text = opened ? active_version_text(*opened) : "Unknown";
            if (!send(r.sender, FirmwareStatus(FirmwareStatus::ActiveVersion{text}))) {
                return false;
            }
        }
        {
            std::lock_guard g(results_mutex_);
            // Results are taken out and cleared under the lock, and the report is sent while the
            // lock is still held.
            std::vector<TestInfo> results =
                results_ ? std::move(*results_) : std::vector<TestInfo>{};
            results_.reset();
            // Both the user details and the run's device info are needed; if either is missing, no
            // report goes out.
            if (details_ && run_info_) {
                reporting::send_test_report(*details_, results, *run_info_, duration_);
            } else {
                LOG_WARN("No user details, no report");
            }
        }
        EventSender sender = std::move(r.sender);
        // Done keeps a copy of the sender, so later SetEventSender commands replace it instead of
        // starting a new search.
        state_ = ManagerState::Done{sender};
        run_info_.reset();
        // RunFinished is the last event of the run; if its send fails, the thread ends.
        return send(sender, ManagerEvent::RunFinished{});
    }

    // Declared first: released last, after everything that uses the unit.
    ManagerState state_ = ManagerState::Unconnected{};
    CommandReceiver commands_;
    TestMode mode_;
    std::unique_ptr<DeviceManagers> managers_;
    std::optional<state::UserDetails> details_;
    std::mutex results_mutex_;
    std::optional<std::vector<TestInfo>> results_;
    std::optional<DeviceInfo> run_info_;
    common::Clock::duration duration_{};
    // Sleep between loops when no command came: kInterval at first and after a unit is found,
    // kSearchInterval while searching.
    common::Clock::duration interval_ = kInterval;
    /// The last open of the candidate failed: the next one is a retry.
    bool open_failed_ = false;
};

}  // namespace

std::string_view ManagerState::name() const {
    return common::kind_name(variant_);
}

// Returns the address of the sender in whichever alternative has a sender field, or null for one
// that does not.
const EventSender* ManagerState::sender() const {
    return std::visit(
        [](const auto& s) -> const EventSender* {
            if constexpr (requires { s.sender; }) {
                return &s.sender;
            } else {
                return nullptr;
            }
        },
        variant_);
}

// The const lookup does the work; casting its result back is valid because this object is not
// const.
EventSender* ManagerState::sender() {
    return const_cast<EventSender*>(std::as_const(*this).sender());
}

// Builds the thread object and runs it on the calling thread until its command or event channel
// closes.
void manager_thread_body(CommandReceiver commands, TestMode mode) {
    ManagerThread(std::move(commands), mode).run();
}

}  // namespace tava_test_gui::tava_manager
