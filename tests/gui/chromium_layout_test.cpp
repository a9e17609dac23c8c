// Independent check of the flexbox against a real browser: seeded random trees within the style
// subset are laid out by the framework and, as an HTML page, by headless Chromium; the boxes must
// agree within half a pixel on at least 99% of the nodes. Text uses a generated fixed-advance font
// whose metrics match the fake text system.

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

#include "fakes/fake_gui_backend.h"
#include "gui/element.h"
#include "gui/layout.h"
#include "test_font.h"
#include "test_support/temp_dir.h"

namespace tindrale::gui {
namespace {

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
    float pad[4] = {0, 0, 0, 0};     // top right bottom left
    float margin[4] = {0, 0, 0, 0};
    float border[4] = {0, 0, 0, 0};
    Position position = Position::Static;
    Length inset[4];
    bool overflow_hidden = false;
    std::optional<float> font_size, line_height;
    std::optional<bool> nowrap;
    std::vector<GenNode> children;
};

class Generator {
public:
    explicit Generator(std::uint32_t seed) : rng_(seed) {}

    GenNode tree() {
        count_ = 0;
        GenNode root;
        root.key = key();
        root.direction = chance(0.5) ? FlexDirection::Row : FlexDirection::Column;
        container_style(root);
        root.width = px(static_cast<float>(range(120, 520)) + (chance(0.3) ? 0.5f : 0.0f));
        const bool fixed_h = chance(0.3);
        if (fixed_h) root.height = px(static_cast<float>(range(60, 400)));
        root.position = Position::Relative;
        root.font_size = 10;
        root.line_height = 12;
        const int n = range(1, 5);
        for (int i = 0; i < n; ++i) root.children.push_back(node(1, root, fixed_h));
        return root;
    }

private:
    std::string key() { return fmt::format("n{}", count_++); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
    int range(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng_); }
    template <class T>
    T pick(std::initializer_list<T> values) {
        auto it = values.begin();
        std::advance(it, range(0, static_cast<int>(values.size()) - 1));
        return *it;
    }

    // Only rows wrap: the window has no wrapping columns, and the browser sizes an auto-width
    // wrapping column by its columns, which the framework does not.
    void container_style(GenNode& n) {
        n.wrap = n.direction == FlexDirection::Row && chance(0.3);
        n.align = pick({AlignItems::Stretch, AlignItems::Stretch, AlignItems::Start, AlignItems::Center,
                        AlignItems::End, AlignItems::Baseline});
        n.justify = pick({Justify::Start, Justify::Start, Justify::Center, Justify::End, Justify::SpaceBetween,
                          Justify::SpaceAround});
        if (chance(0.3)) n.row_gap = pick({4.0f, 7.5f, 10.0f});
        if (chance(0.3)) n.column_gap = pick({4.0f, 7.5f, 10.0f});
    }

