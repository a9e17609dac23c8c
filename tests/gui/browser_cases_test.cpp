// Layout tables for the places where the framework once differed from the browser, each pinned
// with the numbers headless Chromium gives for the same tree (with the same font files). Where
// Chromium is installed, a second test checks the pinned numbers against it.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "browser_page.h"
#include "expect_rects.h"
#include "gui/backends/fonts/embedded_fonts.h"
#include "gui/backends/ft_text_system.h"
#include "gui/element.h"
#include "gui/layout.h"
#include "test_support/temp_dir.h"

namespace tindrale::gui {
namespace {

using test::ExpectedRect;

struct BrowserCase {
    std::string name;
    std::function<Element()> build;
    std::string html;  // the same tree for the browser; ids become data-k attributes
    std::vector<ExpectedRect> expected;
};

void PrintTo(const BrowserCase& c, std::ostream* os) { *os << c.name; }

std::vector<BrowserCase> cases() {
    std::vector<BrowserCase> v;

    // A percentage basis has no base in a column of automatic height: the item takes its content
    // height (20), not its own height (60).
    v.push_back({"percentage basis in a column of automatic height",
                 [] {
                     return div().id("root").w(px(200)).child(
                         div().id("col").child(div().id("item").flex_1().h(px(60)).child(div().id("inner").h(px(20))))
                             .child(div().id("after").h(px(10))));
                 },
                 R"(<div data-k="root" style="display:flex;flex-direction:column;width:200px">
                    <div data-k="col" style="display:flex;flex-direction:column">
                    <div data-k="item" style="display:flex;flex-direction:column;flex:1 1 0%;height:60px">
                    <div data-k="inner" style="height:20px"></div></div>
                    <div data-k="after" style="height:10px"></div></div></div>)",
                 {{"item", {0, 0, 200, 20}}, {"inner", {0, 0, 200, 20}}, {"after", {0, 20, 200, 10}},
                  {"col", {0, 0, 200, 30}}}});

    // Percentage padding (10% of the 300 px column) counts in a shrink-to-fit width, and an
    // absolute child without insets starts inside it.
    v.push_back({"percentage padding in shrink-to-fit boxes",
                 [] {
                     return div().id("root").w(px(300)).items_start()
                         .child(div().id("label").pl(pct(10)).text_size(px(13)).child(text("Label")))
                         .child(div().id("pp").relative().w(px(200)).h(px(20)).pl(pct(10))
                                    .child(div().id("abs").absolute().size(px(10))));
                 },
                 R"(<div data-k="root" style="display:flex;flex-direction:column;align-items:flex-start;width:300px">
                    <div data-k="label" style="display:flex;flex-direction:column;padding-left:10%;font-size:13px;line-height:16px">Label</div>
                    <div data-k="pp" style="display:flex;flex-direction:column;position:relative;width:200px;height:20px;padding-left:10%">
                    <div data-k="abs" style="position:absolute;width:10px;height:10px"></div></div></div>)",
                 {{"label", {0, 0, 62.359375f, 16}}, {"pp", {0, 16, 200, 20}}, {"abs", {30, 16, 10, 10}}}});

