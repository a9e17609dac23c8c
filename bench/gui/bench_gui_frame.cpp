// Frames of a 1,500-element tree at 1560 × 940 in the headless backend: the view's render,
// flexbox layout with text measurement, and painting with Cairo into the window's surface.
// Three kinds of frame: everything moved (a full repaint), the pointer moved onto or off one card
// (a hover restyle), and only a 300 × 200 canvas changed (a live illustration).
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <cmath>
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
constexpr int kCards = 107;  // root + illustration + 107 × 14 = 1,500 elements
constexpr float kPadding = 8;

// A card of 14 elements: header with title and badge, description, two chips, a meter and an
// icon canvas. The card lights up under the pointer.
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
        .hover([](Style& s) { s.background = Rgba::hex(0x2A2D33); })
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
                   .paint_key(0)  // draws the same curve wherever it is
                   .w_full()
                   .h(px(10)));
}

// A 300 × 200 canvas drawing a stick's position, as the live controller illustration does.
Element illustration(int tick) {
    const float angle = static_cast<float>(tick) * 0.1f;
    const Point stick{std::cos(angle) * 60, std::sin(angle) * 60};
    return canvas(nullptr,
                  [stick](const Rect& b, Painter& p) {
                      Quad face;
                      face.bounds = b;
                      face.corner_radius = 12;
                      face.background = Rgba::hex(0x15171A);
                      p.paint_quad(face);
                      const Point c{b.x + b.width / 2 + stick.x, b.y + b.height / 2 + stick.y};
                      PathBuilder dot;
                      dot.move_to({c.x - 10, c.y}).quadratic_to({c.x - 10, c.y - 10}, {c.x, c.y - 10})
                          .quadratic_to({c.x + 10, c.y - 10}, {c.x + 10, c.y}).quadratic_to({c.x + 10, c.y + 10}, {c.x, c.y + 10})
                          .quadratic_to({c.x - 10, c.y + 10}, {c.x - 10, c.y}).close();
                      if (auto built = dot.build()) p.fill_path(*built, Rgba::hex(0x5898FA));
                  })
        .paint_key(static_cast<std::uint64_t>(tick))
        .id("illustration")
        .w(px(300))
        .h(px(200));
}

struct Dashboard {
    float padding = kPadding;
    int tick = 0;
    Element render(Window&, ViewContext<Dashboard>&) {
        Element root = div().size_full().bg(0x101214).font_family("DM Sans").text_color(0xF0F2F5).flex_row().flex_wrap()
                           .gap(px(8)).p(px(padding));
        root.child(illustration(tick));
        for (int i = 0; i < kCards; ++i) root.child(card(i));
        return root;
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