    GenNode node(int depth, const GenNode& parent, bool parent_h_definite) {
        GenNode n;
        n.key = key();
        const bool parent_row = parent.direction == FlexDirection::Row;
        const double r = std::uniform_real_distribution<double>(0, 1)(rng_);
        const bool leaf = depth >= 4 || count_ > 28 || r < 0.45;
        if (leaf && chance(0.45)) {
            n.is_text = true;
            const int words = range(1, 6);
            for (int i = 0; i < words; ++i) {
                if (i) n.text += ' ';
                n.text += std::string(static_cast<std::size_t>(range(1, 8)), static_cast<char>('a' + range(0, 25)));
            }
            if (chance(0.2)) n.nowrap = true;
        } else {
            n.direction = chance(0.5) ? FlexDirection::Row : FlexDirection::Column;
            container_style(n);
        }

        // Sizes.
        if (!n.is_text || chance(0.2)) {
            if (chance(leaf ? 0.8 : 0.3)) n.width = px(pick({10.0f, 24.0f, 33.5f, 48.0f, 75.0f, 120.0f}));
            else if (chance(0.12)) n.width = pct(pick({25.0f, 50.0f, 100.0f}));
            if (chance(leaf ? 0.8 : 0.3)) n.height = px(pick({8.0f, 15.0f, 22.5f, 40.0f, 64.0f}));
            else if (parent_h_definite && chance(0.15)) n.height = pct(pick({25.0f, 50.0f, 100.0f}));
        }
        if (chance(0.1)) n.min_w = px(0);
        else if (chance(0.05)) n.min_w = px(pick({20.0f, 60.0f}));
        if (chance(0.05)) n.min_h = px(pick({20.0f, 50.0f}));
        if (chance(0.25)) n.grow = pick({1.0f, 2.0f, 0.5f});
        if (chance(0.15)) n.shrink = pick({0.0f, 2.0f, 3.0f});
        if (chance(0.15)) {
            if (parent_row && chance(0.5)) {
                n.basis = pct(pick({0.0f, 50.0f}));
            } else {
                n.basis = px(pick({0.0f, 30.0f, 55.5f}));
            }
        }
        for (float& m : n.margin) {
            if (chance(0.12)) m = pick({-8.0f, -3.5f, 2.0f, 6.0f, 10.0f});
        }
        if (!n.is_text) {
            for (float& p : n.pad) {
                if (chance(0.25)) p = pick({1.0f, 4.0f, 7.5f, 12.0f});
            }
            if (chance(0.2)) {
                const float b = pick({1.0f, 2.0f, 3.0f});
                for (float& e : n.border) e = chance(0.8) ? b : 0.0f;
            }
            if (chance(0.08)) n.overflow_hidden = true;
            if (chance(0.1)) {
                n.font_size = pick({10.0f, 20.0f});
                n.line_height = *n.font_size == 10 ? pick({12.0f, 14.0f}) : pick({24.0f, 28.0f});
            }
            if (chance(0.08)) n.nowrap = true;
        }

        // Positioning.
        if (chance(0.12)) {
            n.position = Position::Absolute;
            const int form = range(0, 5);
            auto len = [&] { return chance(0.3) ? pct(pick({0.0f, 10.0f, 25.0f})) : Length(px(pick({0.0f, 2.0f, 5.5f, 12.0f}))); };
            if (form == 1) n.inset[0] = len(), n.inset[3] = len();
            if (form == 2) n.inset[1] = len(), n.inset[2] = len();
            if (form == 3) n.inset[3] = len(), n.inset[1] = len(), n.inset[0] = len();
            if (form == 4) n.inset[0] = len(), n.inset[2] = len(), n.inset[3] = len();
            if (form == 5) n.inset[0] = len(), n.inset[1] = len(), n.inset[2] = len(), n.inset[3] = len();
        } else if (chance(0.1)) {
            n.position = Position::Relative;
            if (chance(0.7)) n.inset[3] = px(pick({-4.0f, 3.0f, 7.5f}));
            if (chance(0.7)) n.inset[0] = px(pick({-6.0f, 2.0f, 9.0f}));
        } else if (chance(0.05)) {
            n.position = Position::Relative;
        }

        if (!n.is_text && !leaf) {
            // Percent heights of children resolve against a fixed own height only.
            const bool definite = n.height.kind == Length::Kind::Px;
            const int count = range(1, 4);
            for (int i = 0; i < count; ++i) n.children.push_back(node(depth + 1, n, definite));
        }
        return n;
    }

    std::mt19937 rng_;
    int count_ = 0;
};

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
    s.align_items = g.align;
    s.justify = g.justify;
    s.row_gap = g.row_gap;
    s.column_gap = g.column_gap;
    s.grow = g.grow;
    s.shrink = g.shrink;
    s.basis = g.basis;
    s.width = g.width;
    s.height = g.height;
    s.min_width = g.min_w;
    s.min_height = g.min_h;
    s.padding = {px(g.pad[0]), px(g.pad[1]), px(g.pad[2]), px(g.pad[3])};
    s.margin = {px(g.margin[0]), px(g.margin[1]), px(g.margin[2]), px(g.margin[3])};
    s.border = {g.border[0], g.border[1], g.border[2], g.border[3]};
    s.position = g.position;
    s.inset = {g.inset[0], g.inset[1], g.inset[2], g.inset[3]};
    if (g.overflow_hidden) s.overflow = Overflow::Hidden;
    if (g.font_size) s.text.size = *g.font_size;
    if (g.line_height) s.text.line_height = *g.line_height;
    if (g.nowrap) s.text.wrap = !*g.nowrap;
    for (const auto& c : g.children) e.child(build(c));
    return e;
}

std::string css_length(Length l) {
    switch (l.kind) {
    case Length::Kind::Auto: return "auto";
    case Length::Kind::Px: return fmt::format("{}px", l.value);
    case Length::Kind::Percent: return fmt::format("{}%", l.value);
    }
    return "auto";
}

