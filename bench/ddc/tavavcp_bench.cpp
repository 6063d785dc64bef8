// Host CPU time of the Tava's DDC/CI transfers against the emulated unit, on
// virtual time: a 66-byte firmware-page write (925 ms of protocol waits) and
// the 56-byte device-information read (750 ms). The waits cost nothing here,
// so what is measured is the host's own share of each transfer.

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

#include "common/clock.hpp"
#include "ddc/display.hpp"
#include "emulator/tava.hpp"
#include "platform/dxva2.hpp"
#include "quorv_logger/capture.hpp"
#include "quorv_monitor/monitor_control.hpp"
#include "tava/device/ddc/tavavcp.hpp"

namespace {

namespace vcp = tava::device::ddc::tavavcp;

struct Link {
    common::ScopedVirtualClock clock;
    platform::sim::ScopedMachine machine;
    emulator::Tava unit;
    std::unique_ptr<quorv_monitor::MonitorControl> control;

    Link() {
        platform::PHYSICAL_MONITOR physical{};
        if (!platform::GetPhysicalMonitorsFromHMONITOR(unit.plug(machine.get()), 1, &physical)) {
            return;
        }
        control = std::make_unique<quorv_monitor::MonitorControl>(
            ddc::Display(physical.hPhysicalMonitor,
                         ddc::DisplayInfo::from_id(ddc::Backend::WinApi, "Generic PnP Monitor")));
    }
};

void report(benchmark::State& state, const Link& link, double protocol_wait_ms) {
    state.counters["protocol_wait_ms"] = protocol_wait_ms;
    state.counters["virtual_ms_per_transfer"] =
        benchmark::Counter(std::chrono::duration<double, std::milli>(link.clock->elapsed()).count(),
                           benchmark::Counter::kAvgIterations);
}

/// With `logged`, every record (TRACE included) is built and captured, as
/// with the most verbose log filter; otherwise records are dropped unbuilt.
template <bool logged>
void BM_PageWrite66(benchmark::State& state) {
    std::optional<quorv_logger::LogCapture> capture;
    if (logged) {
        capture.emplace();
    }
    Link link;
    if (!link.control || !vcp::set_vcp_single_packet(*link.control, 0xE6, 1)) {
        state.SkipWithError("no link to the emulated unit");
        return;
    }
    std::vector<uint8_t> packet{0x02, 0x00};  // page 512, in the image that is not running
    for (int i = 0; i < 64; ++i) {
        packet.push_back(static_cast<uint8_t>(i * 5 + 1));
    }
    for (auto _ : state) {
        auto r = vcp::set_vcp_api_multi_packet(*link.control, 0xE5, packet);
        if (!r) {
            state.SkipWithError("page write failed");
            break;
        }
        link.unit.clear_trace();
        if (capture) {
            capture->clear();
        }
    }
    report(state, link, 925.0);
}
BENCHMARK(BM_PageWrite66<false>)->Name("BM_PageWrite66")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageWrite66<true>)->Name("BM_PageWrite66_Logged")->Unit(benchmark::kMicrosecond);

template <bool logged>
void BM_DeviceInfoRead56(benchmark::State& state) {
    std::optional<quorv_logger::LogCapture> capture;
    if (logged) {
        capture.emplace();
    }
    Link link;
    if (!link.control) {
        state.SkipWithError("no link to the emulated unit");
        return;
    }
    for (auto _ : state) {
        auto info = vcp::fetch_device_info(*link.control);
        if (!info) {
            state.SkipWithError("device-information read failed");
            break;
        }
        benchmark::DoNotOptimize(info);
        link.unit.clear_trace();
        if (capture) {
            capture->clear();
        }
    }
    report(state, link, 750.0);
}
BENCHMARK(BM_DeviceInfoRead56<false>)->Name("BM_DeviceInfoRead56")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeviceInfoRead56<true>)
    ->Name("BM_DeviceInfoRead56_Logged")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
