// Layout tables: trees with the rectangles CSS flexbox gives them (worked out by hand from the
// CSS rules; the random trees checked against Chromium live in chromium_layout_test.cpp).

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ostream>

#include "expect_rects.h"
#include "fakes/fake_gui_backend.h"
#include "gui/element.h"
#include "gui/layout.h"

namespace tindrale::gui {
namespace {

using test::ExpectedRect;

struct LayoutCase {
    std::string name;
    std::function<Element()> build;
    Size viewport;
    std::vector<ExpectedRect> expected;
};

// Test listings show the case's name rather than a byte dump of the record.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

Element box(const std::string& id, float w, float h) { return div().id(id).w(px(w)).h(px(h)); }

// Text in the fake font: 10 px characters are 5 px wide, 13 px lines (round(12.5)).
Element label(const std::string& id, const std::string& s, float size = 10) {
    return div().id(id).text_size(px(size)).child(text(s));
}

std::vector<LayoutCase> cases() {
    std::vector<LayoutCase> v;

    // A switch: 44 x 24 track with a 1 px border; its knob and mark are placed absolutely inside
    // the border.
    v.push_back({"switch knob insets",
                 [] {
                     return div().id("root").flex_row().items_start().child(
                         div().id("track").relative().w(px(44)).h(px(24)).rounded(9999).border(1, 0x3E434E)
                             .child(div().id("mark").absolute().right(px(6)).top(px(5.5f)).size(px(11)))
                             .child(div().id("knob").absolute().top(px(2)).left(px(2)).size(px(18)))
                             .child(div().id("knob-on").absolute().top(px(2)).left(px(22)).size(px(18))));
                 },
                 {200, 100},
                 {{"track", {0, 0, 44, 24}},
                  {"mark", {26, 6.5f, 11, 11}},
                  {"knob", {3, 3, 18, 18}},
                  {"knob-on", {23, 3, 18, 18}}}});

    v.push_back({"wrap with gaps between items and lines",
                 [] {
                     return div().id("root").flex_row().items_start().child(
                         div().id("row").flex_row().flex_wrap().gap(px(10)).w(px(100))
                             .child(box("a", 30, 20)).child(box("b", 30, 20)).child(box("c", 30, 20))
                             .child(box("d", 30, 20)).child(box("e", 30, 25)));
                 },
                 {300, 300},
                 {{"row", {0, 0, 100, 85}},
                  {"a", {0, 0, 30, 20}},
                  {"b", {40, 0, 30, 20}},
                  {"c", {0, 30, 30, 20}},
                  {"d", {40, 30, 30, 20}},
                  {"e", {0, 60, 30, 25}}}});

    v.push_back({"space-between row that wraps",
                 [] {
                     return div().id("root").w(px(100)).child(
                         div().id("row").flex_row().flex_wrap().justify_between().items_start()
                             .child(box("a", 40, 10)).child(box("b", 40, 10)).child(box("c", 40, 10)));
                 },
                 {300, 300},
                 {{"a", {0, 0, 40, 10}}, {"b", {60, 0, 40, 10}}, {"c", {0, 10, 40, 10}}}});

    v.push_back({"stretch is the default alignment",
                 [] {
                     return div().id("root").w(px(200))
                         .child(div().id("col-child").h(px(10)))
                         .child(div().id("row").flex_row().h(px(50)).child(div().id("row-child").w(px(20))));
                 },
                 {300, 300},
                 {{"col-child", {0, 0, 200, 10}}, {"row", {0, 10, 200, 50}}, {"row-child", {0, 10, 20, 50}}}});

    // A nowrap label of 30 characters is 150 px: its flex item cannot shrink below that unless
    // min-width is 0.
    v.push_back({"min-width 0 against the automatic minimum",
                 [] {
                     const std::string long_text(30, 'x');
                     return div().id("root").w(px(100))
                         .child(div().id("r1").flex_row().child(
                             div().id("auto").flex_1().whitespace_nowrap().text_size(px(10)).child(text(long_text))))
                         .child(div().id("r2").flex_row().child(
                             div().id("zero").flex_1().min_w(px(0)).whitespace_nowrap().text_size(px(10))
                                 .child(text(long_text))))
                         .child(div().id("r3").flex_row().child(
                             div().id("clip").flex_1().overflow_hidden().whitespace_nowrap().text_size(px(10))
                                 .child(text(long_text))));
                 },
                 {300, 300},
                 {{"auto", {0, 0, 150, 13}}, {"zero", {0, 13, 100, 13}}, {"clip", {0, 26, 100, 13}}}});

    v.push_back({"percentage sizes and insets",
                 [] {
                     return div().id("root").flex_row().items_start().child(
                         div().id("cb").relative().w(px(200)).h(px(100)).border(2, 0x000000).p(px(5))
                             .child(div().id("abs").absolute().left(pct(25)).top(pct(10)).w(pct(50)).h(pct(50)))
                             .child(div().id("abs-br").absolute().right(pct(10)).bottom(px(0)).w(px(10)).h(px(10)))
                             .child(div().id("flow").w(pct(50)).h(pct(50))));
                 },
                 {300, 300},
                 // The padding box is 196 x 96 from (2, 2); the content box 186 x 86 from (7, 7).
                 {{"abs", {2 + 49, 2 + 9.6f, 98, 48}},
                  {"abs-br", {2 + 196 - 19.6f - 10, 2 + 96 - 10, 10, 10}},
                  {"flow", {7, 7, 93, 43}}}});

    v.push_back({"negative margins",
                 [] {
                     return div().id("root").w(px(300)).child(
                         div().id("row").flex_row().items_start()
                             .child(box("a", 50, 10))
                             .child(div().id("b").w(px(50)).h(px(10)).ml(px(-10)).mt(px(-4)))
                             .child(box("c", 50, 10)));
                 },
                 {300, 300},
                 {{"a", {0, 0, 50, 10}}, {"b", {40, -4, 50, 10}}, {"c", {90, 0, 50, 10}}, {"row", {0, 0, 300, 10}}}});

    // Baselines in the fake font: 10 px text in a 13 px line sits 9 px down (ascent 8, a 1.5 px
    // leading above it rounded down), 20 px text in a 25 px line 18 px down.
    v.push_back({"baseline row",
                 [] {
                     return div().id("root").w(px(300)).child(
                         div().id("row").flex_row().items_baseline()
                             .child(label("small", "ab", 10))
                             .child(label("large", "ab", 20))
                             .child(box("nobase", 10, 10)));
                 },
                 {300, 300},
                 // The box without text takes its bottom edge as baseline.
                 {{"small", {0, 9, 10, 13}}, {"large", {10, 0, 20, 25}}, {"nobase", {30, 8, 10, 10}},
                  {"row", {0, 0, 300, 25}}}});

    v.push_back({"grow, shrink and basis",
                 [] {
                     return div().id("root").w(px(300))
                         .child(div().id("g").flex_row()
                                    .child(div().id("g1").flex_1().h(px(5)))
                                    .child(div().id("g2").grow(2).basis(px(0)).h(px(5)))
                                    .child(box("g3", 60, 5)))
                         .child(div().id("s").flex_row().w(px(100))
                                    .child(div().id("s1").w(px(100)).h(px(5)))
                                    .child(div().id("s2").w(px(50)).h(px(5)).shrink(3))
                                    .child(div().id("s3").w(px(50)).h(px(5)).shrink_0()));
                 },
                 {300, 300},
                 // Growing: 240 px shared 1:2. Shrinking 100 px by weights 100 and 150 would take
                 // s2 below 0, so it freezes at 0 and s1 gives the rest.
                 {{"g1", {0, 0, 80, 5}}, {"g2", {80, 0, 160, 5}}, {"g3", {240, 0, 60, 5}},
                  {"s1", {0, 5, 50, 5}}, {"s2", {50, 5, 0, 5}}, {"s3", {50, 5, 50, 5}}}});

    v.push_back({"justify and align",
                 [] {
                     return div().id("root").w(px(100))
                         .child(div().id("c").flex_row().h(px(20)).justify_center().items_center().child(box("c1", 20, 10)))
                         .child(div().id("e").flex_row().h(px(20)).justify_end().items_end().child(box("e1", 20, 10)))
                         .child(div().id("a").flex_row().justify_around().child(box("a1", 20, 5)).child(box("a2", 20, 5)));
                 },
                 {300, 300},
                 {{"c1", {40, 5, 20, 10}}, {"e1", {80, 30, 20, 10}}, {"a1", {15, 40, 20, 5}}, {"a2", {65, 40, 20, 5}}}});

    v.push_back({"text wraps to the width and sizes its container",
                 [] {
                     return div().id("root").w(px(300)).child(
                         div().id("col").w(px(52)).p(px(1)).text_size(px(10))
                             .child(div().id("t").child(text("aaaa bbbb cccc"))));
                 },
                 {300, 300},
                 // 50 px holds "aaaa bbbb" (45 px); the third word wraps.
                 {{"t", {1, 1, 50, 26}}, {"col", {0, 0, 52, 28}}}});

    // The slider track area of the window: track and thumb centred on the same line. Its zero
    // percentage basis has no base in a column of automatic height and falls back to the content
    // (10 px), so the minimum height holds it at 28.
    v.push_back({"slider track area",
                 [] {
                     const float f = 0.25f;
                     return div().id("root").w(px(216)).child(
                         div().id("area").relative().flex_row().items_center().grow(1).shrink(1).basis(pct(0)).h(px(28)).min_h(px(28))
                             .child(div().id("overlay").absolute().inset(px(0)).child(canvas({}, {}).size_full()))
                             .child(div().id("track").w(pct(100)).h(px(6)).mb(px(4)).rounded(9999).border(1, 0x3E434E)
                                        .overflow_hidden().child(div().id("fill").w(pct(f * 100)).h(pct(100))))
                             .child(div().id("rail").absolute().top(px(0)).bottom(px(4)).left(px(8)).right(px(8))
                                        .flex_row().items_center()
                                        .child(div().id("thumb").absolute().left(pct(f * 100)).ml(px(-8)).size(px(16)))));
                 },
                 {300, 300},
                 {{"area", {0, 0, 216, 28}},
                  {"overlay", {0, 0, 216, 28}},
                  {"track", {0, 9, 216, 6}},
                  {"fill", {1, 10, 53.5f, 4}},
                  {"rail", {8, 0, 200, 24}},
                  {"thumb", {50, 4, 16, 16}}}});

    v.push_back({"column with min-height lets items grow into it",
                 [] {
                     return div().id("root").w(px(100)).child(
                         div().id("col").min_h(px(100)).child(box("fixed", 10, 30)).child(div().id("grow").flex_1()));
                 },
                 {300, 300},
                 {{"col", {0, 0, 100, 100}}, {"fixed", {0, 0, 10, 30}}, {"grow", {0, 30, 100, 70}}}});

    v.push_back({"relative offsets",
                 [] {
                     return div().id("root").w(px(100)).child(
                         div().id("row").flex_row().child(div().id("r").relative().left(px(5)).top(px(-3)).size(px(10))));
                 },
                 {300, 300},
                 {{"r", {5, -3, 10, 10}}}});

    return v;
}

// Gaps and text sizes have no base for a percentage, so they take absolute lengths only.
template <class Arg>
concept GapAccepts = requires(Element e, Arg a) { e.gap(a); };
template <class Arg>
concept TextSizeAccepts = requires(Element e, Arg a) { e.text_size(a); };
static_assert(GapAccepts<Px> && TextSizeAccepts<Px>);
static_assert(!GapAccepts<Length> && !TextSizeAccepts<Length>, "a percentage must not reach gap or text_size");

class LayoutTable : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTable, GivesTheExpectedRectangles) {
    const LayoutCase& c = GetParam();
    fake::FakeTextSystem ts;
    Element root = c.build();
    layout_tree(root, c.viewport, ts, LayoutOptions{});
    test::expect_rects(root, c.expected, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Trees, LayoutTable, testing::ValuesIn(cases()), [](const auto& info) {
    std::string n = info.param.name;
    for (auto& ch : n) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return n;
});

// Items of a scroll container keep their size (empty boxes would otherwise shrink to fit, as in
// CSS, since their content asks for no room).
TEST(Layout, ScrollContainerReportsViewportAndLargestOffsetAndClamps) {
    fake::FakeTextSystem ts;
    ScrollHandle handle;
    auto build = [&](float second) {
        return div().id("root").w(px(100)).h(px(300)).child(
            div().id("scroll").h(px(100)).p(px(5)).track_scroll(handle)
                .child(box("a", 10, 80).shrink_0()).child(box("b", 10, second).shrink_0()));
    };
    Element root = build(80);
    layout_tree(root, {100, 300}, ts, LayoutOptions{});
    EXPECT_EQ(handle.bounds(), (Rect{0, 0, 100, 100}));
    EXPECT_FLOAT_EQ(handle.max_offset().height, 70);  // 5 + 80 + 80 + 5 - 100

    EXPECT_TRUE(handle.scroll_by(50));
    EXPECT_FLOAT_EQ(handle.offset().y, -50);
    root = build(80);
    layout_tree(root, {100, 300}, ts, LayoutOptions{});
    EXPECT_FLOAT_EQ(find_element(root, "a")->bounds().y, 5 - 50);
    EXPECT_TRUE(handle.scroll_by(500));
    EXPECT_FLOAT_EQ(handle.offset().y, -70);
    EXPECT_FALSE(handle.scroll_by(10));

    // Content that shrinks pulls the offset back.
    root = build(20);
    layout_tree(root, {100, 300}, ts, LayoutOptions{});
    EXPECT_FLOAT_EQ(handle.max_offset().height, 10);
    EXPECT_FLOAT_EQ(handle.offset().y, -10);
    EXPECT_TRUE(handle.scroll_by(-100));
    EXPECT_FLOAT_EQ(handle.offset().y, 0);
}

// A truncated run keeps the longest start that fits with "…" (fake font: 10 px characters are
// 5 px wide, "…" included), drops the spaces before the cut, and lets its flex item shrink to
// "…" alone; a run that fits stays whole.
TEST(Layout, TruncatedTextEndsInAnEllipsisWithinItsBox) {
    fake::FakeTextSystem ts;
    struct Case {
        float width;
        std::string text;
        std::string shown;
    };
    const std::vector<Case> table{
        {45, "Default (2) (2)", "Default\u2026"},  // cut after the space: the space goes
        {35, "Default (2) (2)", "Defaul\u2026"},
        {75, "Default (2) (2)", "Default (2) (2)"},  // fits exactly
        {8, "Default", "\u2026"},                      // nothing but the mark fits
        {30, "\u00dcn\u00efc\u00f8d\u00e9", "\u00dcn\u00efc\u00f8\u2026"},  // cut between characters, not bytes
        {60, "Race\nLap\r\nOne", "Race Lap One"},                   // line breaks show as spaces, on one line
        {45, "Race\nLap\nOne\nTwo", "Race Lap\u2026"},
        {45, "Race\n\n\n\n\n\n", "Race\u2026"},                         // breaks at the end: spaces, dropped at the cut
    };
    for (const Case& c : table) {
        Element root = div().id("root").flex_row().w(px(c.width)).text_size(px(10)).child(
            div().id("name").truncate().child(text(c.text)));
        layout_tree(root, {300, 100}, ts, LayoutOptions{});
        const Element* name = find_element(root, "name");
        const auto& run = name->node().children[0].node();
        const auto* shown = dynamic_cast<const fake::FakeTextLayout*>(run.layout.final_text.get());
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(shown->lines.size(), 1u) << c.text;
        EXPECT_EQ(shown->lines[0], c.shown) << c.width;
        EXPECT_LE(shown->size().width, name->bounds().width) << c.width;
        EXPECT_FLOAT_EQ(name->bounds().width, std::min(c.width, 5.0f * 15)) << c.width;
    }
}

// A one-line text of a million line breaks stays one line, shaped only as far as it can show.
TEST(Layout, OneLineTextOfManyLineBreaksStaysOneLine) {
    std::string breaks = "Lap";
    for (int i = 0; i < (1 << 20); ++i) breaks += "\nx";
    for (const bool ellipsis : {true, false}) {
        fake::FakeTextSystem ts;
        Element name = div().id("name").w(px(45)).overflow_hidden().child(text(breaks));
        if (ellipsis) {
            name.truncate();
        } else {
            name.whitespace_nowrap();
        }
        Element root = div().id("root").flex_row().text_size(px(10)).child(std::move(name));
        layout_tree(root, {300, 100}, ts, LayoutOptions{});
        const Element* shown_name = find_element(root, "name");
        const auto* shown = dynamic_cast<const fake::FakeTextLayout*>(
            shown_name->node().children[0].node().layout.final_text.get());
        ASSERT_NE(shown, nullptr) << ellipsis;
        ASSERT_EQ(shown->lines.size(), 1u) << ellipsis;
        EXPECT_TRUE(shown->lines[0].starts_with("Lap x x")) << ellipsis;
        if (ellipsis) {
            EXPECT_TRUE(shown->lines[0].ends_with("\u2026"));
        }
        EXPECT_EQ(shown_name->bounds().height, 13.0f) << ellipsis;  // one line of the fake font at 10 px
        EXPECT_LT(ts.longest_text, 1u << 16) << ellipsis;
    }
}

// A one-line text far wider than the window is shaped only as far as it can show: cut with "…",
// it shows what the whole text would; without "…" its start runs past the window's edge.
TEST(Layout, OneLineTextIsShapedOnlyAsFarAsItCanShow) {
    const std::string huge = "Default " + std::string(1 << 20, 'x');
    struct Case {
        std::string name;
        bool ellipsis;
        float box;
        std::string shown_start;  // of the line shown; with "…" the whole line
    };
    const std::vector<Case> table{
        {"cut after the space", true, 45, "Default\u2026"},
        {"cut within the long word", true, 100, "Default xxxxxxxxxxx\u2026"},
        {"without \u2026", false, 45, "Default xxxx"},
    };
    for (const Case& c : table) {
        fake::FakeTextSystem ts;
        Element name = div().id("name").w(px(c.box)).overflow_hidden().child(text(huge));
        if (c.ellipsis) {
            name.truncate();
        } else {
            name.whitespace_nowrap();
        }
        Element root = div().id("root").flex_row().text_size(px(10)).child(std::move(name));
        layout_tree(root, {300, 100}, ts, LayoutOptions{});
        const auto& run = find_element(root, "name")->node().children[0].node();
        const auto* shown = dynamic_cast<const fake::FakeTextLayout*>(run.layout.final_text.get());
        ASSERT_NE(shown, nullptr) << c.name;
        ASSERT_EQ(shown->lines.size(), 1u) << c.name;
        if (c.ellipsis) {
            EXPECT_EQ(shown->lines[0], c.shown_start) << c.name;
        } else {
            EXPECT_TRUE(shown->lines[0].starts_with(c.shown_start)) << c.name;
            EXPECT_GT(shown->size().width, 300) << c.name;  // past the window's edge
        }
        EXPECT_LT(ts.longest_text, 4096u) << c.name;
    }
}

TEST(Layout, InheritedTextSettingsReachTextRuns) {
    fake::FakeTextSystem ts;
    Element root = div().id("root").font_family("JetBrains Mono").text_size(px(20)).font_weight(500).child(
        div().id("inner").text_size(px(13)).whitespace_nowrap().child(text("12 345")));
    layout_tree(root, {500, 500}, ts, LayoutOptions{});
    const auto& run = find_element(root, "inner")->node().children[0].node();
    EXPECT_EQ(run.layout.text.font.family, "JetBrains Mono");
    EXPECT_EQ(run.layout.text.font.weight, 500);
    EXPECT_FLOAT_EQ(run.layout.text.font.size, 13);
    EXPECT_FALSE(run.layout.text.wrap);
    EXPECT_FLOAT_EQ(find_element(root, "inner")->bounds().width, 500);
    EXPECT_FLOAT_EQ(run.layout.size.width, 500);
}

TEST(Color, HexColoursKeepTheirSrgbBytes) {
    for (std::uint32_t v = 0; v < 256; ++v) {
        const Rgba c = Color(static_cast<std::uint32_t>((v << 16) | ((255 - v) << 8) | (v ^ 0x5A))).value;
        EXPECT_EQ(std::lround(c.r * 255), static_cast<long>(v));
        EXPECT_EQ(std::lround(c.g * 255), static_cast<long>(255 - v));
        EXPECT_EQ(std::lround(c.b * 255), static_cast<long>(v ^ 0x5A));
        EXPECT_EQ(c.a, 1.0f);
    }
    EXPECT_FLOAT_EQ(rgba(0xF0F2F5, 18.0f / 255).a, 18.0f / 255);
}

}  // namespace
}  // namespace tindrale::gui
