// Load and save of a settings file with 50 profiles, each with a few actions and a macro; the
// clipboard import and save of a profile with a very long name.

#include <filesystem>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "config/reader.h"
#include "config/store.h"
#include "test_support/long_names.h"

using namespace tindrale::config;

namespace {

// Builds the settings that every benchmark in this file works on. The default profiles are cleared
// first, so the list holds exactly the 50 built here, named "Profile 0" to "Profile 49" with
// game0.exe to game49.exe. Values cycle with i so that the profiles differ: emulation takes i % 4
// and the left deadzone 0.01 * (i % 30), so profile 33 gets mode 1 and deadzone 0.03.
AppConfig fifty_profiles() {
    AppConfig c;
    c.profiles.clear();
    for (int i = 0; i < 50; ++i) {
        NamedProfile p{"Profile " + std::to_string(i), "game" + std::to_string(i) + ".exe", {}};
        auto& s = p.settings;
        s.emulation = static_cast<EmulationMode>(i % 4);
        s.left_stick.deadzone = 0.01f * static_cast<float>(i % 30);
        s.rumble_strength = 0.37f;
        // The key code is 0x41 plus i % 26, so profile 27 gets 0x42. The last field is true for
        // even profiles and false for odd ones.
        s.action_map.cross = ButtonAction::Key{static_cast<std::uint16_t>(0x41 + i % 26), 3, i % 2 == 0};
        s.action_map.l2 = ButtonAction::Media{MediaKey::VolumeUp};
        ButtonAction::Macro m;
        m.len = 4;
        // Every one of the eight steps gets key 0x30 + k, 0 in its second field and 40 in its
        // last, while len above is 4.
        for (std::uint16_t k = 0; k < 8; ++k) m.steps[k] = MacroStep{static_cast<std::uint16_t>(0x30 + k), 0, 40};
        s.action_map.r1 = m;
        c.profiles.push_back(std::move(p));
    }
    // Names the eighth profile built above (i = 7).
    c.active_profile = "Profile 7";
    return c;
}

// The save and load benchmarks share this path, so loading reads a file of the same shape as the
// one saving writes. Nothing here removes the file.
std::filesystem::path bench_file() {
    return std::filesystem::temp_directory_path() / "tindrale-bench-config" / "Tindrale" / "profiles.toml";
}

void BM_SaveFiftyProfiles(benchmark::State& state) {
    const AppConfig c = fifty_profiles();
    const auto file = bench_file();
    for (auto _ : state) {
        // Each iteration writes the whole file again. A failed save marks the run as skipped with
        // the error's own text.
        auto r = save_to(file, c);
        if (!r) state.SkipWithError(r.error().text.c_str());
    }
    // Bytes processed are the iteration count times the length of the settings text. The text is
    // built once more after the loop only to measure that length.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(settings_to_toml(c).value().size()));
}
BENCHMARK(BM_SaveFiftyProfiles)->Unit(benchmark::kMillisecond);

void BM_LoadFiftyProfiles(benchmark::State& state) {
    const AppConfig c = fifty_profiles();
    const auto file = bench_file();
    // The file is written once before timing, so the loop times reading alone. If that write
    // fails, the run is skipped before the loop starts.
    if (!save_to(file, c)) {
        state.SkipWithError("save failed");
        return;
    }
    for (auto _ : state) {
        LoadOutcome out = load_from(file);
        // A load that did not come from the file skips the run.
        if (!out.from_file) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(settings_to_toml(c).value().size()));
}
BENCHMARK(BM_LoadFiftyProfiles)->Unit(benchmark::kMillisecond);

// The two halves without the file system.
void BM_WriteTextFiftyProfiles(benchmark::State& state) {
    const AppConfig c = fifty_profiles();
    // Only the conversion to text is timed, with no file access.
    for (auto _ : state) benchmark::DoNotOptimize(settings_to_toml(c));
}
BENCHMARK(BM_WriteTextFiftyProfiles)->Unit(benchmark::kMillisecond);

void BM_ReadTextFiftyProfiles(benchmark::State& state) {
    // The text is produced once before the loop, so only parsing is timed.
    const std::string text = settings_to_toml(fifty_profiles()).value();
    for (auto _ : state) benchmark::DoNotOptimize(read_app_config_text(text));
}
BENCHMARK(BM_ReadTextFiftyProfiles)->Unit(benchmark::kMillisecond);

// A profile text whose name is one letter and N Ki combining accents (256 Ki: 512 KiB) read as
// the clipboard import reads it, then the settings file written with it as the import's save
// writes it.
void BM_ImportAndSaveLongCombiningName(benchmark::State& state) {
    // The argument counts Ki accents after the one letter: 64 gives 65536 accents, and 256 gives
    // the 512 KiB named above.
    const std::string name = tindrale::test_support::letter_with_accents(static_cast<std::size_t>(state.range(0)) * 1024);
    const std::string text = "name = \"" + name + "\"\n[settings]\n";
    AppConfig c;
    for (auto _ : state) {
        // The import sees the current profile list, which is empty every time this line runs
        // because the profile added below is popped again before the next iteration.
        auto imported = profile_from_toml(text, c.profiles);
        if (!imported) {
            state.SkipWithError("not imported");
            return;
        }
        // The imported profile goes into the list so that the written settings text carries the
        // long name. pop_back then restores the empty list.
        c.profiles.push_back(std::move(imported).value());
        benchmark::DoNotOptimize(settings_to_toml(c));
        c.profiles.pop_back();
    }
    // Only the length of the imported text is counted, not the length of the settings text written
    // from it.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ImportAndSaveLongCombiningName)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
