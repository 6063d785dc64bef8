// The monitor part of the machine profile: each display's identity and the
// DDC/CI probe against the emulated Tava and ordinary monitors, a display
// without DDC/CI, a display without EDID, and the whole profile's JSON read
// back by python.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "common/clock.hpp"
#include "emulator/tava.hpp"
#include "platform/sim/canned.hpp"
#include "platform/sim/table_endpoint.hpp"
#include "quorv_logger/capture.hpp"
#include "quorv_sysinfo/os/windows.hpp"
#include "test_support/expected.hpp"
#include "test_support/peer.hpp"
#include "test_support/scratch_dir.hpp"

namespace {

namespace sim = platform::sim;
namespace win = quorv_sysinfo::os::windows;
using quorv_logger::Level;
using test_support::unwrap;

// The result expected when every code in kVcpOpcodes reads the same way.
std::map<uint8_t, bool> all(bool ok) {
    std::map<uint8_t, bool> out;
    for (uint8_t code : win::kVcpOpcodes) {
        out[code] = ok;
    }
    return out;
}

// Counts captured log lines starting with "Command: "; each match adds 1 through the bool.
size_t command_lines(const quorv_logger::LogCapture& logs) {
    size_t n = 0;
    for (const auto& text : logs.texts()) {
        n += text.starts_with("Command: ");
    }
    return n;
}

class MonitorProfile : public ::testing::Test {
protected:
    // After every test, nothing the profile opened may still be live: monitor handles, registry
    // keys, DXGI objects, COM objects and BSTRs, and the COM apartment depth is back to 0.
    void TearDown() override {
        EXPECT_EQ(machine->handles().live("physical_monitor"), 0u);
        EXPECT_EQ(machine->handles().live("hkey"), 0u);
        EXPECT_EQ(machine->displays().dxgi_objects_live(), 0u);
        EXPECT_EQ(machine->com().objects_live(), 0u);
        EXPECT_EQ(machine->com().bstrs_live(), 0u);
        EXPECT_EQ(machine->com().depth(), 0u);
    }

