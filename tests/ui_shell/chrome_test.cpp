// The title-bar message, the update banner, the top bar, the zone map and the sidebar: tables of
// what they show, with layout and hit tests on the headless window.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fakes/shell_harness.h"
#include "ui/shell/banners.h"
#include "ui/shell/sidebar.h"
#include "ui/shell/top_bar.h"
#include "ui/shell/zone_map.h"
#include "ui_shell/shell_fixtures.h"

namespace tindrale::ui {
namespace {

using test::ShellHarness;
using BS = protocol::BatteryState;

// One row: the threshold and alert flag for the first profile (no threshold means no profiles at
// all), the pad's battery percent and state, and whether the notice shows.
struct LowBatteryCase {
    std::optional<std::uint8_t> threshold;  // none: no profiles
    bool alert;
    std::uint8_t percent;
    BS state;
    bool shown;
};

class LowBatteryNotice : public ::testing::TestWithParam<LowBatteryCase> {};

// When the notice shows, it is amber and reads "Low battery: N%" with the pad's percent.
TEST_P(LowBatteryNotice, FollowsTheThresholdClampedToFiveToFifty) {
    const LowBatteryCase c = GetParam();
    config::AppConfig config;
    if (c.threshold) {
        config.profiles[0].settings.low_battery_threshold = *c.threshold;
        config.profiles[0].settings.low_battery_alert = c.alert;
    } else {
        config.profiles.clear();
    }
    ShellHarness h({.config = config});
    auto pad = test::usb_pad(1, c.percent);
    pad.battery_state = c.state;
    h.add_controller(pad);
    const auto message = title_message(h.view());
    if (c.shown) {
        ASSERT_TRUE(message);
        EXPECT_EQ(*message, (BannerMessage{fmt::format("Low battery: {}%", c.percent), MessageTone::Amber}));
    } else {
        EXPECT_FALSE(message);
    }
}

// The threshold includes its own value: 20 % shows at threshold 20 and 21 % does not. Threshold 0
// acts as 5 (5 shows, 6 does not) and 80 acts as 50 (50 shows, 51 does not). A disabled alert, or
// any battery state other than Discharging, hides it. With no profiles it still shows at 20 %.
INSTANTIATE_TEST_SUITE_P(Table, LowBatteryNotice,
                         ::testing::Values(LowBatteryCase{20, true, 20, BS::Discharging, true},
                                           LowBatteryCase{20, true, 21, BS::Discharging, false},
                                           LowBatteryCase{0, true, 5, BS::Discharging, true},
                                           LowBatteryCase{0, true, 6, BS::Discharging, false},
                                           LowBatteryCase{80, true, 50, BS::Discharging, true},
                                           LowBatteryCase{80, true, 51, BS::Discharging, false},
                                           LowBatteryCase{20, false, 3, BS::Discharging, false},
                                           LowBatteryCase{20, true, 3, BS::Charging, false},
                                           LowBatteryCase{20, true, 3, BS::Full, false},
                                           LowBatteryCase{20, true, 3, BS::Error, false},
                                           LowBatteryCase{20, true, 3, BS::Unknown, false},
                                           LowBatteryCase{std::nullopt, true, 20, BS::Discharging, true}));

// Priority runs from the engine error (red) to the toast (amber) to the battery notice. The 3 %
// pad would trigger the notice, but selected device 4 is out of range, so nothing is shown.
TEST(TitleMessage, EngineErrorOverToastOverBattery) {
    ShellHarness h;
    h.add_controller(test::usb_pad(1, 3));
    h.view().show_error("Failed to save config: x");
    h.view().engine_error = "HID error: gone";
    EXPECT_EQ(title_message(h.view()), (BannerMessage{"HID error: gone", MessageTone::Red}));
    h.view().engine_error.reset();
    EXPECT_EQ(title_message(h.view()), (BannerMessage{"Failed to save config: x", MessageTone::Amber}));
    h.view().selected_device = 4;  // out of range: no notice
    h.view().clear_toast();
    EXPECT_FALSE(title_message(h.view()));
    // The pill sits in the title bar's drag area, after the title.
    h.view().show_notice("Saved");
    h.render();
    // The drag area holds the title followed by the notice pill, in that order.
    EXPECT_EQ(h.texts(ids::kTitlebarDrag), (std::vector<std::string>{"Tindrale", "Saved"}));
}

// "Notes" opens page_url. "Install" starts one install, after which progress text replaces the
// install and later buttons. Clearing update_install brings "later" back, and clicking it
// dismisses the banner. Even when not dismissed, the banner does not appear on the Settings page.
TEST(UpdateBanner, ShownUntilDismissedAndProgressReplacesTheButtons) {
    ShellHarness h;
    updater::ReleaseInfo r;
    r.version = "0.4.0";
    r.page_url = "https://example.invalid/notes";
    h.view().available_update = r;
    h.render();
    EXPECT_TRUE(h.find("upd-banner-install"));
    ASSERT_TRUE(h.click("upd-banner-notes"));
    EXPECT_EQ(h.fake().opened_urls, (std::vector<std::string>{"https://example.invalid/notes"}));
    ASSERT_TRUE(h.click("upd-banner-install"));
    ASSERT_EQ(h.fake().installs_started.size(), 1u);
    h.render();
    EXPECT_FALSE(h.find("upd-banner-install"));
    EXPECT_FALSE(h.find("upd-banner-later"));
    const auto all = h.all_texts();
    EXPECT_NE(std::find(all.begin(), all.end(), "Downloading…"), all.end());
    h.view().update_install.reset();
    ASSERT_TRUE(h.click("upd-banner-later"));
    EXPECT_TRUE(h.view().update_banner_dismissed);
    h.render();
    EXPECT_FALSE(h.find("upd-banner-notes"));
    h.view().update_banner_dismissed = false;
    h.view().page = Page::Settings;
    h.render();
    EXPECT_FALSE(h.find("upd-banner-notes"));
}

TEST(UpdateBanner, ProgressTexts) {
    using P = updater::UpdateProgress;
    EXPECT_STREQ(install_progress_text(P::downloading()), "Downloading…");
    EXPECT_STREQ(install_progress_text(P::verifying()), "Verifying…");
    EXPECT_STREQ(install_progress_text(P::extracting()), "Extracting…");
    EXPECT_STREQ(install_progress_text(P::ready("1.0.0", "x", "y")), "Restarting…");
    EXPECT_STREQ(install_progress_text(P::failed({})), "Failed");
}

struct ProfileLineCase {
    std::vector<std::pair<std::string, std::optional<std::string>>> profiles;
    std::string active;
    ProfileLine line;
    config::EmulationMode shown;
};

class TopBarProfileLine : public ::testing::TestWithParam<ProfileLineCase> {};

// The second profile, when there is one, is set to DualSense so that shown_emulation reveals which
// profile's mode is reported.
TEST_P(TopBarProfileLine, FirstRuleThatApplies) {
    const ProfileLineCase c = GetParam();
    config::AppConfig config;
    config.profiles.clear();
    for (const auto& [name, exe] : c.profiles) config.profiles.push_back({name, exe, {}});
    if (config.profiles.size() >= 2) config.profiles[1].settings.emulation = config::EmulationMode::DualSense;
    config.active_profile = c.active;
    EXPECT_EQ(profile_line(config), c.line);
    EXPECT_EQ(shown_emulation(config), c.shown);
}

using Mode = config::EmulationMode;
// Any executable, even an empty one, gives "Auto: …" with the flag set. A long name containing a
// newline is cut to kMostNameCharacters − 1 characters plus an ellipsis. Without an executable the
// line counts the profiles ("1 profile", "2 profiles"). An active name that matches no profile
// counts them and reports Xbox 360.
INSTANTIATE_TEST_SUITE_P(
    Table, TopBarProfileLine,
    ::testing::Values(ProfileLineCase{{{"A", "game.exe"}}, "A", {"Auto: game.exe", true}, Mode::Xbox360},
                      ProfileLineCase{{{"A", ""}}, "A", {"Auto: ", true}, Mode::Xbox360},
                      // An executable from a settings file is named by its start, on one line.
                      ProfileLineCase{{{"A", std::string(1u << 20, 'x') + "\n.exe"}},
                                      "A",
                                      {"Auto: " + std::string(kMostNameCharacters - 1, 'x') + "\u2026", true},
                                      Mode::Xbox360},
                      ProfileLineCase{{{"A", std::nullopt}}, "A", {"1 profile", false}, Mode::Xbox360},
                      ProfileLineCase{{}, "Gone", {"0 profiles", false}, Mode::Xbox360},
                      ProfileLineCase{{{"A", "x.exe"}, {"B", std::nullopt}}, "Old", {"2 profiles", false}, Mode::Xbox360},
                      ProfileLineCase{{{"A", std::nullopt}, {"B", std::nullopt}}, "B", {"2 profiles", false}, Mode::DualSense}));

// The expand button appears only while the sidebar is closed, and never on the Profiles page. The
// cycle button needs a second profile. The Settings page shows no emulation switch. Expanding from
// the top bar opens the sidebar without writing the config.
TEST(TopBar, ControlsFollowTheSidebarProfilesAndDrivers) {
    ShellHarness h({.drivers = {true, true, false}});
    h.render();
    EXPECT_FALSE(h.find("drawer-expand"));
    EXPECT_FALSE(h.find("topbar-cycle-profile"));
    h.view().sidebar_open = false;
    h.view().config.profiles.push_back({"Second", std::nullopt, {}});
    h.render();
    EXPECT_TRUE(h.find("drawer-expand"));
    EXPECT_TRUE(h.find("topbar-cycle-profile"));
    h.view().page = Page::Profiles;
    h.render();
    EXPECT_FALSE(h.find("drawer-expand"));
    h.view().page = Page::Settings;
    h.render();
    EXPECT_FALSE(h.find("top-emu-x360"));
    // Expanding from the top bar.
    h.view().page = Page::Overview;
    ASSERT_TRUE(h.click("drawer-expand"));
    EXPECT_TRUE(h.view().sidebar_open);
    EXPECT_TRUE(h.fake().saved.empty());
}

// The sample values fit rounding v × 100 / 255 to the nearest whole number: 2 gives 0.78, so 1;
// 128 gives 50.2, so 50; 254 gives 99.6, so 100. Passing true reads raw_sticks and false reads
// sticks, while the triggers are the same either way.
TEST(ZoneMap, BoxSizesReadoutsAndPercentages) {
    EXPECT_NEAR(zone_box_width(false), 543.158f, 0.001f);
    EXPECT_NEAR(zone_box_width(true), 309.298f, 0.001f);
    const std::pair<int, unsigned> percents[] = {{0, 0}, {1, 0}, {2, 1}, {128, 50}, {253, 99}, {254, 100}, {255, 100}};
    for (auto [v, p] : percents) EXPECT_EQ(trigger_percent(static_cast<std::uint8_t>(v)), p) << v;
    auto pad = test::usb_pad();
    pad.raw_sticks = {10, 20, 30, 40};
    pad.sticks = {128, 129, 0, 255};
    pad.l2 = 2;
    pad.r2 = 255;
    EXPECT_EQ(zone_readout(pad, true), "LS 10,20 · RS 30,40 · L2 1% · R2 100%");
    EXPECT_EQ(zone_readout(pad, false), "LS 128,129 · RS 0,255 · L2 1% · R2 100%");
}

// Without a controller the zone row shows the connect prompt. With one connected but
// selected_device 3 out of range, it shows neutral sticks at 128 and triggers at 0 %.
TEST(ZoneMap, EmptyAndConnectedRows) {
    ShellHarness h;
    h.render();
    auto all = h.all_texts();
    EXPECT_NE(std::find(all.begin(), all.end(), "Connect a DualSense over USB or Bluetooth"), all.end());
    h.add_controller(test::usb_pad());
    h.view().selected_device = 3;  // out of range: neutral values
    h.render();
    all = h.all_texts();
    EXPECT_NE(std::find(all.begin(), all.end(), "LS 128,128 · RS 128,128 · L2 0% · R2 0%"), all.end());
}

struct HotspotCase {
    float design_x, design_y;  // a point in the illustration's 430 × 228 design box
    Page opens;
};

class ZoneHotspots : public ::testing::TestWithParam<std::tuple<bool, HotspotCase>> {};

// A click at a design point of the drawing opens its page, at both sizes; where two hotspots
// overlap the later one wins.
TEST_P(ZoneHotspots, ClickOpensThePage) {
    // The bool picks the compact drawing, shown on Audio, or the full one, shown on Overview.
    const auto [compact, c] = GetParam();
    ShellHarness h;
    h.view().page = compact ? Page::Audio : Page::Overview;
    h.render();
    auto l2 = h.bounds("zone-l2");
    ASSERT_TRUE(l2);
    // The zone box's origin from zone-l2 (left 22.5 %, top 3.5 %).
    const float w = zone_box_width(compact), hh = zone_box_height(compact);
    const float ox = l2->x - 0.225f * w, oy = l2->y - 0.035f * hh;
    const gui::Point p{ox + c.design_x / 430.0f * w, oy + c.design_y / 228.0f * hh};
    // Hovers first, then presses and releases at the same point, so the click registers on the
    // hotspot under it.
    h.move_to(p, false);
    h.press(p);
    h.release(p);
    EXPECT_EQ(h.view().page, c.opens) << c.design_x << "," << c.design_y;
}

// Combine runs all nine points at both sizes, eighteen cases in all.
INSTANTIATE_TEST_SUITE_P(Table, ZoneHotspots,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values(HotspotCase{120, 25, Page::Triggers},
                                                              HotspotCase{310, 25, Page::Triggers},
                                                              HotspotCase{215, 60, Page::Lighting},
                                                              HotspotCase{215, 118, Page::Sticks},
                                                              HotspotCase{117, 76, Page::Motion},
                                                              HotspotCase{311, 76, Page::Motion},
                                                              HotspotCase{281.6f, 70, Page::Motion},
                                                              HotspotCase{284, 100, Page::Motion},
                                                              HotspotCase{141.5f, 98, Page::Motion})));

// With no controller the card reads Offline and gives the connect hint. One USB pad at 85 % reads
// "85% battery · Xbox 360". With two pads the label counts them, and selecting the Bluetooth one
// shows "BT", the Edge model, Passthrough and charging.
TEST(Sidebar, DeviceCardTexts) {
    ShellHarness h;
    DeviceCardTexts t = device_card_texts(h.view());
    EXPECT_EQ(t.label, "Device");
    EXPECT_EQ(t.transport, "Offline");
    EXPECT_EQ(t.model, "No controller");
    EXPECT_EQ(t.status, "Connect over USB or Bluetooth");
    h.add_controller(test::usb_pad(1, 85));
    t = device_card_texts(h.view());
    EXPECT_EQ(t.transport, "USB");
    EXPECT_EQ(t.model, "DualSense");
    EXPECT_EQ(t.status, "85% battery · Xbox 360");
    EXPECT_FALSE(t.charging);
    h.add_controller(test::pad(2, hid::Transport::Bluetooth, 40, BS::Charging, Mode::None, true));
    h.view().selected_device = 1;
    t = device_card_texts(h.view());
    EXPECT_EQ(t.label, "Devices (2)");
    EXPECT_EQ(t.transport, "BT");
    EXPECT_EQ(t.model, "DualSense Edge");
    EXPECT_EQ(t.status, "40% battery · Passthrough");
    EXPECT_TRUE(t.charging);
}

// Clicking slot 1 selects device 1. The update pill appears only once an update is offered, reads
// "v0.5.1 ready" and leads to Settings. Collapsing hides the nav links. None of these clicks
// writes the config.
TEST(Sidebar, SlotsNavigationCollapseAndTheUpdatePill) {
    ShellHarness h;
    h.add_controller(test::usb_pad(1));
    h.add_controller(test::usb_pad(2));
    ASSERT_TRUE(h.click("dev-slot-1"));
    EXPECT_EQ(h.view().selected_device, 1u);
    ASSERT_TRUE(h.click("nav-devinfo"));
    EXPECT_EQ(h.view().page, Page::DeviceInfo);
    EXPECT_FALSE(h.find("drawer-update-pill"));
    h.view().available_update = updater::ReleaseInfo{"0.5.1", "", "", "", "", ""};
    h.render();
    EXPECT_EQ(h.texts("drawer-update-pill"), (std::vector<std::string>{"v0.5.1 ready"}));
    ASSERT_TRUE(h.click("drawer-update-pill"));
    EXPECT_EQ(h.view().page, Page::Settings);
    h.view().page = Page::Overview;
    ASSERT_TRUE(h.click("drawer-collapse"));
    EXPECT_FALSE(h.view().sidebar_open);
    h.render();
    EXPECT_FALSE(h.find("nav-quick"));
    EXPECT_TRUE(h.fake().saved.empty());
}

}  // namespace
}  // namespace tindrale::ui
