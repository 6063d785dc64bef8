// The window's event pump draining a burst of firmware-progress events (a
// DDC/CI update sends one per page), and the device-manager thread's host
// cost per idle step while it searches for a unit (one step every 100 ms
// of virtual time, with the simulated machine's laptop panel and no unit).

#include <benchmark/benchmark.h>

#include <chrono>

#include "common/channel.hpp"
#include "common/clock.hpp"
#include "platform/sim/canned.hpp"
#include "platform/sim/hid_bus.hpp"
#include "platform/sim/machine.hpp"
#include "tava_test_gui/app_state.hpp"
#include "tava_test_gui/console.hpp"
#include "tava_test_gui/fatal.hpp"
#include "tava_test_gui/tava_manager/device.hpp"

namespace {

using namespace std::chrono_literals;
using tava_test_gui::app::AppState;
using tava_test_gui::tava_manager::FirmwareStatus;
using tava_test_gui::tava_manager::ManagerCommand;
using tava_test_gui::tava_manager::ManagerEvent;

void BM_PumpDrainsProgressBurst(benchmark::State& bench) {
    const int burst = static_cast<int>(bench.range(0));
    for (auto _ : bench) {
        bench.PauseTiming();
        AppState state;
        auto [tx, rx] = common::channel<ManagerEvent>();
        state.tava_receiver.emplace(std::move(rx));
        for (int i = 0; i < burst; ++i) {
            (void)tx.send(FirmwareStatus(
                FirmwareStatus::UpdateProgress{static_cast<float>(i) * 100.0F / burst}));
        }
        bench.ResumeTiming();
        benchmark::DoNotOptimize(state.on_tava());
        benchmark::DoNotOptimize(state.update_progress);
    }
    bench.SetItemsProcessed(bench.iterations() * burst);
}
BENCHMARK(BM_PumpDrainsProgressBurst)->Arg(10'000)->Unit(benchmark::kMicrosecond);

void BM_ManagerIdleSearchStep(benchmark::State& bench) {
    common::ScopedVirtualClock clock;
    platform::sim::ScopedMachine machine;
    platform::sim::ScopedHidBus bus;
    platform::sim::laptop_panel(*machine);
    tava_test_gui::console::ScopedCapture console;
    auto [commands, receiver] = common::channel<ManagerCommand>();
    auto [events_tx, events] = common::channel<ManagerEvent>();
    common::Thread thread([rx = std::move(receiver)]() mutable {
        tava_test_gui::run_job("tava_manager", [&] {
            tava_test_gui::tava_manager::manager_thread_body(std::move(rx),
                                                             tava::device::test::TestMode::Mode5);
        });
    });
    (void)commands.send(ManagerCommand::SetEventSender{std::move(events_tx)});
    common::sleep_for(1s);  // the search has started
    for (auto _ : bench) {
        // One 100 ms step of the search per iteration.
        common::sleep_for(100ms);
    }
    { auto closing = std::move(commands); }
    thread.join();
}
BENCHMARK(BM_ManagerIdleSearchStep)->Unit(benchmark::kMicrosecond);

}  // namespace
