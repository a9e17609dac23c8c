// The root actions: the save order, the emulation and cloak switches with their messages, the
// next-profile button, the rail and every way of changing page.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "fakes/shell_harness.h"
#include "ui/shell/actions.h"
#include "ui_shell/fake_engine.h"
#include "ui_shell/shell_fixtures.h"

namespace tindrale::ui {
namespace {

using test::ShellHarness;
using Mode = config::EmulationMode;

// Builds a config whose profiles have only a name, no executable and default settings. `active`
// need not be one of the names, as with "Old" in the cycle table.
config::AppConfig with_profiles(std::vector<std::string> names, std::string active) {
    config::AppConfig c;
    c.profiles.clear();
    for (auto& n : names) c.profiles.push_back({n, std::nullopt, {}});
    c.active_profile = std::move(active);
    return c;
}

// Checks the order of steps inside save_config. The on_save hook records the view at the moment of
// writing: the toast is already cleared and the engine already holds the change, but the tray has
// not been pushed yet. Afterwards there is exactly one more push and a redraw request.
TEST(SaveConfig, ClearsTheToastAppliesToTheEngineWritesThenPushesTheTray) {
    test::FakeEngineSystem system;
    ShellHarness h({.engine = system.start(config::AppConfig{})});
    ASSERT_TRUE(h.view().engine);
    h.view().show_notice("earlier");
    h.view().config.active_profile_mut().swap_sticks = true;
    const std::size_t pushes_before = h.fake().tray->pushes.size();
    bool toast_at_save = true, engine_had_it = false;
    std::size_t pushes_at_save = 0;
    // Runs while the fake writes, so the captured values show the state just before the write
    // completes.
    h.fake().on_save = [&] {
        toast_at_save = h.view().toast.has_value();
        engine_had_it = h.view().engine->settings().profiles[0].settings.swap_sticks;
        pushes_at_save = h.fake().tray->pushes.size();
    };
    h.update([](TindraleView& v, Cx& cx) { v.save_config(cx); });
    ASSERT_EQ(h.fake().saved.size(), 1u);
    EXPECT_FALSE(toast_at_save);
    EXPECT_TRUE(engine_had_it);
    EXPECT_EQ(pushes_at_save, pushes_before);
    EXPECT_EQ(h.fake().tray->pushes.size(), pushes_before + 1);
    EXPECT_TRUE(h.platform().redraw_requested());
}

// A write error leaves the toast prefixed "Failed to save config: " and due to end 7 s after the
// fake clock's now. The engine keeps swap_sticks, because the change was applied before the write.
TEST(SaveConfig, AFailedWriteIsShownForSevenSecondsAndTheChangeStays) {
    test::FakeEngineSystem system;
    ShellHarness h({.engine = system.start(config::AppConfig{})});
    h.fake().save_error = "disk full";
    h.update([](TindraleView& v, Cx& cx) {
        v.config.active_profile_mut().swap_sticks = true;
        v.save_config(cx);
    });
    EXPECT_EQ(h.view().toast, "Failed to save config: disk full");
    EXPECT_EQ(h.view().toast_until, h.clock().now() + std::chrono::seconds(7));
    EXPECT_TRUE(h.view().engine->settings().profiles[0].settings.swap_sticks);
}

// One row: the switch clicked, which drivers are present, whether the write fails, the mode
// expected in memory and on disk, and the expected message (none for no message).
struct EmulationCase {
    const char* element;
    DriverPresence drivers;
    bool save_fails;
    Mode stored;
    std::optional<std::string> toast;
};

class Emulation : public ::testing::TestWithParam<EmulationCase> {};

// The mode is stored and written even when the write fails, and it is the message that tells the
// cases apart. A message also gets the 7 s deadline.
TEST_P(Emulation, StoresTheModeAndWarnsOfAMissingDriverOverASaveFailure) {
    const EmulationCase c = GetParam();
    ShellHarness h({.drivers = c.drivers});
    if (c.save_fails) h.fake().save_error = "denied";
    ASSERT_TRUE(h.click(c.element));
    EXPECT_EQ(h.view().config.profiles[0].settings.emulation, c.stored);
    ASSERT_EQ(h.fake().saved.size(), 1u);
    EXPECT_EQ(h.fake().saved[0].profiles[0].settings.emulation, c.stored);
    EXPECT_EQ(h.view().toast, c.toast);
    if (c.toast) {
        EXPECT_EQ(h.view().toast_until, h.clock().now() + std::chrono::seconds(7));
    }
}

const DriverPresence kNoDrivers{false, false, false};
const DriverPresence kAllDrivers{true, true, true};

// Row 1 shows the missing-driver warning winning over a failed write. In row 4 only the first
// driver is present and DualSense still gets the USBIP message. The failure text appears only once
// all drivers are present, and None warns of nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, Emulation,
    ::testing::Values(
        EmulationCase{"top-emu-x360", kNoDrivers, true, Mode::Xbox360, texts::kVigemMissing},
        EmulationCase{"top-emu-ds4", kNoDrivers, false, Mode::DualShock4, texts::kVigemMissing},
        EmulationCase{"top-emu-ds5", kNoDrivers, true, Mode::DualSense, texts::kUsbipMissing},
        EmulationCase{"top-emu-ds5", {true, false, false}, false, Mode::DualSense, texts::kUsbipMissing},
        EmulationCase{"top-emu-ds4", kAllDrivers, false, Mode::DualShock4, std::nullopt},
        EmulationCase{"top-emu-ds5", kAllDrivers, true, Mode::DualSense, "Failed to save config: denied"},
        EmulationCase{"top-emu-none", kNoDrivers, false, Mode::None, std::nullopt}));

// With the second driver flag false the cloak switch only shows the HidHide message. The cloak is
// never called, the tray is not pushed and nothing is written.
TEST(Cloak, WithoutHidHideOnlyShowsTheMessage) {
    test::FakeEngineSystem system;
    ShellHarness h({.engine = system.start(config::AppConfig{}), .drivers = {true, false, true}});
    const std::size_t pushes = h.fake().tray->pushes.size();
    ASSERT_TRUE(h.click("top-cloak-sw"));
    EXPECT_EQ(h.view().toast, texts::kHidHideMissing);
    EXPECT_TRUE(system.cloak->calls.empty());
    EXPECT_EQ(h.fake().tray->pushes.size(), pushes);
    EXPECT_TRUE(h.fake().saved.empty());
}

// The default harness has no engine, so the switch stays off with no message and no write.
TEST(Cloak, WithoutAnEngineNothingChanges) {
    ShellHarness h;
    ASSERT_TRUE(h.click("top-cloak-sw"));
    EXPECT_FALSE(h.view().config.cloak_physical);
    EXPECT_FALSE(h.view().toast);
    EXPECT_TRUE(h.fake().saved.empty());
}

// A successful switch turns the setting on, clears the earlier "old" notice, writes once and
// pushes cloak_active to the tray.
TEST(Cloak, TheEnginesAnswerDecidesTheSettingAndTheMessage) {
    test::FakeEngineSystem system;
    ShellHarness h({.engine = system.start(config::AppConfig{})});
    h.view().show_notice("old");
    ASSERT_TRUE(h.click("top-cloak-sw"));
    EXPECT_TRUE(h.view().config.cloak_physical);
    EXPECT_FALSE(h.view().toast);
    ASSERT_EQ(h.fake().saved.size(), 1u);
    EXPECT_TRUE(h.fake().saved[0].cloak_physical);
    EXPECT_TRUE(h.fake().tray->pushes.back().cloak_active);

    // Switching back fails: the setting stays on and nothing is written.
    system.cloak->fail = true;
    ASSERT_TRUE(h.click("top-cloak-sw"));
    EXPECT_TRUE(h.view().config.cloak_physical);
    // The error text comes from the fake cloak's failure; the setting keeps the old value and the
    // write count stays at one.
    EXPECT_EQ(h.view().toast, "HidHide error: OS error in DeviceIoControl: code 5");
    EXPECT_EQ(h.fake().saved.size(), 1u);
}

// The switch itself succeeds, so the setting stays on while the failed write is reported.
TEST(Cloak, AFailedWriteAfterTheSwitchIsShown) {
    test::FakeEngineSystem system;
    ShellHarness h({.engine = system.start(config::AppConfig{})});
    h.fake().save_error = "read-only";
    ASSERT_TRUE(h.click("top-cloak-sw"));
    EXPECT_TRUE(h.view().config.cloak_physical);
    EXPECT_EQ(h.view().toast, "Failed to save config: read-only");
}

struct CycleCase {
    std::vector<std::string> names;
    std::string active;
    std::optional<std::string> after;  // none: nothing happens
};

class CycleProfile : public ::testing::TestWithParam<CycleCase> {};

// Calls on_cycle_profile directly, not through a click. When `after` is empty it expects neither a
// change nor a write.
TEST_P(CycleProfile, StepsToTheNextProfile) {
    const CycleCase c = GetParam();
    ShellHarness h({.config = with_profiles(c.names, c.active)});
    h.update([](TindraleView& v, Cx& cx) { on_cycle_profile(v, cx); });
    if (!c.after) {
        EXPECT_EQ(h.view().config.active_profile, c.active);
        EXPECT_TRUE(h.fake().saved.empty());
        return;
    }
    EXPECT_EQ(h.view().config.active_profile, *c.after);
    ASSERT_EQ(h.fake().saved.size(), 1u);
    EXPECT_EQ(h.fake().saved[0].active_profile, *c.after);
}

// A single profile does nothing and the last profile wraps to the first. An active name missing
// from the list ("Old") steps to "B", the second profile.
INSTANTIATE_TEST_SUITE_P(Table, CycleProfile,
                         ::testing::Values(CycleCase{{"A"}, "A", std::nullopt}, CycleCase{{"A", "B", "C"}, "C", "A"},
                                           CycleCase{{"A", "B", "C"}, "A", "B"}, CycleCase{{"A", "B"}, "Old", "B"}));

// Red is 255,0,0, so after the switch the editor's hue is 0 and its saturation 1.
TEST(CycleProfile, TheEditedColourFollowsTheNewProfile) {
    config::AppConfig c = with_profiles({"Blue", "Red"}, "Blue");
    c.profiles[1].settings.lightbar_rgb = {255, 0, 0};
    ShellHarness h({.config = c});
    ASSERT_TRUE(h.click("topbar-cycle-profile"));
    EXPECT_EQ(h.view().config.active_profile, "Red");
    EXPECT_FLOAT_EQ(h.view().hue, 0.0f);
    EXPECT_FLOAT_EQ(h.view().saturation, 1.0f);
}

struct RailCase {
    Page from;
    const char* element;
    Page to;
};

class Rail : public ::testing::TestWithParam<RailCase> {};

// The sidebar is closed first, so the check that the controller rail opens it is meaningful. No
// rail click writes the config.
TEST_P(Rail, NavigatesWithoutSaving) {
    const RailCase c = GetParam();
    ShellHarness h;
    h.view().page = c.from;
    h.view().sidebar_open = false;
    ASSERT_TRUE(h.click(c.element));
    EXPECT_EQ(h.view().page, c.to);
    if (std::string(c.element) == ids::kRailController) {
        EXPECT_TRUE(h.view().sidebar_open);
    }
    EXPECT_TRUE(h.fake().saved.empty());
}

// The controller rail leads to Overview from Settings or Profiles, but Sticks stays on Sticks.
INSTANTIATE_TEST_SUITE_P(Table, Rail,
                         ::testing::Values(RailCase{Page::Settings, ids::kRailController, Page::Overview},
                                           RailCase{Page::Profiles, ids::kRailController, Page::Overview},
                                           RailCase{Page::Sticks, ids::kRailController, Page::Sticks},
                                           RailCase{Page::Overview, ids::kRailProfiles, Page::Profiles},
                                           RailCase{Page::Lighting, ids::kRailSettings, Page::Settings}));

// Every way of changing page, each from a page scrolled as far as its control stays in view.
struct PageChangeCase {
    const char* what;
    Page from;
    const char* element;
    Page to;
    // Optional hook run on the view before the start page is shown, such as offering an update so
    // the pill exists.
    void (*prepare)(TindraleView&) = nullptr;
};

// Scrolls the page area as far as `element` stays in view: to the end when the element lies
// outside the page area (the rail, the sidebar), else until it reaches the area's top. Returns
// the offset reached.
float scroll_keeping_in_view(ShellHarness& h, const char* element) {
    // Renders first so that the element and the page area have bounds to read.
    h.render();
    gui::ScrollHandle& scroll = h.view().page_scroll;
    const auto target = h.bounds(element);
    const auto area = h.bounds(ids::kMainScroll);
    // Missing bounds return 0, which fails the callers' ASSERT_LT on the offset.
    if (!target || !area) return 0.0f;
    // Only x decides whether the element lies inside the page area. The rail and the sidebar sit
    // beside it, so for them the area scrolls all the way down.
    const bool in_area = target->x >= area->x && target->x < area->x + area->width;
    // A target 800 px below the area's top scrolls by 800, and the offset then reads as a negative
    // y.
    scroll.scroll_by(in_area ? target->y - area->y : scroll.max_offset().height);
    h.render();
    return scroll.offset().y;
}

// Enough profiles for the Profiles page to scroll too.
ShellHarness scrolling_window(DriverPresence drivers = {true, true, true}) {
    // Six profiles and a 560 px high window make every page, Profiles included, tall enough to
    // scroll.
    return ShellHarness({.config = with_profiles({"A", "B", "C", "D", "E", "F"}, "A"), .drivers = drivers,
                         .size = {1280, 560}});
}

class PageChange : public ::testing::TestWithParam<PageChangeCase> {};

TEST_P(PageChange, OpensTheNewPageAtItsTop) {
    const PageChangeCase& c = GetParam();
    // The third driver is missing and a controller is added, so pages that depend on a device or a
    // driver have content to scroll.
    ShellHarness h = scrolling_window({true, true, false});
    h.add_controller(test::usb_pad());
    if (c.prepare) c.prepare(h.view());
    h.show(c.from);
    // The start page must really be scrolled; otherwise the reset to 0 checked below would prove
    // nothing.
    ASSERT_LT(scroll_keeping_in_view(h, c.element), 0.0f) << c.what;
    ASSERT_TRUE(h.click(c.element)) << c.what;
    EXPECT_EQ(h.view().page, c.to) << c.what;
    EXPECT_EQ(h.view().page_scroll.offset().y, 0.0f) << c.what;
    // The case label names the image, so "rail profiles" is written as
    // page-change/rail-profiles.png.
    std::string file = c.what;
    std::replace(file.begin(), file.end(), ' ', '-');
    ASSERT_TRUE(h.save_png(std::filesystem::path(TINDRALE_RENDER_OUT_DIR) / "page-change" / (file + ".png")));
    // save_png renders again, so this checks that the new page's own layout does not move the
    // offset.
    EXPECT_EQ(h.view().page_scroll.offset().y, 0.0f) << c.what;  // the new page's layout keeps it there
}

// Makes available_update non-empty, which is what makes the sidebar's update pill appear.
void offer_update(TindraleView& v) { v.available_update = updater::ReleaseInfo{"0.5.1", "", "", "", "", ""}; }

INSTANTIATE_TEST_SUITE_P(
    EveryWay, PageChange,
    ::testing::Values(PageChangeCase{"sidebar", Page::Overview, "nav-lighting", Page::Lighting},
                      PageChangeCase{"sidebar to the start page", Page::Motion, "nav-quick", Page::Overview},
                      PageChangeCase{"rail profiles", Page::Lighting, ids::kRailProfiles, Page::Profiles},
                      PageChangeCase{"rail settings", Page::Profiles, ids::kRailSettings, Page::Settings},
                      PageChangeCase{"rail controller", Page::Settings, ids::kRailController, Page::Overview},
                      PageChangeCase{"top bar profile", Page::Lighting, "topbar-profile-btn", Page::Profiles},
                      PageChangeCase{"zone hotspot", Page::Sticks, "zone-lightbar", Page::Lighting},
                      PageChangeCase{"overview colour link", Page::Overview, "qs-open-color-picker", Page::Lighting},
                      PageChangeCase{"overview details link", Page::Overview, "qs-open-devinfo", Page::DeviceInfo},
                      PageChangeCase{"audio driver link", Page::Audio, "va-open-settings", Page::Settings},
                      PageChangeCase{"sidebar update pill", Page::Sticks, "drawer-update-pill", Page::Settings,
                                     offer_update}));

// Choosing the page already shown keeps its place, as does drawing it again.
struct SamePageCase {
    Page page;
    const char* element;
};

class SamePage : public ::testing::TestWithParam<SamePageCase> {};

// Clicking the control for the page already shown keeps the scroll offset, and it is still the
// same after one more render.
TEST_P(SamePage, KeepsItsPlace) {
    const SamePageCase& c = GetParam();
    ShellHarness h = scrolling_window();
    h.add_controller(test::usb_pad());
    h.show(c.page);
    const float scrolled = scroll_keeping_in_view(h, c.element);
    ASSERT_LT(scrolled, 0.0f);
    ASSERT_TRUE(h.click(c.element));
    EXPECT_EQ(h.view().page, c.page);
    h.render();
    EXPECT_EQ(h.view().page_scroll.offset().y, scrolled);
}

INSTANTIATE_TEST_SUITE_P(Table, SamePage,
                         ::testing::Values(SamePageCase{Page::Lighting, "nav-lighting"},
                                           SamePageCase{Page::Sticks, ids::kRailController},
                                           SamePageCase{Page::Profiles, ids::kRailProfiles},
                                           SamePageCase{Page::Settings, ids::kRailSettings}));

// Two pads, 7 and 8, give two cells and two announced devices at start. After the engine applies
// profile B and its generation counter is bumped, the first refresh adopts B and returns true. B's
// green sets hue 120 and the out-of-range selection 5 resets to 0. A second refresh sees no new
// generation and returns false.
TEST(RefreshFromEngine, FollowsTheSessionsAndTheEnginesActiveProfile) {
    test::FakeEngineSystem system;
    system.pads = {test::usb_pad(7), test::usb_pad(8)};
    config::AppConfig c = with_profiles({"A", "B"}, "A");
    c.profiles[1].settings.lightbar_rgb = {0, 255, 0};
    ShellHarness h({.config = c, .engine = system.start(c)});
    EXPECT_EQ(h.view().controller_cells.size(), 2u);
    EXPECT_EQ(h.view().known_devices.size(), 2u);
    EXPECT_TRUE(h.view().known_devices.at(7).announced);

    // The engine switches profiles (as for a foreground application) and moves its counter.
    config::AppConfig switched = c;
    switched.active_profile = "B";
    h.view().engine->apply_config(switched);
    h.view().engine->cells().generation->fetch_add(1);
    h.view().selected_device = 5;
    EXPECT_TRUE(h.view().refresh_from_engine());
    EXPECT_EQ(h.view().config.active_profile, "B");
    EXPECT_FLOAT_EQ(h.view().hue, 120.0f);
    EXPECT_EQ(h.view().selected_device, 0u);
    EXPECT_FALSE(h.view().refresh_from_engine());
}

}  // namespace
}  // namespace tindrale::ui
