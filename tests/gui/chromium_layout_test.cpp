// Independent check of the flexbox against a real browser: seeded random trees within the style
// subset, shaped like the window's (nested rows and columns, gaps, wrap, grow/shrink/basis,
// percentages, absolute children, DM Sans and JetBrains Mono text), are laid out by the framework
// with the real text system and, as an HTML page with the same font files, by headless Chromium.
// The boxes must agree within half a pixel on at least 99% of the nodes.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "browser_page.h"
#include "gui/backends/fonts/embedded_fonts.h"
#include "gui/backends/ft_text_system.h"
#include "gui/element.h"
#include "gui/layout.h"
#include "test_support/temp_dir.h"

namespace tindrale::gui {
namespace {

// Text style for a generated node. The same four values go into the framework's text style in
// build and into the CSS font properties in html. line_height is an absolute pixel value on both
// sides.
struct Font {
    std::string family;
    std::uint16_t weight = 400;
    float size = 13;
    float line_height = 16;
};

// One generated box, and the single description from which both the framework element (build) and
// the browser's div (html) are made, so both layouts get the same input. key becomes the element
// id and the div's data-k, and boxes are paired by it. The four-entry arrays run top, right,
// bottom, left, in CSS shorthand order. Text nodes carry words and no children.
struct GenNode {
    bool is_text = false;
    std::string key;
    std::string text;
    // Container.
    FlexDirection direction = FlexDirection::Row;
    bool wrap = false;
    AlignItems align = AlignItems::Stretch;
    Justify justify = Justify::Start;
    float row_gap = 0, column_gap = 0;
    // Item.
    float grow = 0, shrink = 1;
    Length basis;
    Length width, height, min_w, min_h;
    Length pad[4] = {px(0), px(0), px(0), px(0)};  // top right bottom left
    float margin[4] = {0, 0, 0, 0};
    float border[4] = {0, 0, 0, 0};
    Position position = Position::Static;
    // Indexed like pad, since html writes them as top, right, bottom, left. The generator fills
    // only the sides of an absolute node's chosen form, and only left and top of a relative one.
    Length inset[4];
    bool overflow_hidden = false;
    // When empty, neither side sets a font and the node inherits one. tree() always gives the root
    // a font.
    std::optional<Font> font;
    // When empty, the inherited wrapping is kept. true becomes white-space:nowrap and turns text
    // wrap off, and false does the reverse. The generator only ever sets true.
    std::optional<bool> nowrap;
    std::vector<GenNode> children;
};

// Words as the window writes them: labels, numbers with units, hyphenated and dashed phrases.
const char* const kWords[] = {"Radial", "deadzone", "Lightbar", "Xbox", "360", "0.35", "85%", "Left", "stick",
                              "anti-deadzone", "L2/R2", "Bluetooth", "auto-disconnect", "USB", "—", "·", "Off",
                              "Mic", "LED", "Haptics", "intensity", "Quick", "presets", "Player-1", "Gyro",
                              "aim", "Turbo", "rate", "Profile", "Default", "sensitivity", "1:1", "x"};

// Draws a tree from a seed with mt19937, so one seed names one tree for a given standard library.
// count_ numbers the keys and also bounds the tree's size.
class Generator {
public:
    explicit Generator(std::uint32_t seed) : rng_(seed) {}

