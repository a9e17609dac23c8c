// The controller illustration painted with a live state at the zone map's two sizes (Cairo into an
// image surface), and whole gallery pages of widgets rendered headlessly (render, layout, paint)
// at the gallery's default size. Times are per frame; read them in milliseconds.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <memory>

#include "gallery.h"
#include "gui/backends/cairo_painter.h"
#include "gui/backends/fonts/embedded_fonts.h"
#include "gui/backends/headless_backend.h"
#include "ui/widgets/illustration.h"

namespace {

using namespace tindrale;
namespace w = ui::widgets;

void BM_IllustrationFrame(benchmark::State& state) {
    const float h = static_cast<float>(state.range(0));
    const float wpx = std::round(h * 430 / 228);
    const w::IllustrationState s = gui::gallery::sample_live_state();
    gui::backends::ShadowCache shadows;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(wpx), static_cast<int>(h));
    for (auto _ : state) {
        gui::backends::paint_frame(surface, &shadows, [&](gui::Painter& p) { w::paint_controller(p, {0, 0, wpx, h}, s); });
    }
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_IllustrationFrame)->Arg(288)->Arg(164)->Unit(benchmark::kMillisecond);

void BM_GalleryPage(benchmark::State& state) {
    const auto page = static_cast<gui::gallery::Page>(state.range(0));
    gui::backends::HeadlessBackend backend;
    gui::App app(backend);
    if (!app.register_fonts(gui::backends::embedded_font_data())) {
        state.SkipWithError("fonts");
        return;
    }
    auto window = gui::gallery::open_gallery(app, gui::gallery::kDefaultSize, true, page);
    if (!window) {
        state.SkipWithError("window");
        return;
    }
    auto* headless = backend.windows().front();
    for (auto _ : state) {
        (*window)->request_redraw();
        benchmark::DoNotOptimize(headless->render());
    }
    state.SetLabel(gui::gallery::page_name(page));
}
BENCHMARK(BM_GalleryPage)
    ->DenseRange(static_cast<int>(gui::gallery::Page::Controls), static_cast<int>(gui::gallery::Page::Illustration))
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
