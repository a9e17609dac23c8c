// One frame of a 1,500-element tree at 1560 × 940 in the headless backend: the view's render,
// flexbox layout with text measurement, and painting with Cairo into an image surface.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

#include "gui/app.h"
#include "gui/backends/fonts/embedded_fonts.h"
#include "gui/backends/headless_backend.h"
#include "gui/element.h"
#include "gui/layout.h"
#include "gui/window.h"

namespace {

using namespace tindrale::gui;

constexpr Size kWindow{1560, 940};
constexpr int kCards = 107;  // 2 + 107 × 14 = 1,500 elements

// A card of 14 elements: header with title and badge, description, two chips, a meter and an
// icon canvas.
Element card(int i) {
    const bool on = i % 3 == 0;
    return div()
        .id(fmt::format("card-{}", i))
        .w(px(132))
        .flex_col()
        .gap(px(4))
        .p(px(6))
        .rounded(10)
        .bg(0x222428)
        .border(1, 0x2B2E36)
        .shadow({Rgba::hex(0x000000, 0.45f), {0, 3}, 8, 0})
        .child(div()
                   .flex_row()
                   .items_center()
                   .justify_between()
                   .child(text(fmt::format("Slot {}", i)).text_size(px(13)).font_weight(500))
                   .child(div().px(px(5)).rounded(9999).bg(on ? 0x2667D4 : 0x333740).child(
                       text(on ? "on" : "off").text_size(px(10)))))
        .child(text("Deadzone · curve → 0.35").text_size(px(11)).text_color(0xA8B0BC))
        .child(div()
                   .flex_row()
                   .gap(px(4))
                   .child(div().px(px(6)).h(px(18)).rounded(6).border(1, 0x3E434E).bg(0x15171A).child(text("L2").text_size(px(11))))
                   .child(div().px(px(6)).h(px(18)).rounded(6).border(1, 0x3E434E).bg(0x333740).child(
                       text(fmt::format("{:.2f}", i * 0.01)).font_family("JetBrains Mono").text_size(px(11)))))
        .child(div().h(px(6)).rounded(9999).bg(0x15171A).overflow_hidden().child(
            div().w(pct(static_cast<float>(i % 100))).h_full().bg_gradient(90, 0x5898FA, 0x4CC38A)))
        .child(canvas(nullptr,
                      [](const Rect& b, Painter& p) {
                          PathBuilder path;
                          path.move_to({b.x + 2, b.y + b.height / 2})
                              .cubic_to({b.x + b.width / 3, b.y}, {b.x + 2 * b.width / 3, b.bottom()}, {b.right() - 2, b.y + b.height / 2});
                          if (auto built = path.build()) p.stroke_path(*built, {1.2f, 4, 0.1f}, Rgba::hex(0x828B99));
                      })
                   .w_full()
                   .h(px(10)));
}

struct Dashboard {
    Element render(Window&, ViewContext<Dashboard>&) {
        Element grid = div().flex_row().flex_wrap().gap(px(8)).p(px(8));
        for (int i = 0; i < kCards; ++i) grid.child(card(i));
        return div().size_full().bg(0x101214).font_family("DM Sans").text_color(0xF0F2F5).child(std::move(grid));
    }
};

std::size_t count(const tindrale::gui::detail::Node& n) {
    std::size_t total = 1;
    for (const auto& c : n.children) total += count(c.node());
    return total;
}

struct Fixture {
    backends::HeadlessBackend backend;
    App app{backend};
    std::shared_ptr<Window> window;
    backends::HeadlessWindow* headless = nullptr;

    Fixture() {
        if (!app.register_fonts(backends::embedded_font_data())) std::abort();
        View<Dashboard> view = app.new_view<Dashboard>();
        WindowOptions options;
        options.title = "bench";
        options.size = kWindow;
        auto opened = app.open_window(options, [view](Window&, App&) { return view.any(); });
        if (!opened) std::abort();
        window = *opened;
        headless = backend.windows().front();
        headless->render();
        const std::size_t elements = count(window->root_element()->node());
        if (elements != 1500) {
            std::fprintf(stderr, "the tree has %zu elements, not 1500\n", elements);
            std::abort();
        }
    }
};

// A whole frame as the window draws it: render, layout, paint.
void BM_Frame(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        Image image = f.headless->render();
        benchmark::DoNotOptimize(image.rgba.data());
    }
    state.counters["elements"] = 1500;
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMillisecond);

// The view's render and the layout alone (text layouts come from the text system's cache, as in
// steady use).
void BM_Layout(benchmark::State& state) {
    Fixture f;
    View<Dashboard> view = f.app.new_view<Dashboard>();
    ViewContext<Dashboard> cx(*static_cast<ViewCell<Dashboard>*>(view.any().get()), f.app, f.window.get());
    for (auto _ : state) {
        Element root = view->render(*f.window, cx);
        layout_tree(root, kWindow, f.app.text_system(), LayoutOptions{});
        benchmark::DoNotOptimize(root.bounds());
    }
}
BENCHMARK(BM_Layout)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