    // count_ is reset so each tree's keys start at n0. The root's width is always in pixels
    // because the test reads it back as the available width. A fixed height, when drawn, lets the
    // root's children resolve percentage heights.
    GenNode tree() {
        count_ = 0;
        GenNode root;
        root.key = key();
        root.direction = chance(0.5) ? FlexDirection::Row : FlexDirection::Column;
        container_style(root, true);
        // Three times in ten the width gets a half pixel, e.g. 300.5, which exercises fractional
        // positions.
        root.width = px(static_cast<float>(range(120, 520)) + (chance(0.3) ? 0.5f : 0.0f));
        const bool fixed_h = chance(0.3);
        if (fixed_h) root.height = px(static_cast<float>(range(60, 400)));
        // Relative, so that in the page, absolute descendants with no other positioned ancestor
        // are placed against the root and not against the page.
        root.position = Position::Relative;
        root.font = font();
        const int n = range(1, 5);
        for (int i = 0; i < n; ++i) root.children.push_back(node(1, root, fixed_h));
        return root;
    }

private:
    std::string key() { return fmt::format("n{}", count_++); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
    // Inclusive at both ends, e.g. range(1, 5) yields 1 through 5.
    int range(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng_); }
    template <class T>
    T pick(std::initializer_list<T> values) {
        auto it = values.begin();
        std::advance(it, range(0, static_cast<int>(values.size()) - 1));
        return *it;
    }

    Font font() {
        Font f;
        f.family = chance(0.7) ? "DM Sans" : "JetBrains Mono";
        f.weight = pick<std::uint16_t>({400, 400, 500, 600, 700});
        f.size = pick({12.0f, 12.5f, 13.0f, 14.0f, 15.0f, 16.0f, 18.0f, 20.0f});
        // Most of the time the line height is 1.25 times the size, rounded to whole pixels. For
        // example 13 → 16.25 → 16, and 18 → 22.5 → 23, since std::round rounds halves away from
        // zero.
        f.line_height = chance(0.8) ? std::round(f.size * 1.25f) : pick({16.0f, 20.0f, 24.0f});
        return f;
    }

    // Sets the flex-container fields. fixed_height only changes how often a column wraps.
    void container_style(GenNode& n, bool fixed_height) {
        // The window's wrapping containers are rows; columns wrap now and then, mostly where their
        // height is fixed, as a wrapping column needs one to wrap.
        n.wrap = chance(n.direction == FlexDirection::Row ? 0.3 : (fixed_height ? 0.15 : 0.03));
        n.align = pick({AlignItems::Stretch, AlignItems::Stretch, AlignItems::Start, AlignItems::Center,
                        AlignItems::End, AlignItems::Baseline});
        n.justify = pick({Justify::Start, Justify::Start, Justify::Center, Justify::End, Justify::SpaceBetween,
                          Justify::SpaceAround});
        if (chance(0.3)) n.row_gap = pick({4.0f, 7.5f, 8.0f, 12.0f});
        if (chance(0.3)) n.column_gap = pick({4.0f, 7.5f, 8.0f, 12.0f});
    }

    // Padding for one side: a percentage with chance 0.06, otherwise pixels a quarter of the time,
    // otherwise zero.
    Length padding() {
        if (chance(0.06)) return pct(pick({5.0f, 10.0f, 20.0f}));
        if (chance(0.25)) return px(pick({1.0f, 4.0f, 7.5f, 12.0f}));
        return px(0);
    }