void html(const GenNode& g, std::string& out) {
    std::string style = "box-sizing:border-box;border-style:solid;border-color:#888;";
    if (g.is_text) {
        style += "display:block;";
    } else {
        style += fmt::format("display:flex;flex-direction:{};flex-wrap:{};align-items:{};justify-content:{};",
                             g.direction == FlexDirection::Row ? "row" : "column", g.wrap ? "wrap" : "nowrap",
                             [&] {
                                 switch (g.align) {
                                 case AlignItems::Stretch: return "stretch";
                                 case AlignItems::Start: return "flex-start";
                                 case AlignItems::Center: return "center";
                                 case AlignItems::End: return "flex-end";
                                 case AlignItems::Baseline: return "baseline";
                                 }
                                 return "stretch";
                             }(),
                             [&] {
                                 switch (g.justify) {
                                 case Justify::Start: return "flex-start";
                                 case Justify::Center: return "center";
                                 case Justify::End: return "flex-end";
                                 case Justify::SpaceBetween: return "space-between";
                                 case Justify::SpaceAround: return "space-around";
                                 }
                                 return "flex-start";
                             }());
        style += fmt::format("row-gap:{}px;column-gap:{}px;", g.row_gap, g.column_gap);
    }
    style += fmt::format("flex:{} {} {};", g.grow, g.shrink, css_length(g.basis));
    style += fmt::format("width:{};height:{};min-width:{};min-height:{};", css_length(g.width), css_length(g.height),
                         css_length(g.min_w), css_length(g.min_h));
    style += fmt::format("padding:{}px {}px {}px {}px;margin:{}px {}px {}px {}px;border-width:{}px {}px {}px {}px;",
                         g.pad[0], g.pad[1], g.pad[2], g.pad[3], g.margin[0], g.margin[1], g.margin[2], g.margin[3],
                         g.border[0], g.border[1], g.border[2], g.border[3]);
    if (g.position != Position::Static) {
        style += fmt::format("position:{};top:{};right:{};bottom:{};left:{};",
                             g.position == Position::Absolute ? "absolute" : "relative", css_length(g.inset[0]),
                             css_length(g.inset[1]), css_length(g.inset[2]), css_length(g.inset[3]));
    }
    if (g.overflow_hidden) style += "overflow:hidden;";
    if (g.font_size) style += fmt::format("font-size:{}px;", *g.font_size);
    if (g.line_height) style += fmt::format("line-height:{}px;", *g.line_height);
    if (g.nowrap) style += *g.nowrap ? "white-space:nowrap;" : "white-space:normal;";
    out += fmt::format("<div data-k=\"{}\" style=\"{}\">", g.key, style);
    if (g.is_text) out += g.text;
    for (const auto& c : g.children) html(c, out);
    out += "</div>";
}

std::optional<std::filesystem::path> find_chromium() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        for (const char* name : {"chromium", "chromium-browser"}) {
            std::filesystem::path p = std::filesystem::path(dir) / name;
            std::error_code ec;
            if (std::filesystem::is_regular_file(p, ec)) return p;
        }
    }
    return std::nullopt;
}

