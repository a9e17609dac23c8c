// Frames of a 1,500-element tree at 1560 × 940 in the headless backend: the view's render,
// flexbox layout with text measurement, and painting with Cairo into the window's surface.
// Three kinds of frame: everything moved (a full repaint), the pointer moved onto or off one card
// (a hover restyle), and only a 300 × 200 canvas changed (a live illustration).
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "dashboard.h"
#include "gui/app.h"
#include "gui/backends/fonts/embedded_fonts.h"
#include "gui/backends/headless_backend.h"
#include "gui/element.h"
#include "gui/layout.h"
#include "gui/window.h"

namespace {

using namespace tindrale::gui;
using namespace tindrale::gui::bench;

struct Fixture {
    backends::HeadlessBackend backend;
    App app{backend};
    View<Dashboard> view;
    std::shared_ptr<Window> window;
    backends::HeadlessWindow* headless = nullptr;

    Fixture() {
        if (!app.register_fonts(backends::embedded_font_data())) std::abort();
        view = app.new_view<Dashboard>();
        WindowOptions options;
        options.title = "bench";
        options.size = kWindow;
        auto opened = app.open_window(options, [this](Window&, App&) { return view.any(); });
        if (!opened) std::abort();
        window = *opened;
        headless = backend.windows().front();
        frame();
        const std::size_t elements = count(window->root_element()->node());
        if (elements != 1500) {
            std::fprintf(stderr, "the tree has %zu elements, not 1500\n", elements);
            std::abort();
        }
    }

    void frame() { headless->draw(); }

    void update(const std::function<void(Dashboard&)>& change) {
        (void)view.update([&](Dashboard& d, ViewContext<Dashboard>& cx) {
            change(d);
            cx.notify();
        });
    }
};

// Everything moves by a pixel: a new layout, the whole window repainted.
void BM_FullFrame(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        f.update([](Dashboard& d) { d.padding = d.padding == kPadding ? kPadding + 1 : kPadding; });
        f.frame();
    }
    state.counters["elements"] = 1500;
}
BENCHMARK(BM_FullFrame)->Unit(benchmark::kMillisecond);

// The pointer moves onto a card and off it again: one element changes its background.
void BM_HoverFrame(benchmark::State& state) {
    Fixture f;
    const Rect card = *f.window->element_bounds("card-40");
    const Point on{card.x + 3, card.y + 3}, off{card.x - 4, card.y + 3};  // off: the gap beside it
    bool inside = false;
    for (auto _ : state) {
        inside = !inside;
        f.headless->send_pointer({PointerEvent::Kind::Move, inside ? on : off});
        f.frame();
    }
}
BENCHMARK(BM_HoverFrame)->Unit(benchmark::kMillisecond);

// The view renders again and only the illustration's drawing changed.
void BM_CanvasFrame(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        f.update([](Dashboard& d) { ++d.tick; });
        f.frame();
    }
}
BENCHMARK(BM_CanvasFrame)->Unit(benchmark::kMillisecond);

// The view's render and the layout alone (text layouts come from the text system's cache, as in
// steady use).
void BM_Layout(benchmark::State& state) {
    Fixture f;
    ViewContext<Dashboard> cx(*static_cast<ViewCell<Dashboard>*>(f.view.any().get()), f.app, f.window.get());
    for (auto _ : state) {
        Element root = f.view->render(*f.window, cx);
        layout_tree(root, kWindow, f.app.text_system(), LayoutOptions{});
        benchmark::DoNotOptimize(root.bounds());
    }
}
BENCHMARK(BM_Layout)->Unit(benchmark::kMillisecond);

// The view's render alone: building the element tree.
void BM_Build(benchmark::State& state) {
    Fixture f;
    ViewContext<Dashboard> cx(*static_cast<ViewCell<Dashboard>*>(f.view.any().get()), f.app, f.window.get());
    for (auto _ : state) {
        Element root = f.view->render(*f.window, cx);
        benchmark::DoNotOptimize(root.bounds());
    }
}
BENCHMARK(BM_Build)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