    // A wrapping column of fixed height and automatic width is as wide as its columns.
    v.push_back({"column wrap with automatic width",
                 [] {
                     return div().id("root").w(px(300)).flex_row().items_start().child(
                         div().id("cw").flex_col().flex_wrap().h(px(50)).gap(px(4))
                             .child(div().id("a").size(px(20))).child(div().id("b").size(px(20)))
                             .child(div().id("c").size(px(20))));
                 },
                 R"(<div data-k="root" style="display:flex;flex-direction:row;align-items:flex-start;width:300px">
                    <div data-k="cw" style="display:flex;flex-direction:column;flex-wrap:wrap;height:50px;gap:4px">
                    <div data-k="a" style="width:20px;height:20px"></div><div data-k="b" style="width:20px;height:20px"></div>
                    <div data-k="c" style="width:20px;height:20px"></div></div></div>)",
                 {{"cw", {0, 0, 44, 50}}, {"a", {0, 0, 20, 20}}, {"b", {0, 24, 20, 20}}, {"c", {24, 0, 20, 20}}}});

    // A 100% height in a row of automatic height has no base: the divider sizes like auto (no
    // content, so 0) and does not stretch.
    v.push_back({"percentage height in a row of automatic height",
                 [] {
                     return div().id("root").w(px(300)).child(
                         div().id("row").flex_row().child(div().id("tall").w(px(10)).h(px(40)))
                             .child(div().id("divider").w(px(1)).h(pct(100))).child(div().id("plain").w(px(5))));
                 },
                 R"(<div data-k="root" style="display:flex;flex-direction:column;width:300px">
                    <div data-k="row" style="display:flex;flex-direction:row">
                    <div data-k="tall" style="width:10px;height:40px"></div><div data-k="divider" style="width:1px;height:100%"></div>
                    <div data-k="plain" style="width:5px"></div></div></div>)",
                 {{"divider", {10, 0, 1, 0}}, {"plain", {11, 0, 5, 40}}}});

    // A clipping item's baseline stays inside its box: the 10 px high box holding 20 px text
    // (baseline 19 px down) aligns its bottom edge with the label's baseline (12 px down).
    v.push_back({"clipping item in a baseline row",
                 [] {
                     return div().id("root").w(px(300)).child(
                         div().id("row").flex_row().items_baseline()
                             .child(div().id("label").text_size(px(13)).child(text("Label")))
                             .child(div().id("clip").overflow_hidden().h(px(10)).text_size(px(20)).child(text("Big"))));
                 },
                 R"(<div data-k="root" style="display:flex;flex-direction:column;width:300px">
                    <div data-k="row" style="display:flex;flex-direction:row;align-items:baseline">
                    <div data-k="label" style="display:flex;flex-direction:column;font-size:13px;line-height:16px">Label</div>
                    <div data-k="clip" style="display:flex;flex-direction:column;overflow:hidden;height:10px;font-size:20px;line-height:25px">Big</div></div></div>)",
                 {{"label", {0, 0, 32.359375f, 16}}, {"clip", {32.359375f, 2, 28.03125f, 10}}, {"row", {0, 0, 300, 16}}}});

    // Baselines from whole-pixel ascent and descent with the leading above rounded down: 12 px
    // below the top for DM Sans 13/16, 11 for JetBrains Mono 12/15, 19 for DM Sans 20/24.
    v.push_back({"baselines of mixed fonts",
                 [] {
                     return div().id("root").w(px(300)).child(
                         div().id("row").flex_row().items_baseline()
                             .child(div().id("sans13").text_size(px(13)).child(text("Ag")))
                             .child(div().id("mono12").font_family("JetBrains Mono").text_size(px(12)).child(text("Ag")))
                             .child(div().id("sans20").text_size(px(20)).line_height(px(24)).child(text("Ag")))
                             .child(div().id("mark").w(px(2)).h(px(0))));
                 },
                 R"(<div data-k="root" style="display:flex;flex-direction:column;width:300px">
                    <div data-k="row" style="display:flex;flex-direction:row;align-items:baseline">
                    <div data-k="sans13" style="display:flex;flex-direction:column;font-size:13px;line-height:16px">Ag</div>
                    <div data-k="mono12" style="display:flex;flex-direction:column;font-family:'JetBrains Mono';font-size:12px;line-height:15px">Ag</div>
                    <div data-k="sans20" style="display:flex;flex-direction:column;font-size:20px;line-height:24px">Ag</div>
                    <div data-k="mark" style="width:2px;height:0px"></div></div></div>)",
                 {{"sans13", {0, 7, 15.890625f, 16}}, {"mono12", {15.890625f, 8, 14.40625f, 15}},
                  {"sans20", {30.296875f, 0, 24.453125f, 24}}, {"mark", {54.75f, 19, 2, 0}}}});

    // Lines break after a hyphen and around an em dash with no space: "anti-" | "deadzone",
    // "Left—" | "Right".
    v.push_back({"breaks after hyphens and around em dashes",
                 [] {
                     return div().id("root").w(px(300)).text_size(px(13)).items_start()
                         .child(div().id("hyphen").w(px(60)).child(text("anti-deadzone")))
                         .child(div().id("dash").w(px(40)).child(text("Left\u2014Right")));
                 },
                 R"(<div data-k="root" style="display:flex;flex-direction:column;align-items:flex-start;width:300px;font-size:13px;line-height:16px">
                    <div data-k="hyphen" style="display:flex;flex-direction:column;width:60px">anti-deadzone</div>
                    <div data-k="dash" style="display:flex;flex-direction:column;width:40px">Left&#x2014;Right</div></div>)",
                 {{"hyphen", {0, 0, 60, 32}}, {"dash", {0, 32, 40, 32}}}});

    return v;
}

class BrowserCases : public testing::TestWithParam<BrowserCase> {
protected:
    static void SetUpTestSuite() {
        text_ = new backends::FtTextSystem();
        ASSERT_EQ(backends::register_embedded_fonts(*text_), 8);
    }
    static void TearDownTestSuite() {
        delete text_;
        text_ = nullptr;
    }
    static backends::FtTextSystem* text_;
};

backends::FtTextSystem* BrowserCases::text_ = nullptr;

