// The Profiles page's card grid at scale: only the cards near the viewport are built while the page
// keeps the height of all of them, and a linked executable of any length stays inside its card.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/clip.h"
#include "fakes/shell_harness.h"
#include "gui/backends/ft_text_system.h"
#include "gui/layout.h"
#include "test_support/element_tree.h"
#include "ui/pages/card_grid.h"
#include "ui/shell/main_window.h"
#include "ui/widgets/tooltip.h"

namespace tindrale::gui {
// Readable failures of the cards' places.
void PrintTo(const Rect& r, std::ostream* os) { *os << "{" << r.x << ", " << r.y << ", " << r.width << " x " << r.height << "}"; }
}  // namespace tindrale::gui

namespace tindrale::ui {
namespace {

using test::HarnessStart;
using test::ShellHarness;

const std::filesystem::path kOut = std::filesystem::path(TINDRALE_RENDER_OUT_DIR) / "profile_grid";

HarnessStart start_with(config::AppConfig config) {
    HarnessStart s;
    s.config = std::move(config);
    s.size = {1280, 860};
    return s;
}

config::AppConfig many_profiles(std::size_t count) {
    config::AppConfig c;
    c.profiles.clear();
    c.profiles.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string name = "P";  // appended: GCC 12 warns falsely on "P" + a temporary
        name += std::to_string(i);
        c.profiles.push_back({std::move(name), std::nullopt, {}});
    }
    c.active_profile = "P0";
    return c;
}

void collect_cards(const gui::Element& e, std::vector<const gui::Element*>& out) {
    if (e.element_id().starts_with("pc-card-")) out.push_back(&e);
    for (const auto& c : e.child_elements()) collect_cards(c, out);
}

std::vector<const gui::Element*> cards(ShellHarness& h) {
    std::vector<const gui::Element*> out;
    collect_cards(*h.window().root_element(), out);
    return out;
}

bool inside(const gui::Rect& inner, const gui::Rect& outer) {
    return inner.x >= outer.x - 0.5f && inner.y >= outer.y - 0.5f && inner.right() <= outer.right() + 0.5f &&
           inner.bottom() <= outer.bottom() + 0.5f;
}

std::string tooltip_of(ShellHarness& h, std::string_view id) {
    const gui::Element* e = h.find(id);
    if (!e) return {};
    auto view = std::dynamic_pointer_cast<gui::ViewCell<widgets::TextTooltip>>(e->tooltip_view(h.app()));
    return view ? view->value.text() : std::string();
}

void scroll_to(ShellHarness& h, float offset) {
    h.update([offset](TindraleView& v, Cx& cx) {
        v.page_scroll.set_offset({0, -offset});
        cx.notify();
    });
    h.render();
}

// Rests the pointer in the middle of the page's viewport and turns the wheel there `notches`
// times by `dy` pixels, drawing a frame after every `frames_every` notches and after the last.
// Returns where the pointer rests.
gui::Point wheel_in_viewport(ShellHarness& h, int notches, float dy, int frames_every) {
    const gui::Rect v = h.view().page_scroll.bounds();
    const gui::Point at{v.x + v.width / 2, v.y + v.height / 2};
    h.move_to(at, false);
    for (int notch = 1; notch <= notches; ++notch) {
        h.platform().send_pointer({gui::PointerEvent::Kind::Wheel, at, gui::MouseButton::Left, false, dy});
        if (notch % frames_every == 0 || notch == notches) h.render();
    }
    return at;
}

// A card's own index from its id.
std::size_t index_of(const gui::Element& card) { return std::stoul(card.element_id().substr(8)); }

// How many 360 px cards the framework's wrapping row puts on its first line, for widths around
// each number of columns: the page's count must agree, or it would build the wrong cards.
TEST(CardGrid, ColumnsAgreeWithTheWrappingLayout) {
    gui::backends::FtTextSystem text;
    for (float width : {100.0f, 359.0f, 360.0f, 735.0f, 735.995f, 736.0f, 737.0f, 1111.9f, 1112.0f, 1500.0f, 1864.0f,
                        3000.0f}) {
        gui::Element row = gui::div().w(gui::px(width)).flex_row().flex_wrap().gap(gui::px(pages::kCardGap));
        for (int i = 0; i < 12; ++i) row.child(gui::div().w(gui::px(pages::kCardWidth)).h(gui::px(10)));
        gui::layout_tree(row, {4000, 4000}, text, gui::LayoutOptions{});
        std::size_t first_line = 0;
        for (const auto& c : row.child_elements()) first_line += c.bounds().y == row.child_elements()[0].bounds().y;
        EXPECT_EQ(pages::card_columns(width), first_line) << width;
    }
}

TEST(CardGrid, RowWindowKeepsTheRoomOfTheRowsLeftOut) {
    const std::vector<float> rows{100, 200, 100, 50};  // tops 0, 116, 332, 448; total 498
    struct Case {
        double from, to;
        pages::RowWindow want;
    };
    const std::vector<Case> cases{
        {-50, 600, {0, 4, 0, 0, 498}},      // everything
        {120, 300, {1, 2, 116, 182, 498}},  // inside one row
        {101, 115, {}},                     // in the gap only: nothing built
        {100, 116, {0, 2, 0, 182, 498}},    // touching both rows' edges
        {440, 1000, {3, 4, 448, 0, 498}},   // the last row
        {600, 900, {}},                     // below the grid
    };
    for (const Case& k : cases) {
        pages::RowWindow want = k.want;
        if (want.total == 0) want = {0, 0, 498, 0, 498};
        EXPECT_EQ(pages::row_window(rows, 16, k.from, k.to), want) << k.from << ".." << k.to;
    }
    EXPECT_EQ(pages::row_window({}, 16, 0, 100), pages::RowWindow{});
}

// The card in view is the first of the first row that shows below the viewport's top, and the
// offset taken from it puts that card back at its distance in a grid of other columns.
TEST(CardGrid, AnchorTakesTheCardInViewAndPutsItBack) {
    const std::vector<float> rows{100, 200, 100, 50};  // tops 0, 116, 332, 448
    struct Taken {
        double shown_from;
        std::optional<std::pair<std::size_t, double>> want;  // card, from_top
    };
    for (const Taken& k : std::vector<Taken>{{-10, {}}, {0, {}}, {150, {{3, -34}}}, {110, {{3, 6}}}, {497, {{9, -49}}}, {498, {}}}) {
        const auto got = pages::anchor_at(rows, 16, 3, k.shown_from, 200, -350);
        ASSERT_EQ(got.has_value(), k.want.has_value()) << k.shown_from;
        if (!got) continue;
        EXPECT_EQ(*got, (pages::GridAnchor{k.want->first, k.want->second, 3, 200, -350})) << k.shown_from;
    }

    // Card 7 in two columns of rows 100 high: row 3 at 348 in a grid whose top is at 250.
    const std::vector<float> two(5, 100.0f);
    const pages::GridAnchor a{7, -34, 3, 200, -350};
    struct Put {
        pages::GridAnchor anchor;
        double offset;
        std::optional<double> want;
    };
    const std::vector<Put> puts{
        {a, -350, 80 - 34 - (250 + 348)},
        {a, -390, 80 - 34 - (250 + 348) - 40},    // a wheel since the anchor was taken stays
        {{12, 0, 3, 200, 0}, 0, std::nullopt},    // the card is gone
        {{0, 300, 3, 200, 0}, 0, 0.0},            // cannot scroll above the top
    };
    for (const Put& k : puts) EXPECT_EQ(pages::anchored_offset(k.anchor, two, 16, 2, 250, 80, k.offset), k.want) << k.anchor.card;
}

// 20,000 profiles: a bounded number of cards is built wherever the page is scrolled, the grid is as
// tall as all rows, and the cards shown sit where the full grid would have them.
TEST(ProfileGrid, TwentyThousandProfilesBuildOnlyTheCardsInView) {
    constexpr std::size_t kCount = 20000;
    ShellHarness h(start_with(many_profiles(kCount)));
    h.show(Page::Profiles);
    const auto first = cards(h);
    ASSERT_FALSE(first.empty());
    EXPECT_LT(first.size(), 40u);
    EXPECT_EQ(index_of(*first.front()), 0u);
    EXPECT_FALSE(h.platform().redraw_requested());  // the frame found the grid where it was assumed

    // Columns and row heights read from the built cards (row 0 holds the active card).
    const gui::Rect c0 = first[0]->bounds();
    std::size_t columns = 0;
    while (columns < first.size() && first[columns]->bounds().y == c0.y) ++columns;
    ASSERT_GE(columns, 2u);
    ASSERT_GT(first.size(), columns);
    const float row0 = c0.height;
    const float row = first[columns]->bounds().height;
    const float pitch = row + pages::kCardGap;
    EXPECT_NEAR(first[columns]->bounds().y, c0.y + row0 + pages::kCardGap, 0.5f);
    const std::size_t rows = (kCount + columns - 1) / columns;
    const double grid_height = row0 + (rows - 1) * static_cast<double>(pitch);
    const auto grid = h.bounds("prof-grid");
    ASSERT_TRUE(grid);
    EXPECT_NEAR(grid->height, grid_height, 2.0);
    const gui::Rect viewport = h.view().page_scroll.bounds();
    EXPECT_GE(h.view().page_scroll.max_offset().height, grid_height - viewport.height);

    // The middle: the cards built are those of the rows around the viewport, at their places.
    const float middle = static_cast<float>(grid_height / 2);
    scroll_to(h, middle);
    const auto mid = cards(h);
    ASSERT_FALSE(mid.empty());
    EXPECT_LT(mid.size(), 40u);
    EXPECT_FALSE(h.platform().redraw_requested());
    const auto grid_now = h.bounds("prof-grid");
    ASSERT_TRUE(grid_now);
    for (const gui::Element* card : mid) {
        const std::size_t i = index_of(*card);
        const std::size_t r = i / columns;
        ASSERT_GT(r, 0u);
        EXPECT_NEAR(card->bounds().y, grid_now->y + row0 + pages::kCardGap + (r - 1) * pitch, 2.0f) << i;
        EXPECT_NEAR(card->bounds().x, c0.x + (i % columns) * (pages::kCardWidth + pages::kCardGap), 0.5f) << i;
    }
    const float centre = viewport.y + viewport.height / 2;
    EXPECT_TRUE(std::any_of(mid.begin(), mid.end(), [&](const gui::Element* c) {
        return c->bounds().y <= centre && c->bounds().bottom() >= centre;
    }));
    ASSERT_TRUE(h.save_png(kOut / "twenty_thousand_middle.png"));

    // The end: the last profiles' cards, the last one inside the viewport.
    scroll_to(h, 1e9f);
    const auto last = cards(h);
    ASSERT_FALSE(last.empty());
    EXPECT_LT(last.size(), 40u);
    EXPECT_EQ(index_of(*last.back()), kCount - 1);
    EXPECT_TRUE(inside(last.back()->bounds(), h.view().page_scroll.bounds()));
    // Its controls act on its own profile (Copy TOML: 20,000 profiles in the file's layout are
    // more than the settings file takes, so an edit here would be refused).
    ASSERT_TRUE(h.click("pc-copy-19999"));
    const std::optional<std::string> copied = h.backend().read_clipboard();
    ASSERT_TRUE(copied);
    EXPECT_TRUE(copied->starts_with("name = \"P19999\"\n")) << copied->substr(0, 40);
}

// The wheel and a wider window each draw again the cards that come into view.
TEST(ProfileGrid, WheelAndResizeBuildTheCardsThatComeIntoView) {
    ShellHarness h(start_with(many_profiles(3000)));
    h.show(Page::Profiles);
    const gui::Point at = wheel_in_viewport(h, 10, 1200, 1);
    EXPECT_NEAR(h.view().page_scroll.offset().y, -12000, 1);
    auto covers_centre = [&](float centre) {
        const auto built = cards(h);
        return std::any_of(built.begin(), built.end(),
                           [&](const gui::Element* c) { return c->bounds().y <= centre && c->bounds().bottom() >= centre; });
    };
    EXPECT_TRUE(covers_centre(at.y));
    EXPECT_GT(index_of(*cards(h).front()), 60u);

    h.resize({1900, 1000});  // more columns: other cards at this offset
    h.render();
    const gui::Rect wide = h.view().page_scroll.bounds();
    EXPECT_TRUE(covers_centre(wide.y + wide.height / 2));
    EXPECT_TRUE(covers_centre(wide.y + wide.height - 40));
}

// Where each card of the last frame sits, by card index.
std::map<std::size_t, gui::Rect> card_places(ShellHarness& h) {
    std::map<std::size_t, gui::Rect> out;
    for (const gui::Element* c : cards(h)) out.emplace(index_of(*c), c->bounds());
    return out;
}

// The cards of the last frame that reach into the viewport.
std::map<std::size_t, gui::Rect> cards_in_view(ShellHarness& h) {
    const gui::Rect v = h.view().page_scroll.bounds();
    std::map<std::size_t, gui::Rect> out;
    for (const auto& [i, b] : card_places(h)) {
        if (b.bottom() > v.y && b.y < v.bottom()) out.emplace(i, b);
    }
    return out;
}

// The first card in view (top row, left) and how far its top lies from the viewport's top.
std::pair<std::size_t, float> first_in_view(ShellHarness& h) {
    const auto shown = cards_in_view(h);
    if (shown.empty()) return {SIZE_MAX, 0};
    return {shown.begin()->first, shown.begin()->second.y - h.view().page_scroll.bounds().y};
}

// A resize that changes the number of columns, with the page scrolled to the middle of 300
// profiles. Its first frame must already be the settled grid, since that is the frame on screen
// while the user clicks: the cards where the frame after it and a window opened at that size put
// them, the card first in view before at the same place, and a click on what that frame shows
// acting on the profile shown there even once the loop has drawn again.
TEST(ProfileGrid, FirstFrameAfterAResizeIsTheSettledGridKeepingTheFirstCardInView) {
    struct Case {
        const char* label;
        gui::Size from, to;
    };
    const std::vector<Case> cases{
        {"three_to_four_columns", {1280, 860}, {1920, 1080}},
        {"minimum_to_full_screen", kMainWindowMinSize, {2560, 1440}},
        {"full_screen_to_minimum", {2560, 1440}, kMainWindowMinSize},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        ShellHarness h(start_with(many_profiles(300)));
        h.resize(k.from);
        h.show(Page::Profiles);
        scroll_to(h, h.view().page_scroll.max_offset().height / 2);
        const auto [anchor, anchor_top] = first_in_view(h);
        ASSERT_NE(anchor, SIZE_MAX);
        ASSERT_GT(anchor, 30u);

        h.resize(k.to);
        h.platform().draw();  // one frame only
        EXPECT_FALSE(h.platform().redraw_requested()) << "the first frame should need no other";
        std::filesystem::create_directories(kOut);
        ASSERT_TRUE(gui::backends::write_png(*h.platform().last_frame(), kOut / (std::string(k.label) + "_first_frame.png")));
        const auto first = card_places(h);
        const auto first_shown = cards_in_view(h);
        ASSERT_FALSE(first_shown.empty());
        const float offset = h.view().page_scroll.offset().y;

        // The card first in view keeps its distance from the viewport's top.
        EXPECT_TRUE(first_shown.contains(anchor));
        if (first_shown.contains(anchor)) {
            EXPECT_NEAR(first_shown.at(anchor).y - h.view().page_scroll.bounds().y, anchor_top, 1.0f);
        }

        // An Activate button near the viewport's middle, as this frame shows it.
        const gui::Rect v = h.view().page_scroll.bounds();
        std::optional<std::pair<std::size_t, gui::Rect>> target;
        for (const auto& [i, b] : first_shown) {
            if (b.y >= v.y + v.height / 3 && i != 0) {
                target.emplace(i, *h.bounds("pc-activate-" + std::to_string(i)));
                break;
            }
        }
        ASSERT_TRUE(target);
        const std::vector<std::string> drawn = h.texts("pc-name-" + std::to_string(target->first));
        ASSERT_EQ(drawn.size(), 1u);

        // The frame after it: the same cards at the same places.
        h.backend().run_once(h.app());
        h.render();
        EXPECT_EQ(card_places(h), first);

        // A window opened at the new size, scrolled alike, shows the same cards in view.
        ShellHarness fresh(start_with(many_profiles(300)));
        fresh.resize(k.to);
        fresh.show(Page::Profiles);
        scroll_to(fresh, -offset);
        fresh.render();
        EXPECT_EQ(cards_in_view(fresh), first_shown);

        // The click lands on the profile the first frame showed there.
        const gui::Point at{target->second.x + target->second.width / 2, target->second.y + target->second.height / 2};
        h.move_to(at, false);
        h.press(at);
        h.release(at);
        h.backend().run_once(h.app());
        EXPECT_EQ(h.view().config.active_profile, drawn.front());
    }
}

// The ids of the last frame's elements that hold `p`, outermost first.
std::vector<std::string> ids_at(ShellHarness& h, gui::Point p) {
    std::vector<std::string> out;
    auto walk = [&](auto& self, const gui::Element& e) -> void {
        if (!e.bounds().contains(p)) return;
        if (!e.element_id().empty()) out.emplace_back(e.element_id());
        for (const auto& c : e.child_elements()) self(self, c);
    };
    walk(walk, *h.window().root_element());
    return out;
}

bool holds(const std::vector<std::string>& ids, const std::string& id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// Maximised, scrolled a long way down, restored: a click that comes before any frame at the
// restored size acts on the card the restored grid has at that place, not on what the maximised
// frame had there.
TEST(ProfileGrid, ClickAfterARestoreBeforeAnyFrameActsOnTheCardTheRestoredGridHasThere) {
    constexpr gui::Size kMaximised{1920, 1080}, kRestored{1280, 860};
    const auto maximised_and_scrolled = [&](ShellHarness& h) {
        h.resize(kMaximised);
        h.show(Page::Profiles);
        wheel_in_viewport(h, 250, 48, 50);
    };

    // The restored grid as it settles: an Activate button in the middle of the viewport.
    ShellHarness settled(start_with(many_profiles(300)));
    maximised_and_scrolled(settled);
    ASSERT_GT(first_in_view(settled).first, 150u);
    settled.resize(kRestored);
    settled.platform().draw();
    settled.backend().run_once(settled.app());
    settled.render();
    const gui::Rect v = settled.view().page_scroll.bounds();
    std::optional<std::size_t> target;
    for (const auto& [i, b] : cards_in_view(settled)) {
        if (b.y >= v.y + v.height / 3 && i % 3 == 1) {
            target = i;
            break;
        }
    }
    ASSERT_TRUE(target);
    const gui::Rect button = *settled.bounds("pc-activate-" + std::to_string(*target));
    const gui::Point at{button.x + button.width / 2, button.y + button.height / 2};
    const std::vector<std::string> name = settled.texts("pc-name-" + std::to_string(*target));
    ASSERT_EQ(name.size(), 1u);

    ShellHarness h(start_with(many_profiles(300)));
    maximised_and_scrolled(h);
    EXPECT_FALSE(holds(ids_at(h, at), "pc-activate-" + std::to_string(*target)))
        << "the maximised frame must have something else there for this to tell";
    h.resize(kRestored);
    h.move_to(at, false);
    EXPECT_TRUE(holds(ids_at(h, at), "pc-activate-" + std::to_string(*target))) << "the frame the input met";
    h.press(at);
    h.release(at);
    h.backend().run_once(h.app());
    EXPECT_EQ(h.view().config.active_profile, name.front());
}

// Executable names from a real 35 characters to 900 KiB: each on one line cut with "…" when it does
// not fit, the name in the tooltip (cut there too when longer than a tooltip shows), and Unlink
// inside its card.
TEST(ProfileGrid, LinkedExecutableOfAnyLengthStaysInsideItsCard) {
    std::string no_break(900 * 1024, 'x');
    std::string words;
    while (words.size() < 900 * 1024) words += "game tool ";
    struct Case {
        const char* label;
        std::string exe;
    };
    const std::vector<Case> cases{
        {"monster", "MonsterHunterWildsBenchmarkTool.exe"},
        {"forty", "ThisIsAVeryLongGameExecutableNameOfForty.exe"},
        {"huge_no_break", no_break + ".exe"},
        {"huge_words", words + ".exe"},
    };
    for (const Case& k : cases) {
        config::AppConfig c = many_profiles(3);
        c.profiles[0].linked_exe = k.exe;  // active
        c.profiles[1].linked_exe = k.exe;
        c.profiles[2].linked_exe = "game.exe";
        ShellHarness h(start_with(c));
        h.show(Page::Profiles);
        ASSERT_TRUE(h.save_png(kOut / ("exe_" + std::string(k.label) + ".png")));
        const auto short_row = h.bounds("pc-exe-2");
        ASSERT_TRUE(short_row);
        for (int i : {0, 1}) {
            const std::string n = std::to_string(i);
            const auto card = h.bounds("pc-card-" + n);
            const auto unlink = h.bounds("pc-unlink-" + n);
            const gui::Element* name = h.find("pc-exe-" + n);
            ASSERT_TRUE(card && unlink && name) << k.label;
            EXPECT_TRUE(inside(*unlink, *card)) << k.label << " " << i;
            EXPECT_TRUE(inside(name->bounds(), *card)) << k.label << " " << i;
            EXPECT_LE(name->bounds().right(), unlink->x) << k.label << " " << i;
            EXPECT_EQ(name->bounds().height, short_row->height) << k.label;  // one line
            const auto* shown =
                dynamic_cast<const gui::backends::FtTextLayout*>(name->child_elements().front().node().layout.final_text.get());
            ASSERT_NE(shown, nullptr) << k.label;
            EXPECT_TRUE(shown->text().ends_with("\u2026")) << k.label;
            EXPECT_LT(shown->text().size(), 4096u) << k.label;
            EXPECT_EQ(tooltip_of(h, "pc-exe-" + n), common::clip_line(k.exe, widgets::kTooltipMostCharacters)) << k.label;
        }
        ASSERT_TRUE(h.click("pc-unlink-1"));
        EXPECT_FALSE(h.view().config.profiles[1].linked_exe) << k.label;
    }
}

}  // namespace
}  // namespace tindrale::ui
