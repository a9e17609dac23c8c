// The main window on the headless backend, timed as the on-screen window draws: every frame is
// painted on the pixels the window keeps (no new surface, no copy of the pixels). One run gives
// the framework's 1,500-element frame and, beside it, the main window's full frame with the
// Overview and a live zone map at 1560 x 940, a frame where only the controller moves, a hover
// change and a tick that finds nothing to do; a summary line gives each as a share of the
// 1,500-element frame. Also: start to first frame, the resident memory after it, and "New
// profile" refused with a settings file far larger than a save may write.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

#include "fakes/shell_harness.h"
#include "gui/backends/fonts/embedded_fonts.h"
#include "gui/dashboard.h"
#include "test_support/long_names.h"
#include "config/reader.h"
#include "config/store.h"
#include "ui/pages/profile_actions.h"
#include "ui/shell/actions.h"
#include "ui_shell/fake_engine.h"

namespace {

using namespace tindrale;

engine::ControllerSnapshot moving_pad(int step) {
    engine::ControllerSnapshot s = engine::initial_snapshot(1, config::EmulationMode::Xbox360, false, hid::Transport::Usb);
    s.battery_percent = 85;
    s.battery_state = protocol::BatteryState::Discharging;
    s.sticks = {static_cast<std::uint8_t>(step * 7), 128, 128, static_cast<std::uint8_t>(255 - step * 3)};
    s.raw_sticks = s.sticks;
    s.l2 = static_cast<std::uint8_t>(step * 5);
    s.r2 = static_cast<std::uint8_t>(255 - step * 5);
    return s;
}

// The yardstick: the framework's 1,500-element tree, everything moved by a pixel (a new layout,
// the whole window repainted).
void BM_ElementFrame1500(benchmark::State& state) {
    using namespace gui::bench;
    gui::backends::HeadlessBackend backend;
    gui::App app{backend};
    if (!app.register_fonts(gui::backends::embedded_font_data())) {
        state.SkipWithError("fonts");
        return;
    }
    gui::View<Dashboard> view = app.new_view<Dashboard>();
    gui::WindowOptions options;
    options.size = kWindow;
    auto opened = app.open_window(options, [&](gui::Window&, gui::App&) { return view.any(); });
    if (!opened) {
        state.SkipWithError("window");
        return;
    }
    gui::backends::HeadlessWindow& window = *backend.windows().front();
    window.draw();
    if (count((*opened)->root_element()->node()) != 1500) {
        state.SkipWithError("the tree is not 1,500 elements");
        return;
    }
    for (auto _ : state) {
        (void)view.update([](Dashboard& d, gui::ViewContext<Dashboard>& cx) {
            d.padding = d.padding == kPadding ? kPadding + 1 : kPadding;
            cx.notify();
        });
        window.draw();
    }
}
BENCHMARK(BM_ElementFrame1500)->Unit(benchmark::kMillisecond);

void BM_StartToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        ui::test::ShellHarness h;
        h.platform().draw();
    }
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond);

// Everything rendered, laid out and painted again, as when the window system lost the window's
// pixels.
void BM_MainWindowFullFrame(benchmark::State& state) {
    ui::test::ShellHarness h;
    auto cell = h.add_controller(moving_pad(0));
    h.platform().draw();
    int step = 0;
    for (auto _ : state) {
        cell->store(moving_pad(++step % 36));
        h.platform().repaint_all();
        h.backend().run_once(h.app());
    }
}
BENCHMARK(BM_MainWindowFullFrame)->Unit(benchmark::kMillisecond);

// The animation frame of a connected controller: the sticks and triggers move, nothing else.
void BM_LiveControllerFrame(benchmark::State& state) {
    ui::test::ShellHarness h;
    auto cell = h.add_controller(moving_pad(0));
    h.platform().draw();
    int step = 0;
    for (auto _ : state) {
        cell->store(moving_pad(++step % 36));
        h.backend().run_once(h.app());  // the view asked for the next animation frame
    }
    if (!h.platform().last_areas()) state.SkipWithError("the live frame repainted the whole window");
}
BENCHMARK(BM_LiveControllerFrame)->Unit(benchmark::kMillisecond);

