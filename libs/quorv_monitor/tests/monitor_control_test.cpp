/*
 * Checks that a MonitorControl over a simulated physical monitor reads and writes VCP features,
 * probes the monitor's capability string only when skip_capabilities is cleared, logs feature
 * descriptions once a probe has built a database, reports Windows error codes without retrying,
 * and closes its physical-monitor handle exactly once. Each test builds its control through
 * make_control, then programs the shared table endpoint and checks its access count and the
 * captured log lines.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/dxva2.hpp"
#include "platform/sim/machine.hpp"
#include "platform/sim/table_endpoint.hpp"
#include "quorv_logger/capture.hpp"
#include "quorv_monitor/monitor_control.hpp"

namespace {

using platform::sim::TableEndpoint;
using quorv_logger::Level;
using quorv_monitor::MonitorControl;
using quorv_monitor::VcpReply;

// Only lines under this target are compared, so log output from other parts of the library does
// not disturb the checks.
constexpr std::string_view kTarget = "quorv_monitor::monitor";
// The capability string the endpoint answers with. Its vcp list includes 10, 12, 60, E5 and 07 but
// not E1 or 0A, which decides which codes get a description after a probe, and its mccs_ver(2.1)
// is the version the probe test expects.
constexpr std::string_view kCaps =
    "(prot(monitor)type(lcd)model(X)cmds(01 02 03 0C E3 F3)vcp(02 04 05 08 10 12 14(05 08 0B) "
    "16 18 1A 52 60(01 03 11) AC AE B2 B6 C6 C8 C9 D6(01 04) DF 07 E5)mswhql(1)asset_eep(40)"
    "mccs_ver(2.1))";

/// One display whose physical monitor answers from a table, and a control
/// built on its handle the way enumeration builds it.
struct ControlTest : testing::Test {
    platform::sim::ScopedMachine machine;
    // Shared with the simulated monitor, so a test can still set values, failures and capabilities
    // after the control exists.
    std::shared_ptr<TableEndpoint> endpoint = std::make_shared<TableEndpoint>(std::string(kCaps));
    quorv_logger::LogCapture logs;

    // Each call adds a new monitor to the machine, so every call opens one more physical-monitor
    // handle. The handle test counts on this.
    MonitorControl make_control() {
        platform::sim::MonitorSetup msetup;
        msetup.physical = {endpoint};
        auto hmonitor = machine->displays().add_monitor(std::move(msetup));
        platform::PHYSICAL_MONITOR pm{};
        // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that
        // returns a value.
        EXPECT_TRUE(platform::GetPhysicalMonitorsFromHMONITOR(hmonitor, 1, &pm));
        return MonitorControl(
            ddc::Display(pm.hPhysicalMonitor,
                         ddc::DisplayInfo::from_id(ddc::Backend::WinApi, "Generic PnP Monitor")));
    }
    std::vector<std::string> lines() const { return logs.texts(kTarget); }
    // The number of physical-monitor handles still open on the simulated machine.
    size_t live() const { return machine->handles().live("physical_monitor"); }
};

TEST_F(ControlTest, AFreshControlSkipsTheProbeAndTheDescriptionLogs) {
    endpoint->set_value(0x10, {.type = 1, .current = 50, .maximum = 100});
    auto control = make_control();
    EXPECT_TRUE(control.skip_capabilities);
    // While skipping, the probe succeeds without touching the monitor and builds no database.
    // Later calls therefore log no description.
    ASSERT_TRUE(control.probe_capabilities());
    EXPECT_EQ(endpoint->accesses(), 0u);  // no DDC/CI traffic at all
    EXPECT_FALSE(control.display().info().mccs_database);

    auto reply = control.get_vcp_feature(0x10);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value(), 50);
    ASSERT_TRUE(control.set_vcp_feature(0xE5, 1));
    control.log_vcp_feature_description(0x10);
    EXPECT_TRUE(lines().empty());
}

TEST_F(ControlTest, AfterAProbeEachCodeLogsItsDescription) {
    // Gives each code an entry in the table, so every read and write in the loop succeeds.
    for (uint8_t code : {0x10, 0x60, 0xE5, 0x07, 0xE1, 0x0A}) {
        endpoint->set_value(code, {});
    }
    auto control = make_control();
    control.skip_capabilities = false;
    ASSERT_TRUE(control.probe_capabilities());
    ASSERT_TRUE(control.display().info().mccs_database);
    EXPECT_EQ(control.display().info().mccs_version, (ddc::MccsVersion{2, 1}));

    struct Case {
        uint8_t code;
        Level level;
        std::string text;
    };
    const Case cases[] = {
        {0x10, Level::Trace, "Command: Luminance: 0x10"},
        {0x60, Level::Trace, "Command: Input Select: 0x60"},
        {0xE5, Level::Trace, "Command: Vendor: 0xe5"},                 // listed vendor code
        {0x07, Level::Warn, "Command: Unknown 0x7"},                   // listed, no MCCS name
        {0xE1, Level::Warn, "Could not get vcp feature description"},  // not listed
        {0x0A, Level::Warn, "Could not get vcp feature description"},  // standard, not listed
    };
    for (const auto& c : cases) {
        // Cleared before each call so that lines() holds only that call's single description line.
        // The get and the set log the same text.
        logs.clear();
        ASSERT_TRUE(control.get_vcp_feature(c.code)) << c.text;
        EXPECT_EQ(lines(), std::vector<std::string>{c.text});
        EXPECT_TRUE(logs.contains(c.level, kTarget, c.text)) << c.text;
        logs.clear();
        ASSERT_TRUE(control.set_vcp_feature(c.code, 3)) << c.text;
        EXPECT_EQ(lines(), std::vector<std::string>{c.text});
    }
}

TEST_F(ControlTest, TheDescriptionIsLoggedBeforeTheCallEvenWhenItFails) {
    auto control = make_control();
    control.skip_capabilities = false;
    ASSERT_TRUE(control.probe_capabilities());
    // Fails only the next access. The probe that ran earlier has already built the database, so
    // the description is still logged.
    endpoint->fail_next(1, platform::kErrorGraphicsI2cErrorReceivingData);
    auto reply = control.get_vcp_feature(0x12);
    ASSERT_FALSE(reply);
    EXPECT_EQ(lines(), std::vector<std::string>{"Command: Contrast: 0x12"});
}

TEST_F(ControlTest, APresentValueIsHighByteTimes256PlusLowByte) {
    // Worked example: current 0x012C splits into sh 0x01 and sl 0x2C, and value() gives 1*256 + 44
    // = 300.
    endpoint->set_value(0xE1, {.type = 1, .current = 0x012C, .maximum = 0xFFFF});
    auto control = make_control();
    auto reply = control.get_vcp_feature(0xE1);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->sh, 0x01);
    EXPECT_EQ(reply->sl, 0x2C);
    EXPECT_EQ(reply->value(), 300);
    EXPECT_EQ(reply->maximum(), 0xFFFF);
    EXPECT_EQ(reply->ty, 0);  // set parameter
}

TEST_F(ControlTest, WindowsFailuresCarryTheErrorCode) {
    endpoint->set_value(0x10, {});
    auto control = make_control();
    struct Case {
        const char* name;
        platform::DWORD code;
        bool write;
    };
    const Case cases[] = {
        {"read", platform::kErrorGraphicsI2cErrorReceivingData, false},
        {"write", platform::kErrorGraphicsI2cErrorTransmittingData, true},
        {"gone", platform::kErrorGraphicsMonitorNoLongerExists, false},
    };
    for (const auto& c : cases) {
        // Each case fails one access. The three operations therefore make three accesses in total,
        // one each.
        endpoint->fail_next(1, c.code);
        std::optional<ddc::DdcError> error;
        if (c.write) {
            auto r = control.set_vcp_feature(0x10, 1);
            ASSERT_FALSE(r) << c.name;
            error = r.error();
        } else {
            auto r = control.get_vcp_feature(0x10);
            ASSERT_FALSE(r) << c.name;
            error = r.error();
        }
        ASSERT_TRUE(error->io_error()) << c.name;
        EXPECT_EQ(error->io_error()->os_code(), c.code) << c.name;
    }
    // The monitor was asked exactly once per operation: no retry.
    EXPECT_EQ(endpoint->accesses(), 3u);
}

TEST_F(ControlTest, ASecondProbeDoesNotTalkToTheMonitor) {
    auto control = make_control();
    control.skip_capabilities = false;
    ASSERT_TRUE(control.probe_capabilities());
    size_t after_first = endpoint->accesses();
    EXPECT_GT(after_first, 0u);
    ASSERT_TRUE(control.probe_capabilities());
    EXPECT_EQ(endpoint->accesses(), after_first);
}

TEST_F(ControlTest, AFailedProbeReportsTheErrorAndLeavesNoDatabase) {
    // The capability request fails with this code, so the probe's error carries it as an io_error.
    endpoint->refuse_capabilities(platform::kErrorGraphicsDdcciInvalidData);
    endpoint->set_value(0x10, {});
    auto control = make_control();
    control.skip_capabilities = false;
    auto probe = control.probe_capabilities();
    ASSERT_FALSE(probe);
    EXPECT_EQ(probe.error().io_error()->os_code(), platform::kErrorGraphicsDdcciInvalidData);
    // What the system profile does next: back to skipping, reads log nothing.
    control.skip_capabilities = true;
    ASSERT_TRUE(control.get_vcp_feature(0x10));
    EXPECT_TRUE(lines().empty());
    // Without skipping, a read on a monitor without database cannot describe its code.
    control.skip_capabilities = false;
    ASSERT_TRUE(control.get_vcp_feature(0x10));
    EXPECT_EQ(lines(), std::vector<std::string>{"Could not get vcp feature description"});
}

TEST_F(ControlTest, AGarbledCapabilityStringFailsTheProbe) {
    // The parentheses do not balance, so the probe fails with an error that carries no OS code.
    endpoint->set_capabilities("(vcp(10 12)");
    auto control = make_control();
    control.skip_capabilities = false;
    auto probe = control.probe_capabilities();
    ASSERT_FALSE(probe);
    EXPECT_FALSE(probe.error().io_error());
    EXPECT_FALSE(control.display().info().mccs_database);
}

TEST_F(ControlTest, TheHandleIsDestroyedOnceWhenTheControlGoesOrIsReplaced) {
    {
        std::optional<MonitorControl> slot;
        // Moving the control out below still leaves one live handle. The moved-from control does
        // not hold a second one.
        slot.emplace(make_control());
        EXPECT_EQ(live(), 1u);
        MonitorControl moved = std::move(*slot);
        EXPECT_EQ(live(), 1u);
        // A fresh control goes into the moved-from slot and opens a second handle.
        slot = make_control();
        EXPECT_EQ(live(), 2u);
        // Assigning into the slot closes the handle of the control it held before, which leaves
        // one open.
        slot = std::move(moved);  // the replaced control's handle goes first
        EXPECT_EQ(live(), 1u);
    }
    EXPECT_EQ(live(), 0u);
    // No close was made on a handle that was already closed or never open. This covers the
    // moved-from controls.
    EXPECT_EQ(machine->handles().bad_closes("physical_monitor"), 0u);
}

}  // namespace
