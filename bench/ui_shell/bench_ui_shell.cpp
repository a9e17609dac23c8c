// The main window on the headless backend: start to first frame, a full frame with the Overview
// and a live zone map at 1560 x 940, a frame where only the controller moves, a hover change, and
// the resident memory after the first frame.

#include <benchmark/benchmark.h>

#include <fstream>
#include <unistd.h>

#include "fakes/shell_harness.h"

namespace {

using namespace tindrale;

engine::ControllerSnapshot moving_pad(int step) {
    engine::ControllerSnapshot s = engine::initial_snapshot(1, config::EmulationMode::Xbox360, false, hid::Transport::Usb);
    s.battery_percent = 85;
    s.battery_state = protocol::BatteryState::Discharging;
    s.sticks = {static_cast<std::uint8_t>(step * 7), 128, 128, static_cast<std::uint8_t>(255 - step * 3)};
    s.raw_sticks = s.sticks;
    s.l2 = static_cast<std::uint8_t>(step * 5);
    return s;
}

void BM_StartToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        ui::test::ShellHarness h;
        benchmark::DoNotOptimize(h.render());
    }
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond);

// Everything rendered, laid out and painted again.
void BM_FullFrameOverviewLive(benchmark::State& state) {
    ui::test::ShellHarness h;
    auto cell = h.add_controller(moving_pad(0));
    h.render();
    int step = 0;
    for (auto _ : state) {
        cell->store(moving_pad(++step % 36));
        h.view().page_scroll.set_offset({0, 0});
        h.platform().resize({1560.0f + static_cast<float>(step % 2), 940});  // a resize repaints everything
        benchmark::DoNotOptimize(h.render());
    }
}
BENCHMARK(BM_FullFrameOverviewLive)->Unit(benchmark::kMillisecond);

// The animation frame of a connected controller: only the live parts change.
void BM_LiveZoneMapFrame(benchmark::State& state) {
    ui::test::ShellHarness h;
    auto cell = h.add_controller(moving_pad(0));
    h.render();
    int step = 0;
    for (auto _ : state) {
        cell->store(moving_pad(++step % 36));
        benchmark::DoNotOptimize(h.render());
    }
}
BENCHMARK(BM_LiveZoneMapFrame)->Unit(benchmark::kMillisecond);

void BM_HoverChange(benchmark::State& state) {
    ui::test::ShellHarness h;
    h.render();
    const auto a = *h.bounds("nav-sticks");
    const auto b = *h.bounds("nav-triggers");
    bool on_a = false;
    for (auto _ : state) {
        const auto& r = (on_a = !on_a) ? a : b;
        h.move_to({r.x + r.width / 2, r.y + r.height / 2}, false);
        h.backend().run_once(h.app());
        benchmark::DoNotOptimize(h.platform().render());
    }
}
BENCHMARK(BM_HoverChange)->Unit(benchmark::kMillisecond);

void BM_ResidentMemoryAfterFirstFrame(benchmark::State& state) {
    long pages = 0;
    for (auto _ : state) {
        ui::test::ShellHarness h;
        h.add_controller(moving_pad(3));
        h.render();
        std::ifstream statm("/proc/self/statm");
        long size = 0;
        statm >> size >> pages;
    }
    state.counters["resident_MiB"] = static_cast<double>(pages) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ResidentMemoryAfterFirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