// The pointer goes from one navigation entry to another.
void BM_HoverFrame(benchmark::State& state) {
    ui::test::ShellHarness h;
    h.platform().draw();
    const auto a = *h.bounds("nav-sticks");
    const auto b = *h.bounds("nav-triggers");
    bool on_a = false;
    for (auto _ : state) {
        const auto& r = (on_a = !on_a) ? a : b;
        h.move_to({r.x + r.width / 2, r.y + r.height / 2}, false);
        h.backend().run_once(h.app());
    }
}
BENCHMARK(BM_HoverFrame)->Unit(benchmark::kMillisecond);

// The periodic tick with no controller and nothing to report, as the tick task runs it, and the
// loop turn after it (which draws only if the tick asked for it).
void BM_NoChangeTick(benchmark::State& state) {
    ui::test::ShellHarness h;
    h.platform().draw();
    for (auto _ : state) {
        h.update([](ui::TindraleView& v, ui::Cx& cx) { v.tick(cx); });
        h.backend().run_once(h.app());
    }
    if (h.platform().redraw_requested()) state.SkipWithError("the tick asked for a redraw");
}
BENCHMARK(BM_NoChangeTick)->Unit(benchmark::kMicrosecond);

// The same with a controller connected that reports nothing new, the window hidden to the tray
// (so no animation frames).
void BM_NoChangeTickController(benchmark::State& state) {
    ui::test::ShellHarness h;
    h.add_controller(moving_pad(3));
    h.view().window_hidden->store(true);
    h.platform().draw();
    h.update([](ui::TindraleView& v, ui::Cx& cx) { v.tick(cx); });  // the arrival is announced
    h.backend().run_once(h.app());
    for (auto _ : state) {
        h.update([](ui::TindraleView& v, ui::Cx& cx) { v.tick(cx); });
        h.backend().run_once(h.app());
    }
    if (h.platform().redraw_requested()) state.SkipWithError("the tick asked for a redraw");
}
BENCHMARK(BM_NoChangeTickController)->Unit(benchmark::kMicrosecond);

// Profile texts that a clipboard may bring, each just under the import's 1 MiB: a name or an
// executable of one letter and marks that every font stacks (combining accents), marks of class 0
// that DejaVu Serif attaches (U+F6D1), and Thai vowel signs that the project's own font attaches.
std::string import_text(std::int64_t which) {
    constexpr std::size_t kMarks = 320 * 1024;  // 3 bytes each
    switch (which) {
        case 0: return "name = \"" + test_support::letter_with_accents(256 * 1024) + "\"\n[settings]\n";
        case 1: return "name = \"" + test_support::letter_with_private_marks(kMarks) + "\"\n[settings]\n";
        case 2: return "name = \"" + test_support::thai_letter_with_vowel_signs(kMarks) + "\"\n[settings]\n";
        case 3: return "name = \"Game\"\nlinked_exe = \"" + test_support::letter_with_private_marks(kMarks) + "\"\n[settings]\n";
        default:
            return "name = \"Game\"\nlinked_exe = \"" + test_support::thai_letter_with_vowel_signs(kMarks) +
                   "\"\n[settings]\n";
    }
}
constexpr const char* kImportLabels[] = {"accents name", "U+F6D1 name", "Thai name", "U+F6D1 exe", "Thai exe"};

