// Host CPU time of the machine profile on a simulated workstation with 1, 4
// and 16 monitors, each with an EDID and a DDC/CI side that answers its
// capability string and the six probed codes. Virtual time makes the DDC/CI
// waits free, so what is measured is the host's own work: the WMI queries
// once, and per monitor the enumeration, the EDID reading and the probe
// (growing linearly with the monitors).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "common/clock.hpp"
#include "platform/sim/canned.hpp"
#include "platform/sim/table_endpoint.hpp"
#include "quorv_sysinfo/os/windows.hpp"

namespace {

namespace sim = platform::sim;

void add_monitors(sim::Machine& m, int count) {
    for (int i = 0; i < count; ++i) {
        auto ddc = std::make_shared<sim::TableEndpoint>(
            "(prot(monitor)type(lcd)vcp(02 10 52 C8 C9 DF)mccs_ver(2.2))");
        for (uint8_t code : quorv_sysinfo::os::windows::kVcpOpcodes) {
            ddc->set_value(code, {0, 1, 100});
        }
        sim::MonitorSetup monitor;
        monitor.hardware_id = "GSM5B08";
        monitor.desktop = {1920 * i, 0, 1920 * (i + 1), 1080};
        monitor.registry = {sim::edid_value(sim::make_edid(
            "GSM", 0x5B08, static_cast<uint32_t>(1000 + i), "LG FHD", 1920, 1080, 509, 286))};
        monitor.container_id = sim::container_id(static_cast<uint8_t>(i * 16));
        monitor.physical.push_back(std::move(ddc));
        m.displays().add_monitor(std::move(monitor));
    }
}

void BM_GetMachineInfo(benchmark::State& state) {
    common::ScopedVirtualClock clock;
    sim::ScopedMachine machine;
    sim::workstation_wmi(*machine);
    auto monitors = static_cast<int>(state.range(0));
    add_monitors(*machine, monitors);
    for (auto _ : state) {
        auto info = quorv_sysinfo::os::windows::get_machine_info();
        if (!info || info->monitors.size() != static_cast<size_t>(monitors)) {
            state.SkipWithError("the profile is incomplete");
            break;
        }
        benchmark::DoNotOptimize(info);
    }
    state.SetComplexityN(monitors);
    state.counters["per_monitor"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * monitors,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_GetMachineInfo)->Arg(1)->Arg(4)->Arg(16)->Complexity(benchmark::oN);

// The display library's share: listing the same monitors, no probe.
void BM_EnumMonitors(benchmark::State& state) {
    common::ScopedVirtualClock clock;
    sim::ScopedMachine machine;
    auto monitors = static_cast<int>(state.range(0));
    add_monitors(*machine, monitors);
    for (auto _ : state) {
        auto listed = quorv_monitor::enum_monitors();
        benchmark::DoNotOptimize(listed);
    }
    state.SetComplexityN(monitors);
    state.counters["per_monitor"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * monitors,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_EnumMonitors)->Arg(1)->Arg(4)->Arg(16)->Complexity(benchmark::oN);

}  // namespace