TEST_P(BrowserCases, MatchTheBrowsersRectangles) {
    const BrowserCase& c = GetParam();
    Element root = c.build();
    LayoutOptions options;
    options.root_text.font = {"DM Sans", 400, 14, 0};
    // A viewport wider than the root, so percentages that took the window's width would show.
    layout_tree(root, {800, 600}, *text_, options);
    // The browser keeps lengths in 1/64 px units; text widths summed from them drift a little.
    constexpr float kTolerance = 0.05f;
    test::expect_rects(root, c.expected, kTolerance);
}

INSTANTIATE_TEST_SUITE_P(Trees, BrowserCases, testing::ValuesIn(cases()), [](const auto& info) {
    std::string n = info.param.name;
    for (auto& ch : n) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return n;
});

// The pinned numbers are the browser's: Chromium lays the same HTML out with the same fonts.
TEST(BrowserCasesInChromium, PinnedRectanglesAreTheBrowsers) {
    const auto chromium = test::find_chromium();
    if (!chromium) GTEST_SKIP() << "chromium is not installed";
    std::vector<std::string> trees;
    for (const auto& c : cases()) trees.push_back(c.html);
    test_support::TempDir dir;
    const auto boxes = test::browser_boxes(*chromium, dir, trees);
    ASSERT_EQ(boxes.size(), cases().size()) << "no measurements from chromium";
    const auto all = cases();
    for (std::size_t i = 0; i < all.size(); ++i) {
        for (const auto& e : all[i].expected) {
            const auto it = boxes.at(static_cast<int>(i)).find(e.id);
            ASSERT_NE(it, boxes.at(static_cast<int>(i)).end()) << all[i].name << " " << e.id;
            test::expect_rect_near(it->second, e.rect, 0.02f, all[i].name + " " + e.id);
        }
    }
}


// The window's longer texts wrap onto the same lines as in the browser at widths a narrow window
// gives them: each box's height (lines × 16 px) and width agree.
TEST(BrowserCasesInChromium, WindowTextsWrapAsInTheBrowser) {
    const auto chromium = test::find_chromium();
    if (!chromium) GTEST_SKIP() << "chromium is not installed";
    const std::vector<std::string> texts = {
        "Drop Bluetooth after inactivity so the controller powers off",
        "Toggle default Windows microphone mute & sync the orange Mic LED (disables custom Mic Mute remap)",
        "Gyro aim is Off \u2014 Flick Stick only turns horizontally; enable Gyro (Always On) for vertical aiming",
        "Blue: deadzone \u00B7 Silver: anti-deadzone",
        "Connect a DualSense over USB or Bluetooth",
        "LS 128,128 \u00B7 RS 128,128 \u00B7 L2 0% \u00B7 R2 0%",
        "%APPDATA%\\Tindrale\\profiles.toml",
    };
    const std::vector<float> widths = {60, 90, 140, 220};
    backends::FtTextSystem text_system;
    ASSERT_EQ(backends::register_embedded_fonts(text_system), 8);
    std::vector<std::string> pages;
    std::vector<Element> roots;
    for (const auto& t : texts) {
        std::string page = R"(<div data-k="root" style="display:flex;flex-direction:column;align-items:flex-start;width:400px;font-size:13px;line-height:16px">)";
        Element root = div().id("root").w(px(400)).items_start().text_size(px(13));
        for (std::size_t i = 0; i < widths.size(); ++i) {
            const std::string id = fmt::format("w{}", i);
            page += fmt::format(R"(<div data-k="{}" style="width:{}px">{}</div>)", id, widths[i], t);
            root.child(div().id(id).w(px(widths[i])).child(text(t)));
        }
        pages.push_back(page + "</div>");
        LayoutOptions options;
        options.root_text.font = {"DM Sans", 400, 14, 0};
        layout_tree(root, {800, 600}, text_system, options);
        roots.push_back(std::move(root));
    }
    test_support::TempDir dir;
    const auto boxes = test::browser_boxes(*chromium, dir, pages);
    ASSERT_EQ(boxes.size(), texts.size()) << "no measurements from chromium";
    for (std::size_t t = 0; t < texts.size(); ++t) {
        for (std::size_t i = 0; i < widths.size(); ++i) {
            const std::string id = fmt::format("w{}", i);
            const auto it = boxes.at(static_cast<int>(t)).find(id);
            ASSERT_NE(it, boxes.at(static_cast<int>(t)).end());
            const Element* ours = find_element(roots[t], id);
            ASSERT_NE(ours, nullptr);
            test::expect_rect_near(ours->bounds(), it->second, 0.05f, texts[t] + " at " + std::to_string(widths[i]));
        }
    }
}

}  // namespace
}  // namespace tindrale::gui