// "Import clipboard" with such a text: the action alone, from the clipboard read to the save and
// the toast, without drawing.
void BM_ImportLongMarkText(benchmark::State& state) {
    ui::test::ShellHarness h;
    const std::string text = import_text(state.range(0));
    state.SetLabel(kImportLabels[state.range(0)]);
    if (!h.backend().write_clipboard(text)) {
        state.SkipWithError("clipboard");
        return;
    }
    const std::size_t before = h.view().config.profiles.size();
    for (auto _ : state) {
        h.update([](ui::TindraleView& v, ui::Cx& cx) { ui::on_import_profile(v, cx); });
        state.PauseTiming();
        if (h.view().config.profiles.size() != before + 1) state.SkipWithError("not imported");
        h.view().config.profiles.pop_back();
        h.fake().saved.clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ImportLongMarkText)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// The frame that follows that import on the Profiles page: the new card and the toast, each with
// the whole text to lay out for the first time (a new window every time, so no text is cached).
void BM_FrameAfterImportingLongMarkText(benchmark::State& state) {
    const std::string text = import_text(state.range(0));
    state.SetLabel(kImportLabels[state.range(0)]);
    for (auto _ : state) {
        state.PauseTiming();
        auto h = std::make_unique<ui::test::ShellHarness>();
        h->update([](ui::TindraleView& v, ui::Cx&) { v.open_page(ui::Page::Profiles); });
        h->platform().draw();
        const std::size_t before = h->view().config.profiles.size();
        if (!h->backend().write_clipboard(text)) state.SkipWithError("clipboard");
        h->update([](ui::TindraleView& v, ui::Cx& cx) { ui::on_import_profile(v, cx); });
        if (h->view().config.profiles.size() != before + 1) state.SkipWithError("not imported");
        state.ResumeTiming();
        h->backend().run_once(h->app());
        state.PauseTiming();
        h.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FrameAfterImportingLongMarkText)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// The main window with N short profiles, on the Profiles page and drawn.
std::unique_ptr<ui::test::ShellHarness> profiles_page(std::int64_t count) {
    ui::test::HarnessStart start;
    start.config.profiles.clear();
    for (std::int64_t i = 0; i < count; ++i) start.config.profiles.push_back({fmt::format("P{}", i), std::nullopt, {}});
    start.config.active_profile = "P0";
    auto h = std::make_unique<ui::test::ShellHarness>(std::move(start));
    h->update([](ui::TindraleView& v, ui::Cx&) { v.open_page(ui::Page::Profiles); });
    h->platform().draw();
    h->platform().draw();
    return h;
}

// A frame of the Profiles page scrolled by a wheel step (a new tree and layout) with N short
// profiles: the cost follows the rows in view, plus a pass over the list for the rows' heights.
void BM_ProfilesPageScrollFrame(benchmark::State& state) {
    const auto h = profiles_page(state.range(0));
    float offset = 0;
    for (auto _ : state) {
        offset = offset > 20000 ? 0 : offset + 120;
        h->update([offset](ui::TindraleView& v, ui::Cx& cx) {
            v.page_scroll.set_offset({0, -offset});
            cx.notify();
        });
        h->platform().draw();
    }
}
BENCHMARK(BM_ProfilesPageScrollFrame)->Arg(3)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The frame after a resize between three and four columns with the Profiles page scrolled to the
// middle of N short profiles: the grid is built again for the new columns, with the card in view
// kept, before the frame is painted (the whole window, at its new size). With input (second
// argument 1) the pointer moves over the page between the resize and the frame: the frame is laid
// out for that input and then painted, so it should cost what the frame alone does.
void BM_ProfilesPageResizeFrame(benchmark::State& state) {
    const bool input = state.range(1) != 0;
    const auto h = profiles_page(state.range(0));
    h->resize({1280, 860});
    h->platform().draw();
    const float middle = h->view().page_scroll.max_offset().height / 2;
    h->update([middle](ui::TindraleView& v, ui::Cx& cx) {
        v.page_scroll.set_offset({0, -middle});
        cx.notify();
    });
    h->platform().draw();
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        h->resize(wide ? gui::Size{1920, 1080} : gui::Size{1280, 860});
        if (input) h->move_to({640, 500}, false);
        h->platform().draw();
    }
    state.SetLabel(input ? "input before the frame" : "");
}
BENCHMARK(BM_ProfilesPageResizeFrame)->ArgsProduct({{3, 20000, 100000}, {0, 1}})->Unit(benchmark::kMillisecond);

// A settings file of `count` profiles written compactly by hand, a name each, read as the program
// reads its file. The names are "P{}", or with `new_profile_names` the names "New profile" itself
// gives ("Profile 2" on), so that the new profile's name is found only past all of them.
config::AppConfig compact_profiles(std::int64_t count, bool new_profile_names) {
    const char* prefix = new_profile_names ? "Profile " : "P";
    std::string text;
    for (std::int64_t i = 0; i < count; ++i) text += fmt::format("[[profiles]]\nname = \"{}{}\"\n[profiles.settings]\n", prefix, i + 2);
    auto read = config::read_app_config_text(text);
    if (!read) return {};
    config::normalize(read.value());
    return std::move(read).value();
}

// "New profile" with such a file, whose full text (some 2.5 KB a profile) is far past what a save
// may write: from the click's action, the refusal and the engine and model put back, to the frame
// that shows its toast. Counts 20,000 and 100,000, with either kind of names.
void BM_RefusedNewProfile(benchmark::State& state) {
    ui::test::HarnessStart start;
    start.config = compact_profiles(state.range(0), state.range(1) != 0);
    ui::test::FakeEngineSystem system;
    auto engine = engine::Engine::start(start.config.clone(), system.services());
    if (start.config.profiles.size() != static_cast<std::size_t>(state.range(0)) || !engine) {
        state.SkipWithError("no configuration or engine");
        return;
    }
    start.engine = std::move(*engine);
    ui::test::ShellHarness h(std::move(start));
    h.update([](ui::TindraleView& v, ui::Cx&) { v.open_page(ui::Page::Profiles); });
    h.platform().draw();
    state.SetLabel(state.range(1) ? "Profile N names" : "P N names");
    for (auto _ : state) {
        h.update([](ui::TindraleView& v, ui::Cx& cx) { ui::on_new_profile(v, cx); });
        h.platform().draw();
        state.PauseTiming();
        if (h.view().toast != ui::texts::kSettingsTooLarge) state.SkipWithError("not refused");
        h.update([](ui::TindraleView& v, ui::Cx&) { v.clear_toast(); });
        state.ResumeTiming();
    }
    h.view().engine->shutdown();
}
BENCHMARK(BM_RefusedNewProfile)
    ->ArgsProduct({{20000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_ResidentMemoryAfterFirstFrame(benchmark::State& state) {
    long pages = 0;
    for (auto _ : state) {
        ui::test::ShellHarness h;
        h.add_controller(moving_pad(3));
        h.platform().draw();
        std::ifstream statm("/proc/self/statm");
        long size = 0;
        statm >> size >> pages;
    }
    state.counters["resident_MiB"] = static_cast<double>(pages) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ResidentMemoryAfterFirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

// The console output, and each benchmark's CPU time per iteration (the least over repetitions).
class Summary final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
            const double seconds = run.cpu_accumulated_time / static_cast<double>(run.iterations);
            auto [it, inserted] = cpu_.try_emplace(run.run_name.function_name, seconds);
            if (!inserted && seconds < it->second) it->second = seconds;
        }
    }
    void print() const {
        const auto base = cpu_.find("BM_ElementFrame1500");
        if (base == cpu_.end() || base->second <= 0) return;
        std::printf("\nCPU time per frame against the 1,500-element frame (%.3f ms):\n", base->second * 1e3);
        for (const char* name : {"BM_MainWindowFullFrame", "BM_LiveControllerFrame", "BM_HoverFrame", "BM_NoChangeTick",
                                 "BM_NoChangeTickController"}) {
            const auto it = cpu_.find(name);
            if (it == cpu_.end()) continue;
            std::printf("  %-26s %10.4f ms  %8.5f x\n", name, it->second * 1e3, it->second / base->second);
        }
        std::string load;
        if (std::ifstream in("/proc/loadavg"); in) std::getline(in, load);
        std::printf("  load average: %s\n", load.c_str());
    }

private:
    std::map<std::string, double> cpu_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Summary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);
    summary.print();
    benchmark::Shutdown();
    return 0;
}
