/*
 * Tests the Lighting, Audio and Device info pages through ShellHarness, which runs the view over a
 * fake shell. Each test sets fields of the active profile or view, shows a page, then clicks
 * elements by id or presses, moves and releases at points. It checks the stored profile, the
 * view's hue, saturation and value, toasts and their durations, and how many saves the fake
 * recorded. EngineHarness adds a real engine over FakeEngineSystem for cloaking, audio test
 * counters, Bluetooth disconnects and per-move profile publishing. Other tests lay out the
 * Lighting page alone at several widths, compare colour conversions against a data file, and
 * compare rendered pages with golden PNGs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/shell_harness.h"
#include "gui/backends/image_io.h"
#include "gui/layout.h"
#include "test_support/golden_image.h"
#include "ui/pages/device_actions.h"
#include "ui/pages/device_parts.h"
#include "ui/shell/colour_state.h"
#include "ui/widgets/colour.h"
#include "ui/widgets/palette.h"
#include "ui_device_pages/sample_controller.h"
#include "ui_shell/fake_engine.h"

namespace tindrale::ui {
namespace {

using config::LightbarMode;
using test::HarnessStart;
using test::ShellHarness;

// Tall enough that every page fits without scrolling.
HarnessStart tall() {
    HarnessStart start;
    start.size = {1560, 1800};
    return start;
}

// Returns a reference into the view's config, so a test can set fields before show() and read
// afterwards what a click stored there.
config::ControllerProfile& profile(ShellHarness& h) { return h.view().config.active_profile_mut(); }

// Midpoint of a rect in its own coordinates: a rect at x 10 with width 20 gives x 20.
gui::Point centre(const gui::Rect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

// ---------------------------------------------------------------- Lighting

TEST(LightingPage, SwatchSelectionFollowsOverrideModeAndColour) {
    struct Case {
        const char* name;
        bool override_on;
        LightbarMode mode;
        Rgb rgb;
        const char* selected;  // swatch id, or null for none
    };
    // Going by these rows, a swatch is selected only with the override on, in a mode that uses the
    // stored colour (Static, Breathing, TriggerReactive), and when all three channels match
    // exactly.
    const Case cases[] = {
        {"override off", false, LightbarMode::Static, {0, 102, 255}, nullptr},
        {"static cobalt", true, LightbarMode::Static, {0, 102, 255}, "lp-rgb-Cobalt"},
        {"breathing keeps it", true, LightbarMode::Breathing, {255, 0, 0}, "lp-rgb-Crimson"},
        {"trigger keeps it", true, LightbarMode::TriggerReactive, {0, 0, 0}, "lp-rgb-Off"},
        {"rainbow hides it", true, LightbarMode::Rainbow, {0, 102, 255}, nullptr},
        {"battery hides it", true, LightbarMode::BatteryIndicator, {0, 102, 255}, nullptr},
        {"one channel off", true, LightbarMode::Static, {0, 102, 254}, nullptr},
    };
    // Each case gets a fresh harness, so one case's profile and saves never carry into the next.
    for (const auto& k : cases) {
        ShellHarness h(tall());
        auto& p = profile(h);
        p.override_lightbar = k.override_on;
        p.lightbar_mode = k.mode;
        p.lightbar_rgb = k.rgb;
        h.show(Page::Lighting);
        // Every swatch is checked, so each case asserts exactly one selected swatch or none; {0,
        // 102, 254} is one below Cobalt in blue and selects nothing.
        for (const auto& s : kLightbarSwatches) {
            const std::string id = "lp-rgb-" + std::string(s.name);
            const gui::Element* e = h.find(id);
            ASSERT_NE(e, nullptr) << id;
            EXPECT_EQ(e->is_selected(), k.selected != nullptr && id == k.selected) << k.name << " " << id;
        }
    }
}

TEST(LightingPage, SwatchClickTakesTheLightbarAndSaves) {
    struct Case {
        LightbarMode before, after;
    };
    // Modes that ignore the stored colour (Rainbow, BatteryIndicator) switch to Static on a swatch
    // click; Breathing and TriggerReactive keep their mode.
    const Case cases[] = {{LightbarMode::Rainbow, LightbarMode::Static},
                          {LightbarMode::BatteryIndicator, LightbarMode::Static},
                          {LightbarMode::Breathing, LightbarMode::Breathing},
                          {LightbarMode::TriggerReactive, LightbarMode::TriggerReactive}};
    for (const auto& k : cases) {
        ShellHarness h(tall());
        profile(h).lightbar_mode = k.before;
        h.show(Page::Lighting);
        ASSERT_TRUE(h.click("lp-rgb-Cobalt"));
        EXPECT_TRUE(profile(h).override_lightbar);
        EXPECT_EQ(profile(h).lightbar_mode, k.after);
        EXPECT_EQ(profile(h).lightbar_rgb, (Rgb{0, 102, 255}));
        EXPECT_EQ(h.fake().saved.size(), 1u);
        // Hue derived from Cobalt {0, 102, 255}: blue is the maximum, so hue = 60 × (4 + (0 − 102)
        // / 255) = 60 × 3.6 = 216.
        EXPECT_NEAR(h.view().hue, 216.0f, 0.01f);
        // Clicking the selected swatch again stores and saves again.
        ASSERT_TRUE(h.click("lp-rgb-Cobalt"));
        // No selection check short-circuits the click: the second click is a second save.
        EXPECT_EQ(h.fake().saved.size(), 2u);
    }
}

TEST(LightingPage, OffSwatchKeepsTheHue) {
    ShellHarness h(tall());
    h.view().hue = 123.0f;
    h.show(Page::Lighting);
    ASSERT_TRUE(h.click("lp-rgb-Off"));
    EXPECT_EQ(profile(h).lightbar_rgb, (Rgb{0, 0, 0}));
    // Black has no hue of its own, so the Off swatch leaves the view's hue as it was and only
    // zeroes saturation and value.
    EXPECT_EQ(h.view().hue, 123.0f);
    EXPECT_EQ(h.view().saturation, 0.0f);
    EXPECT_EQ(h.view().value, 0.0f);
    h.render();
    EXPECT_EQ(h.texts("lp-colour-status"), std::vector<std::string>{"LED off"});
    // The readout shows the kept hue, not one derived from black.
    EXPECT_EQ(h.texts("lp-hue-readout"), std::vector<std::string>{"Hue 123°"});
}

TEST(LightingPage, ChipsEditTheirFieldAndTheOverride) {
    struct Case {
        const char* id;
        bool override_after;  // starting from off
        bool (*check)(const config::ControllerProfile&);
    };
    // In these rows, chips for the lightbar mode and the player LEDs switch the override on, while
    // the mute, idle, battery-threshold and low-battery chips leave it off; every chip saves
    // exactly once.
    const Case cases[] = {
        {"lp-mode-Breathing", true, [](const config::ControllerProfile& p) { return p.lightbar_mode == LightbarMode::Breathing; }},
        {"lp-mode-Battery", true, [](const config::ControllerProfile& p) { return p.lightbar_mode == LightbarMode::BatteryIndicator; }},
        {"lp-led-P3", true, [](const config::ControllerProfile& p) { return p.player_leds == 21; }},
        {"lp-led-Off", true, [](const config::ControllerProfile& p) { return p.player_leds == 0; }},
        {"lp-bright-Low", true, [](const config::ControllerProfile& p) { return p.player_led_brightness == config::PlayerLedBrightness::Low; }},
        {"lp-mute-Pulse", false, [](const config::ControllerProfile& p) { return p.mic_mute_led == config::MicMuteLedMode::Pulse; }},
        {"lp-idle-3m", false, [](const config::ControllerProfile& p) { return p.idle_dim_secs == 180; }},
        {"lp-bth-30", false, [](const config::ControllerProfile& p) { return p.low_battery_threshold == 30 && p.low_battery_alert; }},
        {"lp-lowbatt-sw", false, [](const config::ControllerProfile& p) { return !p.low_battery_alert; }},
        {"lp-lb-override", true, [](const config::ControllerProfile& p) { return p.lightbar_mode == LightbarMode::Static; }},
    };
    for (const auto& k : cases) {
        ShellHarness h(tall());
        h.show(Page::Lighting);
        ASSERT_TRUE(h.click(k.id)) << k.id;
        EXPECT_EQ(profile(h).override_lightbar, k.override_after) << k.id;
        EXPECT_TRUE(k.check(profile(h))) << k.id;
        EXPECT_EQ(h.fake().saved.size(), 1u) << k.id;
    }
    // A threshold chip switches the flash on; switching it off keeps the threshold.
    ShellHarness h(tall());
    profile(h).low_battery_alert = false;
    h.show(Page::Lighting);
    // The threshold chip turns the alert back on even though the test switched it off first.
    ASSERT_TRUE(h.click("lp-bth-15"));
    EXPECT_TRUE(profile(h).low_battery_alert);
    ASSERT_TRUE(h.click("lp-lowbatt-sw"));
    EXPECT_FALSE(profile(h).low_battery_alert);
    // Turning the alert off keeps the stored threshold of 15, so it comes back when the alert is
    // turned on again.
    EXPECT_EQ(profile(h).low_battery_threshold, 15);
}

TEST(LightingPage, SpeedRowAndBrightnessTexts) {
    struct Case {
        LightbarMode mode;
        float brightness;
        bool speed_row;
        const char* text;
    };
    // The speed row appears only for Breathing and Rainbow. The brightness text is a clamped
    // percentage: −0.3 and NaN show 0%, and 1.5 shows 150%, so values above 1 are not capped.
    const Case cases[] = {{LightbarMode::Static, 0.5f, false, "50%"},
                          {LightbarMode::Breathing, 1.5f, true, "150%"},
                          {LightbarMode::Rainbow, -0.3f, true, "0%"},
                          {LightbarMode::BatteryIndicator, std::nanf(""), false, "0%"},
                          {LightbarMode::TriggerReactive, 1.0f, false, "100%"}};
    for (const auto& k : cases) {
        ShellHarness h(tall());
        profile(h).lightbar_mode = k.mode;
        profile(h).lightbar_brightness = k.brightness;
        h.show(Page::Lighting);
        // The 1.0x speed chip stands for the whole speed row.
        EXPECT_EQ(h.find("lp-spd-1.0x") != nullptr, k.speed_row);
        const auto all = h.all_texts();
        EXPECT_NE(std::find(all.begin(), all.end(), k.text), all.end()) << k.text;
    }
}

TEST(LightingPage, NonFiniteValuesNeverReachTheLayout) {
    const float nan = std::nanf("");
    const float inf = INFINITY;
    struct Case {
        float hue, saturation, value, brightness, speed;
    };
    // Each field in turn gets NaN, +inf or −inf, and Breathing mode keeps the speed row on screen
    // so its chips are checked too.
    const Case cases[] = {{nan, nan, nan, nan, nan}, {inf, inf, -inf, inf, -inf}, {-inf, -inf, inf, -inf, inf}};
    for (const auto& k : cases) {
        ShellHarness h(tall());
        h.view().hue = k.hue;
        h.view().saturation = k.saturation;
        h.view().value = k.value;
        profile(h).lightbar_brightness = k.brightness;
        profile(h).lightbar_speed = k.speed;
        profile(h).lightbar_mode = LightbarMode::Breathing;
        h.show(Page::Lighting);
        // These elements are placed from hue, saturation, value or brightness, so a non-finite
        // bound would show a value that leaked into the layout.
        for (const char* id : {"lp-sv-marker", "lp-sv-square", "lp-hue-strip", "lp-preview"}) {
            const auto b = h.bounds(id);
            ASSERT_TRUE(b) << id;
            EXPECT_TRUE(std::isfinite(b->x) && std::isfinite(b->y) && std::isfinite(b->width) && std::isfinite(b->height)) << id;
        }
        const auto sq = *h.bounds("lp-sv-square");
        const auto marker = *h.bounds("lp-sv-marker");
        // marker.x + 7 must lie within the square's horizontal span even when saturation was
        // infinite.
        EXPECT_GE(marker.x + 7, sq.x);  // the marker stays on the square
        EXPECT_LE(marker.x + 7, sq.x + sq.width);
        // A non-finite hue reads as 0°.
        EXPECT_EQ(h.texts("lp-hue-readout"), std::vector<std::string>{"Hue 0°"});
        // No speed chip matches a non-finite speed, so none is selected.
        for (const auto& c : kSpeedChips) {
            const gui::Element* chip = h.find("lp-spd-" + std::string(c.label));
            ASSERT_NE(chip, nullptr);
            EXPECT_FALSE(chip->is_selected()) << c.label;
        }
    }
}

TEST(LightingPage, NoProfilesShowsBuiltInsAndTheFirstClickCreatesDefault) {
    HarnessStart start = tall();
    start.config.profiles.clear();
    // The active profile names a profile that does not exist, with no profiles at all.
    start.config.active_profile = "Missing";
    ShellHarness h(std::move(start));
    h.show(Page::Lighting);
    const auto all = h.all_texts();
    // With no profile, the page shows built-in values: Passthrough, 100% brightness, and no speed
    // row.
    EXPECT_NE(std::find(all.begin(), all.end(), "Passthrough"), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), "100%"), all.end());
    EXPECT_EQ(h.find("lp-spd-1.0x"), nullptr);
    // The first edit creates a profile named Default holding the clicked colour.
    ASSERT_TRUE(h.click("lp-rgb-Gold"));
    ASSERT_EQ(h.view().config.profiles.size(), 1u);
    EXPECT_EQ(h.view().config.profiles[0].name, "Default");
    EXPECT_EQ(h.view().config.profiles[0].settings.lightbar_rgb, (Rgb{255, 196, 0}));
}

// ---------------------------------------------------------------- picker drags

TEST(ColourSquare, PressDragReleaseSavesOnce) {
    // Runs once releasing over the square and once releasing outside the window's content; both
    // must end the drag with one save.
    for (const bool outside : {false, true}) {
        ShellHarness h(tall());
        h.view().hue = 0.0f;
        h.show(Page::Lighting);
        const auto sq = h.bounds("lp-sv-square");
        ASSERT_TRUE(sq);
        // Top-right corner: the pure hue.
        h.move_to({sq->x + sq->width - 0.01f, sq->y}, false);
        h.press({sq->x + sq->width - 0.01f, sq->y});
        EXPECT_TRUE(h.view().picker_dragging);
        // At hue 0 the top-right corner is full saturation and value: {255, 0, 0}. The press
        // already stores the colour and turns the override on, but saves nothing.
        EXPECT_EQ(profile(h).lightbar_rgb, (Rgb{255, 0, 0}));
        EXPECT_TRUE(profile(h).override_lightbar);
        EXPECT_EQ(h.fake().saved.size(), 0u);
        // Far outside the square: clamped to the edges.
        h.move_to({sq->x - 500, sq->y + 900}, true);
        // A point left of and below the square clamps to saturation 0 and value 0, which is black.
        EXPECT_EQ(profile(h).lightbar_rgb, (Rgb{0, 0, 0}));
        EXPECT_EQ(h.view().saturation, 0.0f);
        EXPECT_EQ(h.view().value, 0.0f);
        h.move_to(centre(*sq), true);
        EXPECT_EQ(h.fake().saved.size(), 0u);
        // The outside release at (−50, −50) shows that the release ends the drag wherever it
        // happens.
        const gui::Point end = outside ? gui::Point{-50, -50} : centre(*sq);
        h.release(end);
        EXPECT_FALSE(h.view().picker_dragging);
        EXPECT_EQ(h.fake().saved.size(), 1u) << outside;
        // Moves after the release change nothing and save nothing.
        const Rgb after = profile(h).lightbar_rgb;
        // A move with no button after the release is ordinary hovering and must not touch the
        // colour.
        h.move_to({sq->x, sq->y}, false);
        EXPECT_EQ(profile(h).lightbar_rgb, after);
        EXPECT_EQ(h.fake().saved.size(), 1u);
    }
}

TEST(ColourSquare, MoveWithoutButtonEndsTheDragAndSaves) {
    ShellHarness h(tall());
    h.show(Page::Lighting);
    const auto sq = h.bounds("lp-sv-square");
    ASSERT_TRUE(sq);
    h.move_to(centre(*sq), false);
    h.press(centre(*sq));
    ASSERT_TRUE(h.view().picker_dragging);
    // A move reported with the button up while dragging is taken as a missed release: the drag
    // ends and saves once.
    h.move_to({sq->x + 10, sq->y + 10}, false);
    EXPECT_FALSE(h.view().picker_dragging);
    EXPECT_EQ(h.fake().saved.size(), 1u);
}

TEST(ColourSquare, PressBeforeLayoutDoesNothing) {
    ShellHarness h(tall());
    // The page is set directly without show(), so nothing has been laid out and the square has no
    // bounds yet.
    h.view().page = Page::Lighting;
    h.view().dragging_slider = static_cast<std::uint8_t>(widgets::SliderKind::Red);
    const Rgb before = profile(h).lightbar_rgb;
    // Calls the square's press handler directly, since without layout there is nothing to click.
    h.update([](TindraleView& v, Cx& cx) { on_begin_color_square_drag(v, {10, 10}, cx); });
    EXPECT_FALSE(h.view().picker_dragging);
    EXPECT_EQ(h.view().dragging_slider, widgets::kNoSlider);  // the other drag still ends
    EXPECT_EQ(profile(h).lightbar_rgb, before);
    EXPECT_FALSE(profile(h).override_lightbar);
}

TEST(HueStrip, DragCommitsEachMoveAndSavesOnce) {
    ShellHarness h(tall());
    h.view().saturation = 0.1f;  // below 0.2: the strip saturates fully
    h.view().value = 0.5f;
    profile(h).lightbar_mode = LightbarMode::Rainbow;
    profile(h).override_lightbar = true;
    h.show(Page::Lighting);
    // slider_bounds holds one track rect per SliderKind, indexed by the kind's value; it exists
    // only after a layout.
    const auto track = (*h.view().slider_bounds)[static_cast<std::size_t>(widgets::SliderKind::Hue)];
    ASSERT_GT(track.width, 1.0f);
    const float y = track.y + track.height / 2;
    h.move_to({track.x, y}, false);
    h.press({track.x, y});
    EXPECT_EQ(h.view().dragging_slider, static_cast<std::uint8_t>(widgets::SliderKind::Hue));
    EXPECT_EQ(profile(h).lightbar_mode, LightbarMode::Static);
    // Saturation is raised to 1 because it was below 0.2, while value 0.5 is kept.
    EXPECT_EQ(h.view().saturation, 1.0f);
    EXPECT_EQ(h.view().value, 0.5f);
    // Hue 0 at the track's left end, with saturation 1 and value 0.5, gives red 0.5 × 255 = 127.5,
    // stored as 128.
    EXPECT_EQ(profile(h).lightbar_rgb, (Rgb{128, 0, 0}));
    h.move_to({track.x + track.width / 3, y}, true);
    // One third along the track is 120°, so the colour becomes {0, 128, 0}; each move commits
    // without saving.
    EXPECT_NEAR(h.view().hue, 120.0f, 0.01f);
    EXPECT_EQ(profile(h).lightbar_rgb, (Rgb{0, 128, 0}));
    h.move_to({track.x + track.width + 300, y}, true);
    // Points past the right end clamp to 359.99 rather than 360, so the hue stays below a full
    // turn.
    EXPECT_FLOAT_EQ(h.view().hue, 359.99f);
    EXPECT_EQ(h.fake().saved.size(), 0u);
    h.render();
    // The readout rounds 359.99 to 360.
    EXPECT_EQ(h.texts("lp-hue-readout"), std::vector<std::string>{"Hue 360°"});
    h.release({-40, -40});  // outside the window's content
    EXPECT_EQ(h.fake().saved.size(), 1u);
    EXPECT_EQ(h.view().dragging_slider, widgets::kNoSlider);
}

TEST(HueStrip, MoveWithoutButtonEndsAndPressBeforeLayoutIsIgnored) {
    {
        ShellHarness h(tall());
        h.show(Page::Lighting);
        const auto track = (*h.view().slider_bounds)[static_cast<std::size_t>(widgets::SliderKind::Hue)];
        const gui::Point p{track.x + track.width / 2, track.y + track.height / 2};
        h.move_to(p, false);
        h.press(p);
        h.move_to({p.x + 30, p.y}, true);
        EXPECT_EQ(h.fake().saved.size(), 0u);
        h.move_to({p.x + 60, p.y}, false);  // the button was let go where the window did not see it
        EXPECT_EQ(h.view().dragging_slider, widgets::kNoSlider);
        EXPECT_EQ(h.fake().saved.size(), 1u);
        const float hue = h.view().hue;
        // After the drag ended, a further buttonless move must leave the hue where the drag left
        // it.
        h.move_to({p.x - 90, p.y}, false);
        EXPECT_EQ(h.view().hue, hue);
        EXPECT_EQ(h.fake().saved.size(), 1u);
    }
    {
        // Before the first layout the strip has no track: a press changes nothing.
        ShellHarness h(tall());
        h.view().page = Page::Lighting;
        h.view().picker_dragging = true;
        const Rgb before = profile(h).lightbar_rgb;
        // Calls the slider press directly before any layout, while a square drag is marked as
        // active.
        h.update([](TindraleView& v, Cx& cx) { widgets::press_slider(v, widgets::SliderKind::Hue, 100.0f, cx); });
        EXPECT_FALSE(h.view().picker_dragging);  // it still ends a square drag
        EXPECT_EQ(h.view().dragging_slider, widgets::kNoSlider);
        EXPECT_EQ(profile(h).lightbar_rgb, before);
        EXPECT_TRUE(h.fake().saved.empty());
    }
}

TEST(HueStrip, AfterTheOffSwatchTheStripGivesTheBrightHue) {
    ShellHarness h(tall());
    h.show(Page::Lighting);
    ASSERT_TRUE(h.click("lp-rgb-Off"));
    h.render();
    // The Off swatch left saturation and value at 0; this checks that the strip still gives a
    // visible colour.
    const auto track = (*h.view().slider_bounds)[static_cast<std::size_t>(widgets::SliderKind::Hue)];
    const gui::Point p{track.x + track.width / 3, track.y + track.height / 2};
    h.move_to(p, false);
    h.press(p);
    h.release(p);
    // One third along is hue 120, and the strip lifts both saturation and value to full, giving
    // {0, 255, 0} instead of black.
    EXPECT_EQ(profile(h).lightbar_rgb, (Rgb{0, 255, 0}));
}

TEST(RgbSliders, RedToTheEndDerivesTheMarker) {
    ShellHarness h(tall());
    profile(h).lightbar_rgb = {0, 102, 255};
    h.show(Page::Lighting);
    const auto track = (*h.view().slider_bounds)[static_cast<std::size_t>(widgets::SliderKind::Red)];
    ASSERT_GT(track.width, 1.0f);
    // The drag starts 1 px inside the red track's right end and ends 40 px past it, so red clamps
    // to 255.
    const gui::Point p{track.x + track.width + 40, track.y + track.height / 2};
    const gui::Point start{track.x + track.width - 1, p.y};
    h.move_to(start, false);
    h.press(start);
    h.move_to(p, true);
    h.release(p);
    EXPECT_EQ(profile(h).lightbar_rgb, (Rgb{255, 102, 255}));
    // Saturation and value are derived again from the new colour; the hue argument 0 is passed in,
    // and the test compares only saturation and value.
    const Hsv want = rgb_to_hsv(255, 102, 255, 0);
    EXPECT_FLOAT_EQ(h.view().saturation, want.s);
    EXPECT_FLOAT_EQ(h.view().value, want.v);
    // Press, move and release together make one save.
    EXPECT_EQ(h.fake().saved.size(), 1u);
}

// The Lighting page alone, laid out in a page area `width` px wide (the window's minimum size
// keeps the shell from giving it less than 730 px).
struct LaidOutPage {
    // Root holding the page alone, so bounds reflect only the page's own layout and not the shell
    // around it.
    gui::Element root;
    std::optional<gui::Rect> bounds(std::string_view id) const {
        const gui::Element* e = gui::find_element(root, id);
        return e ? std::optional<gui::Rect>(e->bounds()) : std::nullopt;
    }
};

LaidOutPage lay_out_lighting_page(ShellHarness& h, float width) {
    std::optional<gui::Element> page;
    // Renders the page through the view inside update so it gets a context; the element is moved
    // into a fixed-width wrapper.
    h.update([&](TindraleView& v, Cx& cx) { page.emplace(v.render_lighting_page(cx)); });
    LaidOutPage out{gui::div().w(gui::px(width)).font_family(widgets::kTextFamily).child(std::move(*page))};
    // The available height of 4000 lets the page take its natural height without scrolling.
    gui::layout_tree(out.root, {width, 4000}, h.app().text_system(), {});
    return out;
}

// Narrow page areas keep the fixed sizes and put what no longer fits under its neighbour: the
// LED card under the colour card, the picker's side column under the square, each row of four
// swatches into two pairs. The cards stack once the colour card would hold less than a row of
// four swatches, in a page area below 938 px; below the window's minimum the page reaches the
// wraps inside the colour card, which the stacking otherwise keeps away.
TEST(LightingPage, NarrowPageAreasStackTheCardsAndWrapThePickerAndSwatches) {
    struct Case {
        float width;  // of the page area
        bool cards_stacked;
        bool column_under_square;
        std::size_t per_line;  // swatches of the first row of four on each of its lines
    };
    // 938 px is the last width where the cards sit side by side; 937 stacks them. From 494 down,
    // the picker column drops under the square and swatches go two to a line.
    const Case cases[] = {
        {1530, false, false, 4},  // 1920 x 1080
        {1170, false, false, 4},  // 1560 x 940
        {994, false, false, 4},   // 1120 x 700, sidebar closed
        {938, false, false, 4},
        {937, true, false, 4},
        {730, true, false, 4},  // 1120 x 700
        {494, true, true, 2},
        {400, true, true, 2},
    };
    // Treats positions within half a pixel as equal, to absorb layout rounding.
    const auto near = [](float a, float b) { return std::fabs(a - b) < 0.5f; };
    // One harness serves every width, because each layout is built afresh from the view.
    ShellHarness h;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.width);
        const LaidOutPage page = lay_out_lighting_page(h, k.width);
        const auto colour = page.bounds("lp-colour-card");
        const auto leds = page.bounds("lp-led-card");
        const auto square = page.bounds("lp-sv-square");
        const auto side = page.bounds("lp-picker-side");
        const auto readout = page.bounds("lp-hue-readout");
        const auto strip = page.bounds("lp-hue-strip");
        ASSERT_TRUE(colour && leds && square && side && readout && strip);

        EXPECT_FLOAT_EQ(leds->width, 360.0f);
        // The colour card never overflows the page area, at any width.
        EXPECT_LE(colour->x + colour->width, k.width + 0.5f);
        if (k.cards_stacked) {
            EXPECT_TRUE(near(leds->x, colour->x));
            // Stacked cards are left-aligned, with the LED card 16 px below the colour card; side
            // by side, they share a top edge with a 16 px gap.
            EXPECT_TRUE(near(leds->y, colour->y + colour->height + 16));
        } else {
            EXPECT_TRUE(near(leds->y, colour->y));
            EXPECT_TRUE(near(leds->x, colour->x + colour->width + 16));
        }

        EXPECT_FLOAT_EQ(square->width, 192.0f);
        EXPECT_FLOAT_EQ(square->height, 148.0f);
        if (k.column_under_square) {
            EXPECT_TRUE(near(side->x, square->x));
            // The side column sits 20 px under or beside the square, matching the cases'
            // column_under_square flag.
            EXPECT_TRUE(near(side->y, square->y + square->height + 20));
        } else {
            EXPECT_TRUE(near(side->y, square->y));
            EXPECT_TRUE(near(side->x, square->x + square->width + 20));
        }
        // The side column and everything in it stay inside the colour card's padding.
        EXPECT_LE(side->x + side->width, colour->x + colour->width - 21);
        EXPECT_GE(readout->x, side->x);
        EXPECT_LE(readout->x + readout->width, side->x + side->width + 0.5f);
        EXPECT_TRUE(near(strip->width, side->width));
        for (const char* track : {"lp-rgb-track-R", "lp-rgb-track-G", "lp-rgb-track-B"}) {
            const auto t = page.bounds(track);
            ASSERT_TRUE(t) << track;
            // Each RGB track keeps at least 186 px of width, and still fits inside the side
            // column.
            EXPECT_GE(t->width, 186.0f) << track;
            EXPECT_LE(t->x + t->width, side->x + side->width + 0.5f) << track;
        }

        std::vector<gui::Rect> tiles;
        for (const auto& s : kLightbarSwatches) {
            const auto b = page.bounds("lp-rgb-" + std::string(s.name));
            ASSERT_TRUE(b) << s.name;
            // Swatch tiles keep a minimum width of 124 px and stay within the card's 21 px
            // margins.
            EXPECT_GE(b->width, 124.0f) << s.name;
            EXPECT_GE(b->x, colour->x + 21) << s.name;
            EXPECT_LE(b->x + b->width, colour->x + colour->width - 21 + 0.5f) << s.name;
            for (const auto& other : tiles) {
                // Pairwise intersection: an overlap of half a pixel or less in either direction
                // counts as touching, not overlapping.
                const gui::Rect both = gui::intersect(*b, other);
                EXPECT_TRUE(both.width <= 0.5f || both.height <= 0.5f) << s.name;
            }
            tiles.push_back(*b);
        }
        for (std::size_t i = 0; i < 4; ++i) {
            const std::size_t line = i / k.per_line;
            EXPECT_TRUE(near(tiles[i].y, tiles[line * k.per_line].y)) << i;
            if (line > 0) {
                EXPECT_GT(tiles[i].y, tiles[(line - 1) * k.per_line].y) << i;
            }
        }
    }
}

// The picker's conversions against Python's colorsys (data/picker_colorsys.txt, made by
// data/make_picker_cases.py): stored colours to hue, saturation and value as the view derives
// them, and square positions to stored colours.
TEST(PickerSync, AgreesWithColorsys) {
    // The data file is read from the source tree. A missing file fails the test instead of passing
    // with zero rows.
    std::ifstream in(std::string(TINDRALE_SOURCE_DIR) + "/tests/ui_device_pages/data/picker_colorsys.txt");
    ASSERT_TRUE(in);
    std::string line;
    int rgb_rows = 0, square_rows = 0, off_by_one = 0;
    while (std::getline(in, line)) {
        // Blank lines and lines starting with # are skipped; every other row starts with its kind,
        // rgb or square.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream row(line);
        std::string kind;
        row >> kind;
        if (kind == "rgb") {
            int r, g, b;
            float hue, s, v;
            row >> r >> g >> b >> hue >> s >> v;
            // 42 is the hue to fall back on. For grey or black, where colorsys gives no meaningful
            // hue, the fallback hue is expected back unchanged.
            const Hsv got = rgb_to_hsv(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                       static_cast<std::uint8_t>(b), 42.0f);
            const bool grey = s < 0.01f || v < 0.01f;
            EXPECT_NEAR(got.h, grey ? 42.0f : hue, 0.01f) << line;
            EXPECT_NEAR(got.s, s, 1e-5f) << line;
            EXPECT_NEAR(got.v, v, 1e-5f) << line;
            // And back: the derived values give the stored colour again.
            if (!grey) {
                // Round trip for coloured rows: converting the derived hue, saturation and value
                // back must give the exact stored bytes.
                EXPECT_EQ(rgb_from_low_red(widgets::hsv_to_rgb(got.h, got.s, got.v)), (Rgb{(std::uint8_t)r, (std::uint8_t)g, (std::uint8_t)b})) << line;
            }
            ++rgb_rows;
        } else if (kind == "square") {
            float hue, s, v;
            int r, g, b;
            row >> hue >> s >> v >> r >> g >> b;
            const Rgb got = rgb_from_low_red(widgets::hsv_to_rgb(hue, s, v));
            // Square rows allow each channel to differ by at most one from colorsys, from
            // rounding.
            const int d = std::max({std::abs(got[0] - r), std::abs(got[1] - g), std::abs(got[2] - b)});
            EXPECT_LE(d, 1) << line;
            off_by_one += d == 1;
            ++square_rows;
        }
    }
    EXPECT_GT(rgb_rows, 200);
    EXPECT_GT(square_rows, 200);
    // The row counts guard against a truncated file, and off-by-one channels must stay under 5% of
    // square rows.
    EXPECT_LT(off_by_one, square_rows / 20);
}

// ---------------------------------------------------------------- Audio

TEST(AudioPage, SwitchesChipsAndVirtualAudioDevice) {
    ShellHarness h(tall());
    h.show(Page::Audio);
    ASSERT_TRUE(h.click("va-mic-toggle"));
    EXPECT_TRUE(profile(h).virtual_mic_device);
    // Turning the microphone on also turns on the shared virtual audio device.
    EXPECT_TRUE(profile(h).virtual_audio_device);
    ASSERT_TRUE(h.click("va-speaker-toggle"));
    ASSERT_TRUE(h.click("va-speaker-toggle"));
    EXPECT_FALSE(profile(h).virtual_speaker_device);
    // The virtual audio device stays on while either the microphone or the speaker is on.
    EXPECT_TRUE(profile(h).virtual_audio_device);  // the microphone keeps it
    ASSERT_TRUE(h.click("va-mic-toggle"));
    EXPECT_FALSE(profile(h).virtual_audio_device);
    ASSERT_TRUE(h.click("bt-route-Built-in speaker"));
    EXPECT_EQ(profile(h).bt_audio_route, config::BtAudioRoute::Speaker);
    ASSERT_TRUE(h.click("bt-route-Built-in speaker"));  // the selected chip saves again
    ASSERT_TRUE(h.click("bt-mic-route-Headset jack"));
    EXPECT_EQ(profile(h).bt_mic_route, config::BtMicRoute::Headset);
    ASSERT_TRUE(h.click("bt-hap-toggle"));
    EXPECT_TRUE(profile(h).bt_haptics_enabled);
    // Eight saves: four toggle clicks, the speaker route chip twice, the mic route chip, and the
    // haptics toggle.
    EXPECT_EQ(h.fake().saved.size(), 8u);
    // Without an engine the tests do nothing and save nothing.
    ASSERT_TRUE(h.click("bt-test-speaker"));
    ASSERT_TRUE(h.click("bt-test-haptics"));
    EXPECT_EQ(h.fake().saved.size(), 8u);
    // click returns false because no settings link exists while usbip is installed.
    ASSERT_TRUE(h.click("va-open-settings") == false);  // the driver is installed: no note
}

TEST(AudioPage, HintsAndDriverNote) {
    struct Case {
        bool usbip, hidhide, mic;
        config::EmulationMode emulation;
        bool note, hint, button;
    };
    using E = config::EmulationMode;
    // Per these rows, the driver note and its settings link appear only without usbip. The cloak
    // hint needs the virtual microphone on. Its enable button appears only when HidHide is
    // installed and emulation is not None.
    const Case cases[] = {
        {true, true, false, E::Xbox360, false, false, false},
        {false, true, false, E::Xbox360, true, false, false},
        {false, true, true, E::Xbox360, true, true, true},  // both: the note first
        {true, true, true, E::None, false, true, false},
        {true, false, true, E::DualSense, false, true, false},
    };
    for (const auto& k : cases) {
        ShellHarness h(tall());
        h.view().usbip_installed = k.usbip;
        h.view().hidhide_installed = k.hidhide;
        profile(h).virtual_mic_device = k.mic;
        profile(h).emulation = k.emulation;
        h.show(Page::Audio);
        EXPECT_EQ(h.find("va-driver-note") != nullptr, k.note);
        EXPECT_EQ(h.find("va-open-settings") != nullptr, k.note);
        EXPECT_EQ(h.find("va-cloak-hint") != nullptr, k.hint);
        EXPECT_EQ(h.find("va-enable-cloak") != nullptr, k.button);
        if (k.note && k.hint) {
            // With both shown, the driver note sits above the cloak hint.
            EXPECT_LT(h.bounds("va-driver-note")->y, h.bounds("va-cloak-hint")->y);
        }
    }
    ShellHarness h(tall());
    h.view().usbip_installed = false;
    h.show(Page::Audio);
    // The note's link only changes page and saves nothing.
    ASSERT_TRUE(h.click("va-open-settings"));
    EXPECT_EQ(h.view().page, Page::Settings);
    EXPECT_TRUE(h.fake().saved.empty());
}

TEST(AudioPage, SliderStepsAndTexts) {
    struct Case {
        widgets::SliderKind kind;
        float x;
        float config::ControllerProfile::*field;
        float want;
    };
    using K = widgets::SliderKind;
    // x is the fraction along the track. Mic gain spans 0 to 2, so 0.33 lands near 0.66 and is
    // stored as 0.7; 0.126 of haptics gain becomes 0.15.
    const Case cases[] = {
        {K::SpeakerVolume, 0.41f, &config::ControllerProfile::bt_speaker_volume, 0.4f},
        {K::SpeakerVolume, 1.0f, &config::ControllerProfile::bt_speaker_volume, 1.0f},
        {K::HapticsGain, 0.126f, &config::ControllerProfile::bt_haptics_gain, 0.15f},
        {K::MicGain, 1.0f, &config::ControllerProfile::bt_mic_gain, 2.0f},
        {K::MicGain, 0.0f, &config::ControllerProfile::bt_mic_gain, 0.0f},
        {K::MicGain, 0.33f, &config::ControllerProfile::bt_mic_gain, 0.7f},
    };
    for (const auto& k : cases) {
        ShellHarness h(tall());
        h.show(Page::Audio);
        const auto track = (*h.view().slider_bounds)[static_cast<std::size_t>(k.kind)];
        ASSERT_GT(track.width, 1.0f);
        // The click point is kept at least half a pixel inside the right end, so x 1.0 still lands
        // on the track.
        const gui::Point p{track.x + std::min(k.x * track.width, track.width - 0.5f), track.y + track.height / 2};
        h.move_to(p, false);
        h.press(p);
        h.release(p);
        EXPECT_FLOAT_EQ(profile(h).*k.field, k.want);
        EXPECT_EQ(h.fake().saved.size(), 1u);
    }
    struct Texts {
        float volume, gain, haptics;
        std::vector<std::string> want;
    };
    const float nan = std::nanf("");
    const float inf = INFINITY;
    // The expected strings pin how out-of-range values are formatted: NaN and −inf show 0%, and
    // +inf shows 4294967295%.
    const Texts texts[] = {{0.8f, 1.0f, 0.75f, {"80%", "100%", "75%"}},
                           {nan, inf, -inf, {"0%", "4294967295%", "0%"}},
                           {1.5f, 2.0f, 0.05f, {"150%", "200%", "5%"}}};
    for (const auto& t : texts) {
        ShellHarness h(tall());
        profile(h).bt_speaker_volume = t.volume;
        profile(h).bt_mic_gain = t.gain;
        profile(h).bt_haptics_gain = t.haptics;
        h.show(Page::Audio);
        const auto all = h.all_texts();
        for (const auto& w : t.want) EXPECT_NE(std::find(all.begin(), all.end(), w), all.end()) << w;
    }
}

TEST(AudioPage, LevelsAndMicStatusFollowTheSelectedController) {
    ShellHarness h(tall());
    engine::ControllerSnapshot c;
    c.speaker_level = 255;
    c.mic_level = 7;
    c.haptics_level = 0;
    c.mic_muted = true;
    c.headset_mic = true;
    h.add_controller(c);
    h.show(Page::Audio);
    const auto all = h.all_texts();
    // The three levels are shown as raw numbers, including the full 255 and zero.
    for (const char* w : {"255", "7", "0"}) EXPECT_NE(std::find(all.begin(), all.end(), w), all.end()) << w;
    EXPECT_EQ(h.texts("va-mic-status"), std::vector<std::string>{"Muted on controller — press the mute button to unmute."});
    // With one controller, index 3 selects nothing, and the status falls back to the text shown
    // with no muted controller.
    h.view().selected_device = 3;  // out of range: nothing selected
    h.render();
    EXPECT_EQ(h.texts("va-mic-status"),
              std::vector<std::string>{"Opens automatically when an app records from the DualSense microphone."});
}

// ---------------------------------------------------------------- Device info

TEST(DeviceInfoPage, CopyInfoPutsTheTextOnTheClipboard) {
    ShellHarness h(tall());
    engine::ControllerSnapshot c;
    c.product_id = 0x0CE6;
    c.connected_secs = 3725;
    h.add_controller(c);
    h.show(Page::DeviceInfo);
    ASSERT_TRUE(h.click("di-copy-btn"));
    // The expected clipboard text is built by the same helpers the page uses, from the added
    // controller's fields.
    const std::string want = device_info_text(device_info_fields(true, c));
    EXPECT_EQ(h.app().read_clipboard(), want);
    EXPECT_EQ(h.view().toast, std::optional<std::string>("Device info copied to clipboard"));
    // A successful copy shows its toast for 4 seconds, measured on the harness clock.
    EXPECT_EQ(*h.view().toast_until - h.clock().now(), std::chrono::seconds(4));
    EXPECT_TRUE(h.fake().saved.empty());
}

TEST(DeviceInfoPage, FailedCopyShowsTheReasonForSevenSeconds) {
    ShellHarness h(tall());
    h.show(Page::DeviceInfo);
    // Makes the fake backend's clipboard writes fail with this reason; the toast must carry it.
    h.backend().fail_clipboard_writes("clipboard is owned by another program");
    ASSERT_TRUE(h.click("di-copy-btn"));
    EXPECT_EQ(h.view().toast, std::optional<std::string>("Could not copy device info: clipboard is owned by another program"));
    EXPECT_EQ(*h.view().toast_until - h.clock().now(), std::chrono::seconds(7));
    // A failed write leaves the clipboard empty, and its toast lasts 7 seconds instead of 4.
    EXPECT_EQ(h.app().read_clipboard(), std::nullopt);
}

TEST(DeviceInfoPage, TilesChipsAndDisconnectButton) {
    ShellHarness h(tall());
    h.show(Page::DeviceInfo);
    const auto all = h.all_texts();
    EXPECT_NE(std::find(all.begin(), all.end(), "Disconnected"), all.end());
    EXPECT_EQ(h.find("di-bt-disc-now"), nullptr);
    // 7 matches no chip, so each chip click below is a real change and a save.
    h.view().config.bt_idle_disconnect_mins = 7;
    ASSERT_TRUE(h.click("di-bt-idle-0"));
    EXPECT_EQ(h.view().config.bt_idle_disconnect_mins, 0);
    ASSERT_TRUE(h.click("di-bt-idle-30"));
    EXPECT_EQ(h.view().config.bt_idle_disconnect_mins, 30);
    EXPECT_EQ(h.fake().saved.size(), 2u);

    engine::ControllerSnapshot bt;
    bt.transport = protocol::Transport::Bluetooth;
    bt.mac = {1, 2, 3, 4, 5, 6};
    h.add_controller(bt);
    h.render();
    // Disconnect now appears only once a Bluetooth controller with a MAC is present.
    ASSERT_NE(h.find("di-bt-disc-now"), nullptr);
    // Without an engine: no request, no toast.
    ASSERT_TRUE(h.click("di-bt-disc-now"));
    // Without an engine, the click sends no disconnect and shows no toast.
    EXPECT_TRUE(h.fake().bt_disconnects.empty());
    EXPECT_FALSE(h.view().toast);
}

// ---------------------------------------------------------------- with a running engine

// A harness whose view runs a real engine over a fake system (no controllers of its own).
struct EngineHarness {
    // Calls start while constructing h; this relies on system being declared first, so the fake
    // system already exists.
    explicit EngineHarness(bool hidhide = true, config::AppConfig config = config::AppConfig::defaults())
        : h(start(hidhide, std::move(config))) {}
    HarnessStart start(bool hidhide, config::AppConfig config) {
        HarnessStart s = tall();
        // The engine runs over the fake system with the same config the view is given.
        s.engine = system.start(config);
        s.config = std::move(config);
        s.drivers.hidhide = hidhide;
        return s;
    }
    test::FakeEngineSystem system;  // outlives the engine
    ShellHarness h;
};

TEST(AudioPageWithEngine, MicrophoneSwitchCloaksOnlyWhenItShould) {
    using E = config::EmulationMode;
    struct Case {
        const char* name;
        bool hidhide;
        E emulation;
        bool already_cloaked;
        bool cloak_fails;
        std::size_t cloak_calls;
        bool cloak_physical;
        const char* toast;  // null: none
    };
    // Per these rows, turning the microphone on cloaks only with HidHide installed, not already
    // cloaked, and emulating a controller. A failed cloak keeps cloak_physical off and shows the
    // error for 7 seconds.
    const Case cases[] = {
        {"cloaks", true, E::Xbox360, false, false, 1, true, nullptr},
        {"already cloaked", true, E::Xbox360, true, false, 0, false, nullptr},
        {"passthrough", true, E::None, false, false, 0, false, nullptr},
        {"no HidHide", false, E::DualSense, false, false, 0, false, nullptr},
        {"cloak fails", true, E::DualShock4, false, true, 1, false, "HidHide error: OS error in DeviceIoControl: code 5"},
    };
    for (const auto& k : cases) {
        EngineHarness e(k.hidhide);
        ShellHarness& h = e.h;
        profile(h).emulation = k.emulation;
        if (k.already_cloaked) {
            ASSERT_TRUE(h.view().engine->set_cloak(true));
            // Clears the call log after cloaking, so only calls made by the click are counted.
            e.system.cloak->calls.clear();
        }
        e.system.cloak->fail = k.cloak_fails;
        h.show(Page::Audio);
        ASSERT_TRUE(h.click("va-mic-toggle")) << k.name;
        EXPECT_TRUE(profile(h).virtual_mic_device) << k.name;
        EXPECT_EQ(e.system.cloak->calls.size(), k.cloak_calls) << k.name;
        EXPECT_EQ(h.view().config.cloak_physical, k.cloak_physical) << k.name;
        // The profile change is saved once even when the cloak fails, and the saved config holds
        // the cloak state that resulted.
        EXPECT_EQ(h.fake().saved.size(), 1u) << k.name;  // saved whatever the cloak did
        EXPECT_EQ(h.fake().saved.back().cloak_physical, k.cloak_physical) << k.name;
        if (k.toast) {
            EXPECT_EQ(h.view().toast, std::optional<std::string>(k.toast)) << k.name;
            EXPECT_EQ(*h.view().toast_until - h.clock().now(), std::chrono::seconds(7)) << k.name;
        } else {
            EXPECT_FALSE(h.view().toast) << k.name;
        }
        // Switching the microphone off never touches the cloak.
        const std::size_t calls = e.system.cloak->calls.size();
        ASSERT_TRUE(h.click("va-mic-toggle"));
        EXPECT_EQ(e.system.cloak->calls.size(), calls) << k.name;
    }
}

TEST(AudioPageWithEngine, EnableCloakingButton) {
    for (const bool fails : {false, true}) {
        EngineHarness e;
        ShellHarness& h = e.h;
        profile(h).virtual_mic_device = true;
        e.system.cloak->fail = fails;
        h.show(Page::Audio);
        ASSERT_NE(h.find("va-cloak-hint"), nullptr);
        ASSERT_TRUE(h.click("va-enable-cloak"));
        EXPECT_EQ(h.view().config.cloak_physical, !fails);
        // A failed cloak saves nothing, unlike the microphone switch, which saves whatever the
        // cloak does.
        EXPECT_EQ(h.fake().saved.size(), fails ? 0u : 1u);
        h.render();
        // The hint stays on screen only while the cloak failed, so the user can retry.
        EXPECT_EQ(h.find("va-cloak-hint") != nullptr, fails);  // the cloak in effect removes the hint
        if (fails) {
            EXPECT_EQ(h.view().toast, std::optional<std::string>("HidHide error: OS error in DeviceIoControl: code 5"));
            EXPECT_EQ(*h.view().toast_until - h.clock().now(), std::chrono::seconds(7));
        }
    }
}

TEST(AudioPageWithEngine, TestButtonsBumpTheCountersAndSaveNothing) {
    EngineHarness e;
    ShellHarness& h = e.h;
    h.show(Page::Audio);
    auto& requests = *h.view().engine->cells().audio_test;
    // Counter set to the 32-bit maximum: one speaker test wraps it to 0.
    requests.speaker_test = 0xFFFFFFFF;  // the counters wrap
    ASSERT_TRUE(h.click("bt-test-speaker"));
    ASSERT_TRUE(h.click("bt-test-haptics"));
    ASSERT_TRUE(h.click("bt-test-haptics"));
    // Each click bumps its counter by one: 0xFFFFFFFF + 1 wraps to 0, and two haptics clicks give
    // 2.
    EXPECT_EQ(requests.speaker_test.load(), 0u);
    EXPECT_EQ(requests.haptics_test.load(), 2u);
    EXPECT_TRUE(h.fake().saved.empty());
    EXPECT_FALSE(h.view().toast);
}

TEST(DeviceInfoPageWithEngine, DisconnectNowReportsTheOutcome) {
    for (const bool fails : {false, true}) {
        EngineHarness e;
        ShellHarness& h = e.h;
        engine::ControllerSnapshot bt;
        bt.transport = protocol::Transport::Bluetooth;
        bt.mac = {0xA0, 0xAB, 0x51, 0x01, 0x02, 0x0F};
        h.add_controller(bt);
        if (fails) h.fake().bt_disconnect_error = hid::bt_power::DisconnectError::no_radio("not present");
        h.show(Page::DeviceInfo);
        ASSERT_TRUE(h.click("di-bt-disc-now"));
        // The MAC's bytes go into a 64-bit address with mac[0] as the lowest byte: {A0, AB, 51,
        // 01, 02, 0F} becomes 0x0F0201'51ABA0.
        EXPECT_EQ(h.fake().bt_disconnects, std::vector<std::uint64_t>{0x0F'02'01'51'AB'A0ull});
        EXPECT_EQ(h.view().toast, std::optional<std::string>(fails ? "Bluetooth disconnect failed: No Bluetooth radio found: not present"
                                                                   : "Bluetooth controller disconnected"));
        // A success toast lasts 4 seconds and a failure 7; both outcomes leave the config unsaved.
        EXPECT_EQ(*h.view().toast_until - h.clock().now(), std::chrono::seconds(fails ? 7 : 4));
        EXPECT_TRUE(h.fake().saved.empty());
    }
}

TEST(ColourSquareWithEngine, EveryMoveReachesTheEngineAndTheReleaseSavesOnce) {
    EngineHarness e;
    ShellHarness& h = e.h;
    h.view().hue = 120.0f;
    h.show(Page::Lighting);
    const auto sq = h.bounds("lp-sv-square");
    ASSERT_TRUE(sq);
    const auto& cell = *h.view().engine->cells().profile;
    // Starts with the snapshot published before the drag, so each move can be compared against the
    // one before it.
    std::vector<std::shared_ptr<const engine::ProfileSnapshot>> published{cell.load()};
    const gui::Point points[] = {{sq->x + 1, sq->y + 1}, {sq->x + 40, sq->y + 30}, {sq->x + 150, sq->y + 100},
                                 {sq->x + 400, sq->y - 300}};
    h.move_to(points[0], false);
    h.press(points[0]);
    for (std::size_t i = 0; i < std::size(points); ++i) {
        if (i > 0) h.move_to(points[i], true);
        // A new snapshot for each position, holding the colour the view just stored.
        published.push_back(cell.load());
        // Each position must publish a new snapshot object, not reuse the previous one.
        EXPECT_NE(published[published.size() - 1], published[published.size() - 2]) << i;
        // The engine's active profile must already hold the colour the view stored at this point
        // of the drag.
        EXPECT_EQ(h.view().engine->settings().active_profile_mut().lightbar_rgb, profile(h).lightbar_rgb) << i;
        EXPECT_TRUE(h.fake().saved.empty()) << i;
    }
    // The last point is far right of and above the square, so it clamps to full saturation and
    // value; at hue 120 that is {0, 255, 0}.
    EXPECT_EQ(profile(h).lightbar_rgb, (Rgb{0, 255, 0}));  // clamped to the top-right corner
    h.release(points[3]);
    EXPECT_EQ(h.fake().saved.size(), 1u);
    // The single save on release holds the final colour.
    EXPECT_EQ(h.fake().saved[0].profiles[0].settings.lightbar_rgb, (Rgb{0, 255, 0}));
}

// ---------------------------------------------------------------- images

using test::bluetooth_edge;

// Sets nearly every Lighting and Audio field away from its default, so the customised golden
// images show non-default states.
void customise(config::ControllerProfile& p) {
    p.override_lightbar = true;
    p.lightbar_mode = LightbarMode::Breathing;
    p.lightbar_rgb = {255, 102, 255};
    p.lightbar_brightness = 0.6f;
    p.lightbar_speed = 1.5f;
    p.player_leds = 10;
    p.player_led_brightness = config::PlayerLedBrightness::Medium;
    p.mic_mute_led = config::MicMuteLedMode::Pulse;
    p.low_battery_alert = false;
    p.low_battery_threshold = 30;
    p.idle_dim_secs = 180;
    p.virtual_speaker_device = true;
    p.virtual_mic_device = true;
    p.bt_audio_route = config::BtAudioRoute::Headphones;
    p.bt_mic_route = config::BtMicRoute::Internal;
    p.bt_speaker_volume = 0.45f;
    p.bt_mic_gain = 1.6f;
    p.bt_haptics_enabled = true;
    p.bt_haptics_gain = 0.3f;
}

struct GoldenCase {
    const char* name;
    Page page;
    const char* root;  // the page's own element, the image cut to it; none: the whole window
    bool customised;
    // Tall enough that the whole page is in view without scrolling.
    gui::Size size = {1560, 1480};  // the default: the whole page in view
    bool scrolled_to_end = false;
};

class DevicePageImage : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(DevicePageImage, MatchesItsGoldenImage) {
    const GoldenCase& k = GetParam();
    HarnessStart start;
    start.size = k.size;
    ShellHarness h(std::move(start));
    if (k.customised) {
        customise(profile(h));
        h.view().config.bt_idle_disconnect_mins = 10;
        h.view().usbip_installed = false;
        // Derives the view's hue, saturation and value from the customised colour, so the picker
        // matches the stored colour.
        h.view().sync_lightbar_hsv();
        h.add_controller(bluetooth_edge());
    }
    h.show(k.page);
    if (k.scrolled_to_end) {
        ASSERT_GT(h.view().page_scroll.max_offset().height, 0.0f);
        // Scrolls by the full maximum offset, to render the bottom of the page; the assertion
        // ensures there is something to scroll.
        h.view().page_scroll.scroll_by(h.view().page_scroll.max_offset().height);
    }
    const gui::Image frame = h.render();
    gui::Image actual = frame;
    if (k.root) {
        const auto root = h.bounds(k.root);
        ASSERT_TRUE(root);
        // Crops the frame to the page's own element, so the comparison ignores the rest of the
        // window.
        actual = tindrale::test::crop_image(frame, *root);
    }
    const std::string file = std::string("page-") + k.name + ".png";
    const std::filesystem::path out = std::filesystem::path(TINDRALE_RENDER_OUT_DIR);
    std::filesystem::create_directories(out);
    // Both the full window and the compared image are written to the output directory for
    // inspection.
    ASSERT_TRUE(gui::backends::write_png(frame, out / ("window-" + file)));
    ASSERT_TRUE(gui::backends::write_png(actual, out / file));
    // Compares the cropped image with the golden file of the same name in the source tree, passing
    // the output directory along.
    tindrale::test::expect_matches_golden(actual, std::filesystem::path(TINDRALE_SOURCE_DIR) / "tests/ui_device_pages/golden" / file,
                                          out);
}

// The two 1120 by 700 cases render the whole window without cropping, once at the top and once
// scrolled to the end.
INSTANTIATE_TEST_SUITE_P(Pages, DevicePageImage,
                         ::testing::Values(GoldenCase{"lighting", Page::Lighting, "lp-page", false},
                                           GoldenCase{"lighting-custom", Page::Lighting, "lp-page", true},
                                           // The smallest window with the sidebar open: the cards
                                           // stand one under the other.
                                           GoldenCase{"lighting-1120x700-top", Page::Lighting, nullptr, true, {1120, 700}},
                                           GoldenCase{"lighting-1120x700-end", Page::Lighting, nullptr, true, {1120, 700},
                                                      true},
                                           GoldenCase{"audio", Page::Audio, "va-page", false},
                                           GoldenCase{"audio-custom", Page::Audio, "va-page", true},
                                           GoldenCase{"device-info", Page::DeviceInfo, "di-page", false},
                                           GoldenCase{"device-info-custom", Page::DeviceInfo, "di-page", true}),
                         tindrale::test::GoldenCaseName());

}  // namespace
}  // namespace tindrale::ui
