// The controls that ask for a second click, on their pages in the headless main window: a
// double-click never confirms, a second click after the double-click time does, a click elsewhere
// disarms, only the clicked card of two same-named profiles arms, and the armed looks as PNGs.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fakes/shell_harness.h"
#include "ui/pages/confirm_click.h"
#include "ui/pages/profile_actions.h"
#include "ui/widgets/tooltip.h"

namespace tindrale::ui {
namespace {

using std::chrono::milliseconds;
using test::HarnessStart;
using test::ShellHarness;

const std::filesystem::path kOut = std::filesystem::path(TINDRALE_RENDER_OUT_DIR) / "two_click";

config::NamedProfile named(std::string name) { return config::NamedProfile{std::move(name), std::nullopt, {}}; }

// Three profiles, each with something that every one of the four controls would discard.
config::AppConfig edited() {
    config::AppConfig c = config::AppConfig::defaults();
    c.dsu_port = 4000;
    c.profiles = {named("Default"), named("Race"), named("Shooter")};
    for (auto& p : c.profiles) {
        p.settings.emulation = config::EmulationMode::DualSense;
        p.settings.button_map.cross = config::PadButton::Circle;
        p.settings.action_map.l2 = config::ButtonAction::Media{config::MediaKey::NextTrack};
    }
    c.active_profile = "Race";
    return c;
}

// Tall enough that each control is on screen without scrolling.
ShellHarness open_with(config::AppConfig config) {
    HarnessStart s;
    s.config = std::move(config);
    s.size = {1560, 2000};
    return ShellHarness(std::move(s));
}

struct Control {
    std::string name;
    Page page;
    std::string id;
    std::string idle_tip;  // empty: none
    std::string armed_tip;
    std::function<bool(const config::AppConfig&)> done;  // the click's work shows in the settings
};

const std::vector<Control>& controls() {
    static const std::vector<Control> all = {
        {"reset-all-settings", Page::Settings, "set-reset-cfg", "", "Click again to reset all settings",
         [](const config::AppConfig& c) { return c == config::AppConfig::defaults(); }},
        {"profile-delete", Page::Profiles, "pc-del-0", "Delete profile", "Click again to delete",
         [](const config::AppConfig& c) { return c.profiles.size() == 2 && c.profiles.front().name == "Race"; }},
        {"profile-reset", Page::Profiles, "pc-rst-0", "Reset profile settings to defaults",
         "Click again to reset profile settings",
         [](const config::AppConfig& c) {
             return c.profiles[0].settings == config::ControllerProfile{} && c.profiles[1].settings == edited().profiles[1].settings;
         }},
        {"motion-reset-all", Page::Motion, "mr-map-reset-all", "", "Click again to reset all remaps",
         [](const config::AppConfig& c) {
             const auto& race = c.profiles[1].settings;
             return race.button_map == config::ButtonMap{} && race.action_map == config::ActionMap{} &&
                    c.profiles[0].settings == edited().profiles[0].settings;
         }},
    };
    return all;
}

std::string tooltip_of(ShellHarness& h, std::string_view id) {
    h.render();
    const gui::Element* e = h.find(id);
    if (!e) return {};
    auto view = std::dynamic_pointer_cast<gui::ViewCell<widgets::TextTooltip>>(e->tooltip_view(h.app()));
    return view ? view->value.text() : std::string();
}

// A double-click (clicks 120 ms apart) leaves the control armed and changes nothing; a click a
// second after the arming one does what the button says.
TEST(TwoClick, ADoubleClickNeverConfirmsALaterClickDoes) {
    for (const Control& c : controls()) {
        SCOPED_TRACE(c.name);
        ShellHarness h = open_with(edited());
        h.show(c.page);
        EXPECT_EQ(tooltip_of(h, c.id), c.idle_tip);
        ASSERT_TRUE(h.click(c.id));
        h.advance(milliseconds(120));
        ASSERT_TRUE(h.click(c.id));
        EXPECT_EQ(h.view().config, edited());
        EXPECT_TRUE(h.fake().saved.empty());
        EXPECT_TRUE(h.view().armed);
        EXPECT_EQ(tooltip_of(h, c.id), c.armed_tip);

        h.advance(milliseconds(880));
        ASSERT_TRUE(h.click(c.id));
        EXPECT_TRUE(c.done(h.view().config));
        ASSERT_EQ(h.fake().saved.size(), 1u);
        EXPECT_EQ(h.fake().saved.back(), h.view().config);
        EXPECT_FALSE(h.view().armed);
    }
}

// The second half of a double-click neither confirms nor restarts the window: the window still
// ends kConfirmWindow after the first click, and the double-click time counts from it too.
TEST(TwoClick, ADoubleClickKeepsTheFirstClicksTimes) {
    for (const Control& c : controls()) {
        SCOPED_TRACE(c.name);
        ShellHarness h = open_with(edited());
        h.show(c.page);
        ASSERT_TRUE(h.click(c.id));
        h.advance(milliseconds(400));
        ASSERT_TRUE(h.click(c.id));
        h.advance(milliseconds(101));  // 501 ms after arming, 101 ms after the ignored click
        ASSERT_TRUE(h.click(c.id));
        EXPECT_TRUE(c.done(h.view().config));

        ShellHarness late = open_with(edited());
        late.show(c.page);
        ASSERT_TRUE(late.click(c.id));
        late.advance(milliseconds(300));
        ASSERT_TRUE(late.click(c.id));
        late.advance(std::chrono::duration_cast<milliseconds>(kConfirmWindow) - milliseconds(300));
        EXPECT_FALSE(late.view().armed);
        EXPECT_EQ(tooltip_of(late, c.id), c.idle_tip);
        ASSERT_TRUE(late.click(c.id));  // arms again
        EXPECT_EQ(late.view().config, edited());
        EXPECT_TRUE(late.fake().saved.empty());
    }
}

// A click beside the armed control disarms it; the next click on it only arms it again.
TEST(TwoClick, AClickElsewhereDisarms) {
    for (const Control& c : controls()) {
        SCOPED_TRACE(c.name);
        ShellHarness h = open_with(edited());
        h.show(c.page);
        ASSERT_TRUE(h.click(c.id));
        const gui::Rect r = *h.bounds(c.id);
        const gui::Point beside{r.x - 4, r.y + r.height / 2};  // in the gap left of it
        h.move_to(beside, false);
        h.press(beside);
        h.release(beside);
        h.render();
        EXPECT_FALSE(h.view().armed);
        h.advance(milliseconds(1000));
        ASSERT_TRUE(h.click(c.id));
        EXPECT_EQ(h.view().config, edited());
        EXPECT_TRUE(h.view().armed);
    }
}

// Of two profiles of one name, only the clicked card arms; its second click deletes as the model
// does (every profile of the name) or resets that card's own profile.
TEST(TwoClick, SameNamedCardsArmApart) {
    config::AppConfig c = edited();
    c.profiles = {named("X"), named("X"), named("Y")};
    c.profiles[0].settings.emulation = config::EmulationMode::None;
    c.profiles[1].settings.emulation = config::EmulationMode::DualShock4;
    c.active_profile = "Y";

    ShellHarness h = open_with(c);
    h.show(Page::Profiles);
    ASSERT_TRUE(h.click("pc-del-1"));
    EXPECT_TRUE(is_armed(h.view(), delete_target({1, "X"})));
    EXPECT_FALSE(is_armed(h.view(), delete_target({0, "X"})));
    EXPECT_EQ(tooltip_of(h, "pc-del-0"), "Delete profile");
    EXPECT_EQ(tooltip_of(h, "pc-del-1"), "Click again to delete");
    h.advance(milliseconds(1000));
    ASSERT_TRUE(h.click("pc-del-0"));  // the other card: arms that one instead
    EXPECT_EQ(h.view().config.profiles.size(), 3u);
    EXPECT_TRUE(is_armed(h.view(), delete_target({0, "X"})));

    ASSERT_TRUE(h.confirm("pc-rst-1"));
    EXPECT_EQ(h.view().config.profiles[0].settings.emulation, config::EmulationMode::None);
    EXPECT_EQ(h.view().config.profiles[1].settings, config::ControllerProfile{});

    ASSERT_TRUE(h.confirm("pc-del-1"));
    ASSERT_EQ(h.view().config.profiles.size(), 1u);
    EXPECT_EQ(h.view().config.profiles.front().name, "Y");

    // A list that changed between the clicks: the card now at the armed place is another one.
    ShellHarness moved = open_with(edited());
    moved.show(Page::Profiles);
    ASSERT_TRUE(moved.click("pc-rst-1"));  // "Race"
    moved.update([](TindraleView& v, Cx& cx) {
        v.config.profiles.erase(v.config.profiles.begin());
        cx.notify();
    });
    moved.advance(milliseconds(1000));
    ASSERT_TRUE(moved.click("pc-rst-1"));  // now "Shooter": arms it, resets nothing
    EXPECT_EQ(moved.view().config.profiles[1].settings, edited().profiles[2].settings);
    EXPECT_TRUE(is_armed(moved.view(), reset_target({1, "Shooter"})));
}

// Each control armed with its tooltip showing, for a look.
TEST(TwoClick, ArmedLooksRender) {
    for (const Control& c : controls()) {
        SCOPED_TRACE(c.name);
        ShellHarness h = open_with(edited());
        h.show(c.page);
        ASSERT_TRUE(h.hover(c.id));
        ASSERT_TRUE(h.click(c.id));
        h.advance(gui::Window::kTooltipDelay);
        ASSERT_TRUE(h.save_png(kOut / (c.name + "-armed.png")));
        EXPECT_EQ(h.shown_tooltip(), c.armed_tip);
    }
}

}  // namespace
}  // namespace tindrale::ui
