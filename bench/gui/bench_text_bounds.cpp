// Laying out names far longer than a window can show, with the FreeType + HarfBuzz text system:
// a top bar of 1120 × 720 with the name cut with "…" in a 220 px box and again on one line
// without a cut (as a tooltip shows it). Each iteration lays out a name not laid out before.
//   (a) one letter and 512 Ki combining accents (1 MiB)
//   (b) 1 MiB of right-to-left embeddings, Hebrew and Latin letters, alternating
//   (c) 4 MiB of Latin letters
//   (d) "a" and 1 MiB of U+F6D1 (a mark in DejaVu Serif, found through fontconfig)
//   (e) "ก" and 1 MiB of Thai vowel signs U+0E31 (marks of combining class 0 in DM Sans)
// The wrapping benchmark lays the same names out as a wrapping text in a 300 px box, as a long
// description shows it.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <cstdlib>
#include <string>

#include "gui/backends/fonts/embedded_fonts.h"
#include "gui/backends/ft_text_system.h"
#include "gui/element.h"
#include "gui/layout.h"

namespace {

using namespace tindrale::gui;

// `first`, then `piece` until the text holds `bytes`.
std::string repeat(std::string first, std::string_view piece, std::size_t bytes) {
    first.reserve(bytes + piece.size());
    while (first.size() < bytes) first += piece;
    return first;
}

const std::string& name(int kind) {
    static const std::string marks = repeat("a", "\u0301", 1 << 20);
    static const std::string bidi = repeat("", "\u202B\u05D0a", 1 << 20);
    static const std::string latin = repeat("", "abcdefghijklmnopqrstuvwxyz", 4 << 20);
    static const std::string private_marks = repeat("a", "\uF6D1", 1 << 20);
    static const std::string thai = repeat("\u0E01", "\u0E31", 1 << 20);
    switch (kind) {
    case 0: return marks;
    case 1: return bidi;
    case 2: return latin;
    case 3: return private_marks;
    default: return thai;
    }
}

backends::FtTextSystem& text_system() {
    static backends::FtTextSystem* system = [] {
        auto* s = new backends::FtTextSystem();
        for (const auto& font : backends::embedded_font_data()) {
            if (!s->register_font(font)) std::abort();
        }
        return s;
    }();
    return *system;
}

// Lays out the tree that `tree_of` builds around the chosen name, with a new start each round so
// that no layout comes from the text system's cache; building the name and the tree is not timed.
template <typename TreeOf>
void time_layout(benchmark::State& state, TreeOf tree_of) {
    const std::string& base = name(static_cast<int>(state.range(0)));
    backends::FtTextSystem& ts = text_system();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string shown = fmt::format("{} ", round++);
        shown += base;
        Element root = tree_of(shown);
        state.ResumeTiming();
        layout_tree(root, {1120, 720}, ts, LayoutOptions{});
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(base.size()));
}

void BM_LongNameLayout(benchmark::State& state) {
    time_layout(state, [](const std::string& shown) -> Element {
        return div().flex_col().text_size(px(14)).child(
            div().flex_row().w(px(220)).child(div().min_w(px(0)).truncate().child(text(shown)))).child(
            div().flex_row().items_start().child(div().whitespace_nowrap().child(text(shown))));
    });
}
BENCHMARK(BM_LongNameLayout)->ArgName("name")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_LongWrappingTextLayout(benchmark::State& state) {
    time_layout(state, [](const std::string& shown) -> Element {
        return div().flex_col().text_size(px(14)).child(div().w(px(300)).child(text(shown)));
    });
}
BENCHMARK(BM_LongWrappingTextLayout)->ArgName("name")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