    // Makes one node at the given depth under parent. A node becomes a leaf at depth 4, once more
    // than 28 keys have been issued, or with chance 0.45. Half the leaves are text and the rest
    // are empty containers. A non-leaf gets one to four children, each made by this method at
    // depth + 1. parent_h_definite tells whether the parent's height is fixed in pixels.
    GenNode node(int depth, const GenNode& parent, bool parent_h_definite) {
        GenNode n;
        n.key = key();
        const bool parent_row = parent.direction == FlexDirection::Row;
        const double r = std::uniform_real_distribution<double>(0, 1)(rng_);
        // The count cap only stops new subtrees. Loops already running in ancestors still add
        // their remaining siblings, as leaves, so a tree can go past 29 nodes.
        const bool leaf = depth >= 4 || count_ > 28 || r < 0.45;
        if (leaf && chance(0.5)) {
            n.is_text = true;
            const int words = range(1, 6);
            for (int i = 0; i < words; ++i) {
                if (i) n.text += ' ';
                n.text += kWords[range(0, static_cast<int>(std::size(kWords)) - 1)];
            }
            if (chance(0.2)) n.nowrap = true;
            if (chance(0.4)) n.font = font();
        } else {
            n.direction = chance(0.5) ? FlexDirection::Row : FlexDirection::Column;
        }

        // Sizes.
        if (!n.is_text || chance(0.2)) {
            if (chance(leaf ? 0.7 : 0.3)) n.width = px(pick({10.0f, 24.0f, 33.5f, 48.0f, 75.0f, 120.0f}));
            else if (chance(0.12)) n.width = pct(pick({25.0f, 50.0f, 100.0f}));
            if (chance(leaf ? 0.7 : 0.3)) n.height = px(pick({8.0f, 15.0f, 22.5f, 28.0f, 40.0f, 64.0f}));
            else if ((parent_h_definite || parent_row) && chance(0.15)) n.height = pct(pick({25.0f, 50.0f, 100.0f}));
        }
        // An explicit 0px min-width, which in CSS replaces a flex item's automatic content-based
        // minimum, so the item may shrink below its content.
        if (chance(0.1)) n.min_w = px(0);
        else if (chance(0.05)) n.min_w = px(pick({20.0f, 60.0f}));
        if (chance(0.05)) n.min_h = px(pick({20.0f, 50.0f}));
        if (chance(0.15)) {
            // flex 1: grow and shrink from a zero percentage basis, in rows and columns alike.
            n.grow = 1, n.shrink = 1, n.basis = pct(0);
        } else {
            if (chance(0.2)) n.grow = pick({1.0f, 2.0f, 0.5f});
            if (chance(0.15)) n.shrink = pick({0.0f, 2.0f, 3.0f});
            // When set, the basis is a percentage with chance 0.4 and pixels otherwise.
            if (chance(0.12)) n.basis = chance(0.4) ? pct(pick({0.0f, 50.0f})) : Length(px(pick({0.0f, 30.0f, 55.5f})));
        }
        for (float& m : n.margin) {
            // Each side is drawn on its own. Negative values pull a box toward or over its
            // neighbours.
            if (chance(0.12)) m = pick({-8.0f, -3.5f, 2.0f, 6.0f, 10.0f});
        }
        for (Length& p : n.pad) p = padding();
        if (!n.is_text) {
            if (chance(0.2)) {
                const float b = pick({1.0f, 2.0f, 3.0f});
                // One width is used for the whole node, and each side gets it with chance 0.8. So
                // a box may have, e.g., 2 px on top, right and left and none at the bottom.
                for (float& e : n.border) e = chance(0.8) ? b : 0.0f;
            }
            if (chance(0.12)) n.overflow_hidden = true;
            if (chance(0.1)) n.font = font();
            if (chance(0.08)) n.nowrap = true;
        } else if (chance(0.1)) {
            n.overflow_hidden = true;
        }

        // Positioning.
        if (chance(0.12)) {
            n.position = Position::Absolute;
            // Form 0 leaves every inset unset. Form 1 sets top and left, 2 sets right and bottom,
            // 3 sets left, right and top, 4 sets top, bottom and left, and 5 sets all four.
            const int form = range(0, 5);
            // An inset is a percentage three times in ten and pixels otherwise.
            auto len = [&] { return chance(0.3) ? pct(pick({0.0f, 10.0f, 25.0f})) : Length(px(pick({0.0f, 2.0f, 5.5f, 12.0f}))); };
            if (form == 1) n.inset[0] = len(), n.inset[3] = len();
            if (form == 2) n.inset[1] = len(), n.inset[2] = len();
            if (form == 3) n.inset[3] = len(), n.inset[1] = len(), n.inset[0] = len();
            if (form == 4) n.inset[0] = len(), n.inset[2] = len(), n.inset[3] = len();
            if (form == 5) n.inset[0] = len(), n.inset[1] = len(), n.inset[2] = len(), n.inset[3] = len();
        } else if (chance(0.1)) {
            n.position = Position::Relative;
            // A relative node is shifted by left and top only, each drawn with chance 0.7.
            if (chance(0.7)) n.inset[3] = px(pick({-4.0f, 3.0f, 7.5f}));
            if (chance(0.7)) n.inset[0] = px(pick({-6.0f, 2.0f, 9.0f}));
        } else if (chance(0.05)) {
            // Relative with no offsets: the box stays in place but, in CSS, becomes the containing
            // block for its absolute descendants.
            n.position = Position::Relative;
        }

        if (!n.is_text && !leaf) {
            // Percent heights of children resolve against a fixed own height only.
            const bool definite = n.height.kind == Length::Kind::Px;
            container_style(n, definite);
            const int count = range(1, 4);
            for (int i = 0; i < count; ++i) n.children.push_back(node(depth + 1, n, definite));
        } else if (!n.is_text) {
            // A non-text leaf still gets container styles, which then apply to its empty content.
            container_style(n, false);
        }
        return n;
    }