    common::ScopedVirtualClock clock;
    sim::ScopedMachine machine;
    quorv_logger::LogCapture logs;
};

TEST_F(MonitorProfile, VcpProbe) {
    // The capability string lists six codes, but only 0x10 and 0xDF are given values, so reads of
    // the other four fail.
    auto ordinary = [] {
        auto e = std::make_shared<sim::TableEndpoint>(
            "(prot(monitor)type(lcd)vcp(02 10 52 C8 C9 DF)mccs_ver(2.2))");
        e->set_value(0x10, {1, 70, 100});
        e->set_value(0xDF, {0, 0x0201, 0xFFFF});
        return e;
    };
    struct Case {
        const char* what;
        std::function<std::shared_ptr<sim::TableEndpoint>()> endpoint;
        bool capabilities;
        std::map<uint8_t, bool> codes;
        bool command_lines;
    } cases[] = {
        {"answers what it has",
         ordinary,
         true,
         {{0x02, false}, {0x10, true}, {0x52, false}, {0xC8, false}, {0xC9, false}, {0xDF, true}},
         true},
        {"capabilities refused, 0x10 answers",
         [&] {
             // The capability string is refused and 0xDF now fails, so 0x10 is the only code that
             // reads.
             auto e = ordinary();
             e->refuse_capabilities();
             e->fail_code(0xDF, platform::kErrorGraphicsDdcciInvalidData);
             return e;
         },
         false,
         {{0x02, false}, {0x10, true}, {0x52, false}, {0xC8, false}, {0xC9, false}, {0xDF, false}},
         false},
        {"answers nothing",
         [] {
             auto e = std::make_shared<sim::TableEndpoint>();
             // Every access this case makes fails: the one capability request and all six reads.
             e->fail_next(100, platform::kErrorGraphicsI2cErrorTransmittingData);
             return e;
         },
         false, all(false), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own simulated machine, and its monitor handles are checked at the end
        // of the iteration.
        sim::ScopedMachine fresh;
        logs.clear();
        auto endpoint = c.endpoint();
        sim::MonitorSetup monitor;
        monitor.hardware_id = "DELA0F3";
        monitor.container_id = sim::container_id(0x60);
        monitor.registry = {sim::edid_value(
            sim::make_edid("DEL", 0xA0F3, 77, "DELL U2720Q", 3840, 2160, 597, 336))};
        monitor.physical.push_back(endpoint);
        fresh->displays().add_monitor(monitor);
        auto monitors = unwrap(quorv_monitor::enum_monitors());
        ASSERT_EQ(monitors.size(), 1u);
        auto info = win::monitor_info_from(std::move(monitors[0]));
        EXPECT_EQ(info.vcp_info.capabilities_success, c.capabilities);
        EXPECT_EQ(info.vcp_info.opcode_successes, c.codes);
        // The expectations tie "Command: " lines to a successful capability probe: both failing
        // cases expect none, even where 0x10 reads.
        EXPECT_EQ(command_lines(logs) > 0, c.command_lines);
        // The capability string's length and then the string (the first
        // failing ends the probe), and one read per code, never a retry.
        size_t requests = c.capabilities ? 2 : 1;
        EXPECT_EQ(endpoint->capability_requests(), requests);
        EXPECT_EQ(endpoint->accesses(), requests + 6);
        EXPECT_EQ(info.name, "DELL U2720Q");
        EXPECT_EQ(info.vendor_info.vendor_id, "DEL");
        EXPECT_EQ(fresh->handles().live("physical_monitor"), 0u);
    }
}

// Three monitors in enumeration order: the first from monitor_and_tava, its second given no DDC/CI
// (nullptr), and the plugged emulator::Tava.
TEST_F(MonitorProfile, EmulatedTavaBesideAMonitorWithoutDdc) {
    sim::workstation_wmi(*machine);
    sim::monitor_and_tava(*machine, nullptr);  // the second: no DDC/CI
    emulator::TavaConfig config;
    config.monitor.desktop = {3840, 0, 5760, 1080};
    emulator::Tava tava(config);
    tava.plug(machine.get());

    auto info = unwrap(win::get_machine_info());
    ASSERT_EQ(info.monitors.size(), 3u);
    const auto& office = info.monitors[0];
    EXPECT_EQ(office.name, "LG FHD");
    EXPECT_EQ(office.resolution, (quorv_sysinfo::Pair<uint64_t>{1920, 1080}));
    EXPECT_TRUE(office.vcp_info.capabilities_success);

    const auto& silent = info.monitors[1];
    EXPECT_EQ(silent.vendor_info.vendor_id, "KVR");
    EXPECT_FALSE(silent.vcp_info.capabilities_success);
    EXPECT_EQ(silent.vcp_info.opcode_successes, all(false));
    // Logged exactly once, because vcp_info_from returns before any read when there is no control.
    EXPECT_EQ(logs.count(Level::Warn, "quorv_monitor::windows", "Monitor 1 has no DDC/CI control"),
              1u);

    const auto& unit = info.monitors[2];
    EXPECT_EQ(unit.name, "Tava Kelp");
    EXPECT_EQ(unit.vendor_info.vendor_id, "KVR");
    EXPECT_TRUE(unit.vcp_info.capabilities_success);
    EXPECT_EQ(unit.vcp_info.opcode_successes, all(true));
    EXPECT_GT(command_lines(logs), 0u);
}

// With no EDID, the name falls back to "Monitor 0", the vendor info is empty, and the dpi is
// infinite or NaN, which json_number writes as null.
TEST_F(MonitorProfile, MonitorWithoutEdid) {
    sim::MonitorSetup monitor;  // no registry values: no EDID
    monitor.physical.push_back(std::make_shared<sim::TableEndpoint>());
    machine->displays().add_monitor(monitor);
    auto monitors = unwrap(quorv_monitor::enum_monitors());
    ASSERT_EQ(monitors.size(), 1u);
    auto info = win::monitor_info_from(std::move(monitors[0]));
    EXPECT_EQ(info.name, "Monitor 0");
    EXPECT_EQ(info.vendor_info, edid::VendorInfo{});
    EXPECT_TRUE(std::isinf(info.dpi.first) || std::isnan(info.dpi.first));
    nlohmann::ordered_json j = info;
    EXPECT_EQ(j["dpi"].dump(), "[null,null]");
}

// Checks that the JSON is readable outside C++. ordered_json keeps the field order, which the
// first printed line shows.
TEST_F(MonitorProfile, JsonReadBackByPython) {
    if (!test_support::peer_available("python3")) {
        GTEST_SKIP() << "python3 is not installed";
    }
    sim::workstation_wmi(*machine);
    sim::two_monitors_negative_x(*machine);
    auto info = unwrap(win::get_machine_info());
    test_support::ScratchDir dir("sysinfo");
    nlohmann::ordered_json j = info;
    test_support::write_text(dir / "machine.json", j.dump());
    auto r = test_support::run_peer(
        {"python3", "-c",
         "import json, sys\n"
         "m = json.load(open(sys.argv[1]))\n"
         "print(list(m))\n"
         "print(m['cpu_info']['name'], m['cpu_info']['count'], m['cpu_info']['core_count'],"
         " m['cpu_info']['logical_core_count'], m['cpu_info']['architecture'])\n"
         "print(m['total_memory_bytes'], [(g['name'], g['state'], g['video_ram_bytes'])"
         " for g in m['gpus']])\n"
         "for s in m['monitors']:\n"
         "    print(s['name'], s['resolution'], s['vendor_info']['vendor_id'],"
         " s['vcp_info']['capabilities_success'], sorted(s['vcp_info']['opcode_successes']))\n",
         (dir / "machine.json").string()});
    ASSERT_TRUE(r.succeeded()) << r.output;
    // Opcode keys arrive as decimal text, so sorted() orders them as strings: '16' (0x10) comes
    // before '2' (0x02). The CPU line's 2, 16 and 32 are the row count and the core sums across
    // rows.
    EXPECT_EQ(r.output,
              "['manufacturer', 'model', 'cpu_info', 'total_memory_bytes', 'gpus', 'monitors']\n"
              "Intel(R) Xeon(R) Silver 4110 CPU @ 2.10GHz 2 16 32 X86_64\n"
              "68447973376 [('NVIDIA Quadro P4000', 'Online', 4293918720), ('Intel(R) UHD "
              "Graphics 630', 'Offline', 1073741824)]\n"
              "LG ULTRAGEAR [2560, 1440] GSM True ['16', '2', '200', '201', '223', '82']\n"
              "Acer KA240Y [1920, 1080] ACR True ['16', '2', '200', '201', '223', '82']\n");
}

}  // namespace
