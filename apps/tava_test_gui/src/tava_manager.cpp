/*
 * Gives names and debug output to the manager's statuses, events and commands, and starts the
 * device-manager thread. start opens a command channel and hands its receiving end to a detached
 * thread, which runs manager_thread_body in test mode 5 under run_job. It keeps the sending end,
 * and send_command passes commands through it. The thread ends once that sending end is dropped.
 */
#include "tava_test_gui/tava_manager.hpp"

#include "common/clock.hpp"
#include "common/thread.hpp"
#include "quorv_logger/log.hpp"
#include "tava_test_gui/console.hpp"
#include "tava_test_gui/fatal.hpp"
#include "tava_test_gui/tava_manager/device.hpp"

namespace tava_test_gui::tava_manager {
namespace {

constexpr std::string_view kLogTarget = "tava_test_gui::tava_manager";

}  // namespace

std::string_view FirmwareStatus::name() const {
    return common::kind_name(variant_);
}

void FirmwareStatus::debug_fmt(common::DebugFormatter& f) const {
    // A status holds either an update percentage, printed as a raw float, or the active version's
    // text.
    if (const auto* p = std::get_if<UpdateProgress>(&variant_)) {
        f.debug_tuple(name()).field(common::RawName{common::debug_f32(p->percent)}).finish();
    } else {
        f.debug_tuple(name()).field(std::get<ActiveVersion>(variant_).text).finish();
    }
}

std::string_view ManagerEvent::name() const {
    // Device events are named DeviceStatus rather than after their type; every other kind takes
    // its type's name.
    return std::visit(
        common::Overloaded{
            [](const tava::device::DeviceEvent&) { return std::string_view("DeviceStatus"); },
            [](const FirmwareStatus&) { return std::string_view("FirmwareStatus"); },
            [](const auto& kind) { return common::kind_name(kind); },
        },
        variant_);
}

void ManagerEvent::debug_fmt(common::DebugFormatter& f) const {
    std::visit(
        common::Overloaded{
            [&](const tava::device::DeviceEvent& e) { f.debug_tuple(name()).field(e).finish(); },
            [&](const TestPlan& e) {
                f.debug_struct(name()).field("name", e.name).field("tests", e.tests).finish();
            },
            [&](const RunFinished&) { f.write(name()); },
            [&](const TestUpdate& e) {
                f.debug_struct(name()).field("index", e.index).field("info", e.info).finish();
            },
            [&](const TestFinished& e) {
                f.debug_struct(name()).field("index", e.index).field("info", e.info).finish();
            },
            [&](const FirmwareStatus& e) { f.debug_tuple(name()).field(e).finish(); },
        },
        variant_);
}

std::string_view ManagerCommand::name() const {
    return common::kind_name(variant_);
}

void TavaManager::start() {
    // A second call while a sender is held does nothing, so repeated calls start no further
    // thread.
    if (commands_) {
        return;
    }
    auto [sender, receiver] = common::channel<ManagerCommand>();
    common::Thread thread([receiver = std::move(receiver)]() mutable {
        run_job("tava_manager", [&] {
            manager_thread_body(std::move(receiver), tava::device::test::TestMode::Mode5);
        });
    });
    // Never joined: the thread ends on its own once the channel closes.
    thread.detach();
    // The sender is stored only after the thread is running; its presence is what marks the
    // manager as started.
    commands_.emplace(std::move(sender));
    console::print_line("TavaManager Started");
}

void TavaManager::send_command(ManagerCommand command) const {
    // Commands sent before start() are dropped with an error log.
    if (!commands_) {
        LOG_ERROR("Error sending user details cmd: sending on a closed channel");
        return;
    }
    // send fails once the thread has dropped its receiver, that is, after the thread has ended.
    if (!commands_->send(std::move(command))) {
        LOG_ERROR("Error sending user details cmd: sending on a closed channel");
    }
}

}  // namespace tava_test_gui::tava_manager
