#pragma once
// The device-manager thread as the window sees it: the commands it takes,
// the events it sends back, and `TavaManager`, the handle that starts it and
// sends it commands. The thread itself is in tava_manager/device.hpp.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/channel.hpp"
#include "common/debug.hpp"
#include "common/variant.hpp"
#include "tava/device/event.hpp"
#include "tava/device/test/mod.hpp"
#include "tava_test_gui/state.hpp"

namespace tava_test_gui::tava_manager {

/// The firmware's side of the run: the update's progress, or the version
/// the unit runs.
class FirmwareStatus {
public:
    struct UpdateProgress {
        static constexpr std::string_view kName = "UpdateProgress";
        float percent = 0.0F;
        bool operator==(const UpdateProgress&) const = default;
    };
    struct ActiveVersion {
        static constexpr std::string_view kName = "ActiveVersion";
        std::string text;
        bool operator==(const ActiveVersion&) const = default;
    };
    /// The kinds; `Kind` numbers each by its place here.
    using Variant = std::variant<UpdateProgress, ActiveVersion>;
    enum class Kind : uint8_t {
        UpdateProgress = common::index_of<UpdateProgress, Variant>,
        ActiveVersion = common::index_of<ActiveVersion, Variant>,
    };

    template <common::AlternativeOf<Variant> V>
    FirmwareStatus(V&& kind) : variant_(std::forward<V>(kind)) {}  // NOLINT: implicit

    Kind kind() const { return static_cast<Kind>(variant_.index()); }
    const Variant& variant() const { return variant_; }
    std::string_view name() const;

    bool operator==(const FirmwareStatus&) const = default;
    /// `UpdateProgress(42.5)`, `ActiveVersion("1.4.0.12")`.
    void debug_fmt(common::DebugFormatter& f) const;

private:
    Variant variant_;
};

/// What the thread and its callbacks send to the window. A `DeviceEvent` or
/// a `FirmwareStatus` is an event of its own kind.
class ManagerEvent {
public:
    struct TestPlan {
        static constexpr std::string_view kName = "TestPlan";
        std::string name;
        std::vector<tava::device::test::TestInfo> tests;
        bool operator==(const TestPlan&) const = default;
    };
    struct RunFinished {
        static constexpr std::string_view kName = "RunFinished";
        bool operator==(const RunFinished&) const = default;
    };
    struct TestUpdate {
        static constexpr std::string_view kName = "TestUpdate";
        uint8_t index = 0;
        tava::device::test::TestInfo info;
        bool operator==(const TestUpdate&) const = default;
    };
    struct TestFinished {
        static constexpr std::string_view kName = "TestFinished";
        uint8_t index = 0;
        tava::device::test::TestInfo info;
        bool operator==(const TestFinished&) const = default;
    };

    /// The kinds; `Kind` numbers each by its place here.
    using Variant = std::variant<tava::device::DeviceEvent, TestPlan, RunFinished, TestUpdate,
                                 TestFinished, tava_manager::FirmwareStatus>;
    enum class Kind : uint8_t {
        DeviceStatus = common::index_of<tava::device::DeviceEvent, Variant>,
        TestPlan = common::index_of<TestPlan, Variant>,
        RunFinished = common::index_of<RunFinished, Variant>,
        TestUpdate = common::index_of<TestUpdate, Variant>,
        TestFinished = common::index_of<TestFinished, Variant>,
        FirmwareStatus = common::index_of<tava_manager::FirmwareStatus, Variant>,
    };

    template <common::AlternativeOf<Variant> V>
    ManagerEvent(V&& kind) : variant_(std::forward<V>(kind)) {}  // NOLINT: implicit

    Kind kind() const { return static_cast<Kind>(variant_.index()); }
    const Variant& variant() const { return variant_; }
    template <class K>
    const K* get_if() const {
        return std::get_if<K>(&variant_);
    }
    std::string_view name() const;

    bool operator==(const ManagerEvent&) const = default;
    /// The kind's name with its payload: `DeviceStatus(PluggedIn(Hdmi))`,
    /// `FirmwareStatus(ActiveVersion("1.4.0.12"))`, `RunFinished`.
    void debug_fmt(common::DebugFormatter& f) const;

private:
    Variant variant_;
};

using EventSender = common::Sender<ManagerEvent>;
using EventReceiver = common::Receiver<ManagerEvent>;

/// What the window tells the thread.
class ManagerCommand {
public:
    /// Makes the thread fail (to test the crash reporter).
    struct PanicTest {
        static constexpr std::string_view kName = "PanicTest";
    };
    /// Starts the plan on the unit that is ready.
    struct StartTests {
        static constexpr std::string_view kName = "StartTests";
    };
    /// The sending end of a new event channel.
    struct SetEventSender {
        static constexpr std::string_view kName = "SetEventSender";
        EventSender sender;
    };
    struct UserDetails {
        static constexpr std::string_view kName = "UserDetails";
        state::UserDetails details;
    };
    /// The kinds; `Kind` numbers each by its place here.
    using Variant = std::variant<PanicTest, StartTests, SetEventSender, UserDetails>;
    enum class Kind : uint8_t {
        PanicTest = common::index_of<PanicTest, Variant>,
        StartTests = common::index_of<StartTests, Variant>,
        SetEventSender = common::index_of<SetEventSender, Variant>,
        UserDetails = common::index_of<UserDetails, Variant>,
    };

    template <common::AlternativeOf<Variant> V>
    ManagerCommand(V&& kind) : variant_(std::forward<V>(kind)) {}  // NOLINT: implicit

    Kind kind() const { return static_cast<Kind>(variant_.index()); }
    Variant& variant() { return variant_; }
    std::string_view name() const;

private:
    Variant variant_;
};

using CommandSender = common::Sender<ManagerCommand>;
using CommandReceiver = common::Receiver<ManagerCommand>;

/// The window's handle of the device-manager thread. The thread is started
/// once and never joined: dropping the handle closes the command channel,
/// and the thread ends at its next look at it.
class TavaManager {
public:
    TavaManager() = default;
    TavaManager(TavaManager&&) noexcept = default;
    TavaManager& operator=(TavaManager&&) noexcept = default;

    /// Starts the thread (plan 5) unless it runs already, and prints
    /// "TavaManager Started" on the console.
    void start();
    /// Sends `command`; when the thread has ended, logs ERROR "Error sending
    /// user details cmd: sending on a closed channel" and drops it.
    void send_command(ManagerCommand command) const;
    bool started() const { return commands_.has_value(); }

private:
    std::optional<CommandSender> commands_;
};

}  // namespace tava_test_gui::tava_manager
