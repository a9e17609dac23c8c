// Start-up from the single instance to the hand-over to the window, with default settings (no
// settings file) and no controller: the application id and its icon file, the backup check, the
// driver probe, the settings load and the engine start on the running system. The engine's
// shutdown is not counted.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "app/startup.h"
#include "platform/startup.h"

namespace {

using namespace tindrale;

void BM_StartupToHandOver(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / ("tindrale-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    setenv("APPDATA", folder.c_str(), 1);
    unsetenv("DISPLAY");
    for (auto _ : state) {
        app::register_app_user_model_id();
        app::remove_update_backup();
        const app::DriverPresence drivers{false, platform::hidhide_present(), false};
        app::LaunchContext context = app::prepare_launch(drivers, engine::EngineServices::system());
        benchmark::DoNotOptimize(context);
        state.PauseTiming();
        if (auto* engine = std::get_if<std::unique_ptr<engine::Engine>>(&context.engine)) (*engine)->shutdown();
        state.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_StartupToHandOver)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
