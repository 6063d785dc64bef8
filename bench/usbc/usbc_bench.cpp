// Host CPU time of writing firmware to the emulated USB-C unit on virtual
// time: a whole image (every row of the other image's area and its meta row,
// four reports a row) and a single row.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "common/clock.hpp"
#include "emulator/usbc.hpp"
#include "platform/sim/hid_bus.hpp"
#include "platform/sim/machine.hpp"
#include "tava/device/usbc/mod.hpp"
#include "tava_fwmaker/maker.hpp"

namespace {

using tava::device::usbc::UsbcDevice;

/// An emulated unit running image 2 on a bus of its own, opened.
struct Bench {
    // Members are built in declaration order and destroyed in reverse, so the virtual clock is in
    // place before the machine, bus and unit exist, and it outlives all of them.
    common::ScopedVirtualClock clock;
    platform::sim::ScopedMachine machine;
    platform::sim::ScopedHidBus bus;
    emulator::UsbcTava unit;
    std::filesystem::path file;
    // Empty when open fails; each benchmark checks this and skips with an error instead of
    // running.
    std::optional<UsbcDevice> device;

    // The unit's config comes from a lambda that is called at once, because the unit member is
    // initialised before the constructor body runs.
    Bench()
        : unit([] {
              emulator::UsbcConfig c;
              c.running = emulator::RunningImage::Image2;
              return c;
          }()) {
        // Plugged in before enumerating, so the list holds this unit at index 0.
        unit.plug();
        auto image = tava_fwmaker::make_usbc_image({{2, 0, 0, 1}, 1});
        // The image goes into the machine's root folder as a file because firmware_update takes a
        // path, not bytes.
        file = machine->folders().root() / "usbc.fw";
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()),
                   static_cast<std::streamsize>(image.size()));
        auto list = tava::device::usbc::enumerate_usbc_devices();
        auto hid = *list.at(0).as_hid();
        // A progress callback that does nothing keeps reporting cost out of the measured time.
        hid.progress = tava::device::ProgressCallback([](float) {});
        auto opened = UsbcDevice::open(std::move(hid));
        if (opened) {
            device.emplace(std::move(*opened));
        }
    }
};

// Rows written by one whole update; the added one is the meta row. It scales both items processed
// and the per-row counter.
constexpr int kRowsPerImage2Update = 462 + 1;

void BM_UsbcWholeImage(benchmark::State& state) {
    Bench b;
    if (!b.device) {
        state.SkipWithError("the emulated unit did not open");
        return;
    }
    for (auto _ : state) {
        auto r = b.device->firmware_update(b.file);
        if (!r) {
            state.SkipWithError("the update failed");
            break;
        }
        // The unit's trace is cleared outside the timed region, so each update starts with an
        // empty trace and the clearing is not measured.
        state.PauseTiming();
        b.unit.clear_trace();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRowsPerImage2Update);
    // An iteration-invariant rate multiplies 463 by the iteration count and divides by the time,
    // and the invert turns that into time per row: for example, 10 updates in 1 s give 4630
    // rows/s, or about 0.216 ms per row.
    state.counters["cpu_per_row"] =
        benchmark::Counter(kRowsPerImage2Update, benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}
BENCHMARK(BM_UsbcWholeImage)->Unit(benchmark::kMillisecond);

void BM_UsbcOneRow(benchmark::State& state) {
    Bench b;
    if (!b.device) {
        state.SkipWithError("the emulated unit did not open");
        return;
    }
    std::vector<uint8_t> row(128, 0x5A);
    size_t n = 0;
    for (auto _ : state) {
        auto r = b.device->write_row(48, row, 128);
        benchmark::DoNotOptimize(r);
        // The trace is cleared only once every 4096 writes, with timing paused, so the measured
        // cost stays that of writing a single row.
        if (++n % 4096 == 0) {
            state.PauseTiming();
            b.unit.clear_trace();
            state.ResumeTiming();
        }
    }
    // One item per iteration, since each iteration writes exactly one row.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UsbcOneRow);

}  // namespace