std::string run_and_capture(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

void collect(const Element& e, std::map<std::string, Rect>& out) {
    const auto& n = e.node();
    if (!n.id.empty()) out[n.id] = n.layout.bounds;
    for (const auto& c : n.children) collect(c, out);
}

TEST(ChromiumLayout, RandomFlexTreesAgreeWithTheBrowser) {
    const auto chromium = find_chromium();
    if (!chromium) GTEST_SKIP() << "chromium is not installed";

    const int kTrees = std::getenv("TINDRALE_CHROMIUM_TREES") ? std::atoi(std::getenv("TINDRALE_CHROMIUM_TREES")) : 300;
    const std::uint32_t seed_base =
        std::getenv("TINDRALE_CHROMIUM_SEED") ? static_cast<std::uint32_t>(std::atoi(std::getenv("TINDRALE_CHROMIUM_SEED")))
                                              : 0x7D1A00u;
    test_support::TempDir dir;
    {
        const auto font = testfont::make_fixed_font();
        std::ofstream f(dir.path() / "fixed.ttf", std::ios::binary);
        f.write(reinterpret_cast<const char*>(font.data()), static_cast<std::streamsize>(font.size()));
    }

    std::vector<GenNode> trees;
    std::string page =
        "<!doctype html><html><head><meta charset=\"utf-8\"><style>"
        "@font-face{font-family:TestFixed;src:url(fixed.ttf);}"
        "body{margin:0;font-family:TestFixed;font-size:10px;line-height:12px;}"
        ".case{margin-bottom:40px;}</style></head><body>";
    for (int i = 0; i < kTrees; ++i) {
        Generator gen(seed_base + static_cast<std::uint32_t>(i));
        trees.push_back(gen.tree());
        page += fmt::format("<div class=\"case\" id=\"case{}\" style=\"width:{}\">", i, css_length(trees.back().width));
        html(trees.back(), page);
        page += "</div>";
    }
    page +=
        "<pre id=\"out\"></pre><script>"
        "document.fonts.load('10px TestFixed').then(()=>{let o='';"
        "for(const c of document.querySelectorAll('.case')){const root=c.firstElementChild.getBoundingClientRect();"
        "o+='case '+c.id.substring(4)+'\\n';"
        "for(const e of c.querySelectorAll('[data-k]')){const r=e.getBoundingClientRect();"
        "o+=e.dataset.k+' '+(r.x-root.x)+' '+(r.y-root.y)+' '+r.width+' '+r.height+'\\n';}}"
        "document.getElementById('out').textContent=o+'end\\n';});"
        "</script></body></html>";
    {
        std::ofstream f(dir.path() / "page.html");
        f << page;
    }
    const std::string command = fmt::format(
        "'{}' --headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking "
        "--disable-component-update --disable-sync --virtual-time-budget=10000 --user-data-dir='{}' --dump-dom "
        "'file://{}' 2>/dev/null",
        chromium->string(), (dir.path() / "profile").string(), (dir.path() / "page.html").string());
    const std::string dom = run_and_capture(command);
    const auto start = dom.find("<pre id=\"out\">");
    const auto end = dom.find("end\n", start == std::string::npos ? 0 : start);
    ASSERT_NE(start, std::string::npos) << "no output from chromium";
    ASSERT_NE(end, std::string::npos) << "chromium did not finish the measurement";
    std::istringstream lines(dom.substr(start + 14, end - start - 14));

    std::map<int, std::map<std::string, Rect>> browser;
    std::string line;
    int current = -1;
    while (std::getline(lines, line)) {
        std::istringstream ls(line);
        std::string k;
        ls >> k;
        if (k == "case") {
            ls >> current;
            continue;
        }
        Rect r;
        ls >> r.x >> r.y >> r.width >> r.height;
        browser[current][k] = r;
    }

    fake::FakeTextSystem ts;
    ResolvedText root_text;
    root_text.font.size = 10;
    root_text.font.line_height = 12;
    int nodes = 0, agree = 0, printed = 0;
    for (int i = 0; i < kTrees; ++i) {
        Element root = build(trees[static_cast<std::size_t>(i)]);
        LayoutOptions options;
        options.root_text = root_text;
        layout_tree(root, {trees[static_cast<std::size_t>(i)].width.value, 10000}, ts, options);
        std::map<std::string, Rect> ours;
        collect(root, ours);
        bool tree_ok = true;
        const char* show = std::getenv("TINDRALE_SHOW_CASE");
        if (show && std::atoi(show) == i) {
            for (const auto& [k, r] : ours) {
                const Rect b = browser[i][k];
                std::printf("  %s ours %.3f %.3f %.3f %.3f browser %.3f %.3f %.3f %.3f\n", k.c_str(), r.x, r.y, r.width,
                            r.height, b.x, b.y, b.width, b.height);
            }
        }
        for (const auto& [k, r] : ours) {
            ++nodes;
            auto it = browser[i].find(k);
            if (it == browser[i].end()) {
                tree_ok = false;
                continue;
            }
            const Rect& b = it->second;
            const bool same = std::abs(r.x - b.x) <= 0.5f && std::abs(r.y - b.y) <= 0.5f &&
                              std::abs(r.width - b.width) <= 0.5f && std::abs(r.height - b.height) <= 0.5f;
            if (same) {
                ++agree;
            } else {
                tree_ok = false;
                if (printed < 40) {
                    ++printed;
                    std::printf("case %d %s ours %.3f %.3f %.3f %.3f browser %.3f %.3f %.3f %.3f\n", i, k.c_str(), r.x,
                                r.y, r.width, r.height, b.x, b.y, b.width, b.height);
                }
            }
        }
        if (!tree_ok && std::getenv("TINDRALE_DUMP_TREES")) {
            std::string h;
            html(trees[static_cast<std::size_t>(i)], h);
            std::printf("case %d html: %s\n", i, h.c_str());
        }
    }
    const double share = nodes ? static_cast<double>(agree) / nodes : 0;
    std::printf("chromium agreement: %d of %d nodes (%.2f%%)\n", agree, nodes, share * 100);
    RecordProperty("agreement", fmt::format("{}/{}", agree, nodes));
    EXPECT_GE(share, 0.99);
}

}  // namespace
}  // namespace tindrale::gui
