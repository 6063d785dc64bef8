// Host CPU time of a whole DDC firmware update (479 pages, erase and final
// pause included) against the emulated HDMI unit, on virtual time. The
// protocol's own waits (about 7.4 minutes per update) cost nothing here, so
// what is measured is the host's share; the counters give the waits of one
// update and the host CPU time as a share of them.

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>

#include "common/clock.hpp"
#include "emulator/tava.hpp"
#include "platform/sim/canned.hpp"
#include "platform/sim/machine.hpp"
#include "quorv_logger/capture.hpp"
#include "tava/device/ddc/mod.hpp"
#include "tava_fwmaker/maker.hpp"

namespace {

using tava::device::DeviceCandidate;
using tava::device::ProgressCallback;
using tava::device::ddc::DdcDevice;

struct Rig {
    common::ScopedVirtualClock clock;
    platform::sim::ScopedMachine machine;
    std::optional<emulator::Tava> unit;
    std::optional<DdcDevice> device;
    std::filesystem::path file;

    Rig() {
        platform::sim::laptop_panel(*machine);
        emulator::TavaConfig config;
        config.firmware_key = tava_fwmaker::kTestKey;
        config.monitor.desktop = {1920, 0, 3840, 1080};
        unit.emplace(config);
        unit->plug(machine.get());
        auto opened = DdcDevice::open(
            DeviceCandidate::Monitor{ProgressCallback([](float) {}), 0x00C0FFEE, 0x00C0FFEE});
        if (opened) {
            device.emplace(std::move(*opened));
        }
        // The encrypted file: every page is ciphertext, so none is blank and
        // each of the 479 pages is a full 66-byte transfer.
        auto path = tava_fwmaker::write_firmware_file(machine->folders().root() / "firmware",
                                                      tava_fwmaker::Kind::Hdmi, {1, 5, 0, 7});
        if (path) {
            file = *path;
        }
    }
};

/// With `logged`, every record (TRACE included) is built and captured, as
/// with the most verbose log filter; otherwise records are dropped unbuilt.
template <bool logged>
void BM_DdcFirmwareUpdate(benchmark::State& state) {
    std::optional<quorv_logger::LogCapture> capture;
    if (logged) {
        capture.emplace();
    }
    Rig rig;
    if (!rig.device || rig.file.empty()) {
        state.SkipWithError("no emulated unit or no firmware file");
        return;
    }
    double cpu_s = 0;
    double waits_s = 0;
    for (auto _ : state) {
        const auto slept_before = rig.clock->total_slept();
        const std::clock_t cpu_before = std::clock();
        auto r = rig.device->firmware_update(rig.file);
        cpu_s += static_cast<double>(std::clock() - cpu_before) / CLOCKS_PER_SEC;
        waits_s += std::chrono::duration<double>(rig.clock->total_slept() - slept_before).count();
        if (!r) {
            state.SkipWithError("firmware update failed");
            break;
        }
        state.PauseTiming();
        rig.unit->clear_trace();
        if (capture) {
            capture->clear();
        }
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["protocol_wait_s"] = waits_s / n;
    state.counters["host_cpu_ms"] = cpu_s / n * 1000.0;
    state.counters["cpu_share_pct"] = waits_s > 0 ? cpu_s / waits_s * 100.0 : 0.0;
}
BENCHMARK(BM_DdcFirmwareUpdate<false>)->Name("BM_DdcFirmwareUpdate")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DdcFirmwareUpdate<true>)
    ->Name("BM_DdcFirmwareUpdate_Logged")
    ->Unit(benchmark::kMillisecond);

}  // namespace