    std::mt19937 rng_;
    int count_ = 0;
};

// Turns a generated node into a framework element, recursively. The element id is the node key,
// which collect later reads back. Text nodes are forced to a start-justified, stretching column
// whatever the stored container fields say, matching the display:block div that html writes for
// them.
Element build(const GenNode& g) {
    Element e = div();
    e.id(g.key);
    if (g.is_text) {
        // A text block: the run inside a block of its own, as the browser's text div.
        e.child(text(g.text));
    }
    Style& s = e.node().style;
    s.direction = g.is_text ? FlexDirection::Column : g.direction;
    s.wrap = g.wrap;
    s.align_items = g.is_text ? AlignItems::Stretch : g.align;
    s.justify = g.is_text ? Justify::Start : g.justify;
    s.row_gap = g.row_gap;
    s.column_gap = g.column_gap;
    s.grow = g.grow;
    s.shrink = g.shrink;
    s.basis = g.basis;
    s.width = g.width;
    s.height = g.height;
    s.min_width = g.min_w;
    s.min_height = g.min_h;
    s.padding = {g.pad[0], g.pad[1], g.pad[2], g.pad[3]};
    // Margins are stored as plain numbers and become pixel lengths here, just as html writes them
    // with px.
    s.margin = {px(g.margin[0]), px(g.margin[1]), px(g.margin[2]), px(g.margin[3])};
    s.border = {g.border[0], g.border[1], g.border[2], g.border[3]};
    s.position = g.position;
    s.inset = {g.inset[0], g.inset[1], g.inset[2], g.inset[3]};
    // Only hidden is written; otherwise the style keeps its default overflow.
    if (g.overflow_hidden) s.overflow = Overflow::Hidden;
    if (g.font) {
        s.text.family = g.font->family;
        s.text.weight = g.font->weight;
        s.text.size = g.font->size;
        s.text.line_height = g.font->line_height;
    }
    // The style's flag is the opposite of nowrap, so nowrap true turns wrapping off.
    if (g.nowrap) s.text.wrap = !*g.nowrap;
    // Children are appended in generated order, the same order html emits them in.
    for (const auto& c : g.children) e.child(build(c));
    return e;
}

// Writes a length as CSS, e.g. px(7.5) → "7.5px" and pct(25) → "25%". The trailing return covers
// values outside the enum.
std::string css_length(Length l) {
    switch (l.kind) {
    case Length::Kind::Auto: return "auto";
    case Length::Kind::Px: return fmt::format("{}px", l.value);
    case Length::Kind::Percent: return fmt::format("{}%", l.value);
    }
    return "auto";
}

// Start and End map to flex-start and flex-end.
const char* css_align(AlignItems a) {
    switch (a) {
    case AlignItems::Stretch: return "stretch";
    case AlignItems::Start: return "flex-start";
    case AlignItems::Center: return "center";
    case AlignItems::End: return "flex-end";
    case AlignItems::Baseline: return "baseline";
    }
    return "stretch";
}

const char* css_justify(Justify j) {
    switch (j) {
    case Justify::Start: return "flex-start";
    case Justify::Center: return "center";
    case Justify::End: return "flex-end";
    case Justify::SpaceBetween: return "space-between";
    case Justify::SpaceAround: return "space-around";
    }
    return "flex-start";
}

// Appends the node as one div with an inline style, followed by its text and then its children in
// order, so the page's tree has the same shape as the element tree. Every div gets a solid border
// style because CSS draws border widths as zero under the default none style. Text nodes are
// blocks and all others are flex containers.
void html(const GenNode& g, std::string& out) {
    std::string style = "border-style:solid;border-color:#888;";
    if (g.is_text) {
        style += "display:block;";
    } else {
        style += fmt::format("display:flex;flex-direction:{};flex-wrap:{};align-items:{};justify-content:{};",
                             g.direction == FlexDirection::Row ? "row" : "column", g.wrap ? "wrap" : "nowrap",
                             css_align(g.align), css_justify(g.justify));
        // Both gaps are always written, 0px included.
        style += fmt::format("row-gap:{}px;column-gap:{}px;", g.row_gap, g.column_gap);
    }
    // The shorthand carries grow, shrink and basis, e.g. "flex:1 1 0%" for the flex-1 case.
    style += fmt::format("flex:{} {} {};", g.grow, g.shrink, css_length(g.basis));
    style += fmt::format("width:{};height:{};min-width:{};min-height:{};", css_length(g.width), css_length(g.height),
                         css_length(g.min_w), css_length(g.min_h));
    style += fmt::format("padding:{} {} {} {};margin:{}px {}px {}px {}px;border-width:{}px {}px {}px {}px;",
                         css_length(g.pad[0]), css_length(g.pad[1]), css_length(g.pad[2]), css_length(g.pad[3]),
                         g.margin[0], g.margin[1], g.margin[2], g.margin[3], g.border[0], g.border[1], g.border[2],
                         g.border[3]);
    // Static nodes get no position property, which leaves the CSS default.
    if (g.position != Position::Static) {
        style += fmt::format("position:{};top:{};right:{};bottom:{};left:{};",
                             g.position == Position::Absolute ? "absolute" : "relative", css_length(g.inset[0]),
                             css_length(g.inset[1]), css_length(g.inset[2]), css_length(g.inset[3]));
    }
    if (g.overflow_hidden) style += "overflow:hidden;";
    if (g.font) {
        style += fmt::format("font-family:'{}';font-weight:{};font-size:{}px;line-height:{}px;", g.font->family,
                             g.font->weight, g.font->size, g.font->line_height);
    }
    if (g.nowrap) style += *g.nowrap ? "white-space:nowrap;" : "white-space:normal;";
    // The key goes into data-k so the page's boxes can be named by the same keys as the element
    // ids. The text is inserted as is, and the word list holds no markup characters.
    out += fmt::format("<div data-k=\"{}\" style=\"{}\">", g.key, style);
    if (g.is_text) out += g.text;
    for (const auto& c : g.children) html(c, out);
    out += "</div>";
}

// Walks the whole laid-out tree and records each box under its element id. Nodes with an empty id
// are left out.
void collect(const Element& e, std::map<std::string, Rect>& out) {
    const auto& n = e.node();
    if (!n.id.empty()) out[n.id] = n.layout.bounds;
    for (const auto& c : n.children) collect(c, out);
}

// std::atoi returns 0 for text that is not a number, so a malformed variable reads as 0, not as
// the fallback.
int env_int(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v ? std::atoi(v) : fallback;
}

// TINDRALE_CHROMIUM_TREES and TINDRALE_CHROMIUM_SEED choose other trees for runs by hand;
// TINDRALE_SHOW_CASE prints every box of one tree, TINDRALE_PRINT_LIMIT caps the differing boxes
// printed, TINDRALE_DUMP_TREES prints the HTML of failing trees.
TEST(ChromiumLayout, RandomFlexTreesAgreeWithTheBrowser) {
    const auto chromium = test::find_chromium();
    // Without a browser the test is skipped, not failed.
    if (!chromium) GTEST_SKIP() << "chromium is not installed";

    const int kTrees = env_int("TINDRALE_CHROMIUM_TREES", 300);
    // Tree i uses seed base + i. So a failing case 17 can be rerun alone by setting the seed to
    // base + 17 and the tree count to 1; it then prints as case 0.
    const auto seed_base = static_cast<std::uint32_t>(env_int("TINDRALE_CHROMIUM_SEED", 0x7D1A00));
    std::vector<GenNode> trees;
    for (int i = 0; i < kTrees; ++i) trees.push_back(Generator(seed_base + static_cast<std::uint32_t>(i)).tree());

    // All pages are built first so the browser measures them in one call. browser[i] then maps
    // keys to boxes for page i.
    std::vector<std::string> pages;
    for (const auto& tree : trees) {
        pages.emplace_back();
        html(tree, pages.back());
    }
    test_support::TempDir dir;
    test::BrowserBoxes browser = test::browser_boxes(*chromium, dir, pages);
    ASSERT_FALSE(browser.empty()) << "no measurements from chromium";

    backends::FtTextSystem ts;
    ASSERT_EQ(backends::register_embedded_fonts(ts), 8);
    ResolvedText root_text;
    root_text.font = {"DM Sans", 400, 14, 18};
    int nodes = 0, agree = 0, trees_ok = 0, printed = 0;
    const int show = env_int("TINDRALE_SHOW_CASE", -1);
    const int print_limit = env_int("TINDRALE_PRINT_LIMIT", 40);
    for (int i = 0; i < kTrees; ++i) {
        const GenNode& tree = trees[static_cast<std::size_t>(i)];
        Element root = build(tree);
        LayoutOptions options;
        options.root_text = root_text;
        // Lays out at the root's own pixel width, the same width the page's root div has.
        layout_tree(root, {tree.width.value, 10000}, ts, options);
        std::map<std::string, Rect> ours;
        collect(root, ours);
        bool tree_ok = true;
        // Only keys found on our side are counted. A key missing from the browser results counts
        // as a disagreement.
        for (const auto& [k, r] : ours) {
            ++nodes;
            const auto it = browser[i].find(k);
            // Each of x, y, width and height must be within 0.5 px. So x 10.2 against 10.7 passes,
            // and 10.2 against 10.8 fails.
            const bool same = it != browser[i].end() && std::abs(r.x - it->second.x) <= 0.5f &&
                              std::abs(r.y - it->second.y) <= 0.5f && std::abs(r.width - it->second.width) <= 0.5f &&
                              std::abs(r.height - it->second.height) <= 0.5f;
            if (same) ++agree;
            tree_ok = tree_ok && same;
            // The shown case prints every box. Otherwise only differing boxes print, up to
            // print_limit of them over the whole run.
            if (i == show || (!same && printed < print_limit)) {
                if (!same) ++printed;
                // A box the browser lacks prints as an all-zero Rect.
                const Rect b = it != browser[i].end() ? it->second : Rect{};
                std::printf("case %d %s%s ours %.3f %.3f %.3f %.3f browser %.3f %.3f %.3f %.3f\n", i, k.c_str(),
                            same ? "" : " DIFFERS", r.x, r.y, r.width, r.height, b.x, b.y, b.width, b.height);
            }
        }
        if (tree_ok) ++trees_ok;
        if (!tree_ok && std::getenv("TINDRALE_DUMP_TREES")) {
            std::string h;
            html(tree, h);
            std::printf("case %d html: %s\n", i, h.c_str());
        }
    }
    // With no nodes the share is 0, so the expectation below fails.
    const double share = nodes ? static_cast<double>(agree) / nodes : 0;
    std::printf("chromium agreement: %d of %d nodes (%.2f%%), %d of %d trees entirely\n", agree, nodes, share * 100,
                trees_ok, kTrees);
    // Stores "agree/nodes" among the test's recorded properties, e.g. in gtest's XML report.
    RecordProperty("agreement", fmt::format("{}/{}", agree, nodes));
    EXPECT_GE(share, 0.99);
}

}  // namespace
}  // namespace tindrale::gui
