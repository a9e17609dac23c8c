// The Overview, Sticks and Triggers & haptics pages in the headless main window: what they show
// for a profile and a controller, what their clicks and drags change and save, the motor tests,
// and the rendered pages against golden images.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "config/store.h"
#include "engine/engine.h"
#include "engine/session/shaping.h"
#include "fakes/shell_harness.h"
#include "test_support/golden_image.h"
#include "ui/pages/first_group_actions.h"
#include "ui/pages/overview_parts.h"
#include "ui/pages/trigger_parts.h"
#include "ui/widgets/tooltip.h"

namespace tindrale::ui {
namespace {

using test::HarnessStart;
using test::ShellHarness;

// Copies the default config and applies `edit` to the settings of its first profile, so each test
// changes only the fields it cares about. It relies on the defaults holding at least one profile,
// because `front()` is called without a check.
config::AppConfig with_profile(const std::function<void(config::ControllerProfile&)>& edit) {
    config::AppConfig c = config::AppConfig::defaults();
    edit(c.profiles.front().settings);
    return c;
}

// Bundles a config and a window size into a harness start; other fields keep their defaults. Only
// the motor-button test later sets `engine`. The default 1560×1500 is wide enough for the Overview
// cards to share one row, as the card-wrap test checks.
HarnessStart start_with(config::AppConfig config, gui::Size size = {1560, 1500}) {
    HarnessStart s;
    s.config = std::move(config);
    s.size = size;
    return s;
}

// A controller as a session publishes it after shaping these raw bytes by the profile: the left
// stick up and right, the right stick down and left, L2 half pulled.
engine::ControllerSnapshot replayed_pad(const config::ControllerProfile& profile) {
    engine::ControllerSnapshot s = engine::initial_snapshot(7, config::EmulationMode::Xbox360, false,
                                                            hid::Transport::Bluetooth);
    // `raw_sticks` keeps the unshaped bytes while `sticks` gets the shaped values, so pages can
    // show both the input and what the emulation receives.
    s.raw_sticks = {200, 60, 90, 170};
    const auto left = engine::session::shape_stick(200, 60, profile.left_stick);
    const auto right = engine::session::shape_stick(90, 170, profile.right_stick);
    s.sticks = {left.x, left.y, right.x, right.y};
    s.l2 = engine::session::shape_trigger(128, profile.triggers);
    // R2 is shaped with the L2 tuning while `link_triggers` is set, matching what the page shows
    // for linked triggers; otherwise it uses its own tuning.
    s.r2 = engine::session::shape_trigger(30, profile.link_triggers ? profile.triggers : profile.right_trigger_tuning);
    // The numbers below feed the Overview and Triggers pages. 3725 s is 1 h 2 min 5 s, shown as
    // "01:02:05". A polling rate of 250 Hz is a 1000 / 250 = 4.0 ms interval. The lightbar {0,
    // 102, 255} is 0x0066FF, the same colour the tests store as `lightbar_rgb`.
    s.left_motor = 120;
    s.right_motor = 60;
    s.battery_percent = 72;
    s.battery_state = protocol::BatteryState::Discharging;
    s.polling_rate = 250.0f;
    s.connected_secs = 3725;
    s.lightbar_lit = true;
    s.lightbar = {0, 102, 255};
    return s;
}

// Whether the control is in the last frame and shows itself chosen (a chip, a swatch, a switch
// that is on).
bool selected(ShellHarness& h, const std::string& id) {
    // The failed expectation is recorded but does not stop the test, and a missing element counts
    // as not chosen, so the remaining checks still run.
    const gui::Element* e = h.find(id);
    EXPECT_NE(e, nullptr) << id;
    return e && e->is_selected();
}

// The ids among `ids` whose control shows itself chosen.
std::vector<std::string> selected_of(ShellHarness& h, const std::vector<std::string>& ids) {
    // The result keeps the order of `ids`, so each expected list must name the chosen ids in the
    // same order as the query.
    std::vector<std::string> out;
    for (const auto& id : ids)
        if (selected(h, id)) out.push_back(id);
    return out;
}

// Joins `prefix` with each entry of any range whose items convert to `std::string`, such as the
// page's label tables, in the range's order.
std::vector<std::string> ids(const std::string& prefix, const auto& labels) {
    std::vector<std::string> out;
    for (const auto& l : labels) out.push_back(prefix + std::string(l));
    return out;
}

// ---- Overview ----

struct OverviewCase {
    const char* name;
    std::function<void(config::ControllerProfile&)> edit;
    // The other fields are, in order: the chosen lightbar swatches, the expected on/off state of
    // the trigger override, lightbar override, touchpad-mouse and gyro switches, and a text that
    // must appear somewhere on the page.
    std::vector<std::string> chips;  // selected among the L2, R2 and mode chips
    std::vector<std::string> swatches;
    bool trig_switch, lb_switch, tpmouse, gyro;
    const char* subtitle;
};

// The cases show that stored presets stay unchosen while their override is off. A rainbow lightbar
// chooses no swatch even though the colour is Cobalt. Black chooses the Off swatch in Static mode
// but not in Battery mode. The subtitle follows only whether the trigger override is on.
TEST(OverviewPage, SelectionsAndSwitchesFollowTheProfile) {
    using config::TriggerPreset;
    using config::LightbarMode;
    const std::vector<OverviewCase> cases = {
        {"defaults", [](auto&) {}, {}, {}, false, false, false, false, "Motors use native controller behavior"},
        {"presets kept while the override is off",
         [](auto& p) {
             p.left_trigger_preset = TriggerPreset::Weapon;
             p.lightbar_rgb = {0x00, 0x66, 0xFF};
         },
         {}, {}, false, false, false, false, "Motors use native controller behavior"},
        {"both overrides on",
         [](auto& p) {
             p.override_triggers = true;
             p.left_trigger_preset = TriggerPreset::Weapon;
             p.right_trigger_preset = TriggerPreset::Custom;
             p.override_lightbar = true;
             p.lightbar_rgb = {0x00, 0x66, 0xFF};
             p.lightbar_mode = LightbarMode::Breathing;
             p.touchpad_mouse = true;
             p.gyro_mode = config::GyroActivation::AlwaysOn;
         },
         {"qs-l2-Weapon", "qs-r2-Custom", "qs-lb-mode-Breathing"}, {"qs-rgb-Cobalt"}, true, true, true, true,
         "Independent motorized resistance on L2 and R2"},
        {"rainbow selects no swatch",
         [](auto& p) {
             p.override_lightbar = true;
             p.lightbar_rgb = {0x00, 0x66, 0xFF};
             p.lightbar_mode = LightbarMode::Rainbow;
         },
         {"qs-lb-mode-Rainbow"}, {}, false, true, false, false, "Motors use native controller behavior"},
        {"black is the Off swatch",
         [](auto& p) {
             p.override_lightbar = true;
             p.lightbar_rgb = {0, 0, 0};
             p.lightbar_mode = LightbarMode::BatteryIndicator;
         },
         {"qs-lb-mode-Battery"}, {}, false, true, false, false, "Motors use native controller behavior"},
        {"black static",
         [](auto& p) {
             p.override_lightbar = true;
             p.lightbar_rgb = {0, 0, 0};
         },
         {"qs-lb-mode-Static"}, {"qs-rgb-Off"}, false, true, false, false, "Motors use native controller behavior"},
    };
    // The ids come from the pages' own label tables, so an added preset, mode or swatch is queried
    // without changing this test. The expected lists then catch any chip that is wrongly shown as
    // chosen.
    std::vector<std::string> chip_ids = ids("qs-l2-", kTriggerPresetLabels);
    for (const auto& id : ids("qs-r2-", kTriggerPresetLabels)) chip_ids.push_back(id);
    for (const auto& m : kLightbarModeChips) chip_ids.push_back("qs-lb-mode-" + std::string(m.label));
    std::vector<std::string> swatch_ids;
    for (const auto& s : kLightbarSwatches) swatch_ids.push_back("qs-rgb-" + std::string(s.name));

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh harness, so no setting or save from an earlier case carries over.
        ShellHarness h(start_with(with_profile(c.edit)));
        h.render();
        EXPECT_EQ(selected_of(h, chip_ids), c.chips);
        EXPECT_EQ(selected_of(h, swatch_ids), c.swatches);
        EXPECT_EQ(selected(h, "qs-trig-override"), c.trig_switch);
        EXPECT_EQ(selected(h, "qs-lb-override"), c.lb_switch);
        EXPECT_EQ(selected(h, "qs-tpmouse"), c.tpmouse);
        EXPECT_EQ(selected(h, "qs-gyro-sw"), c.gyro);
        EXPECT_TRUE(h.has_text(c.subtitle));
    }
}

TEST(OverviewPage, StatusCardWithAndWithoutController) {
    // With no controller connected, the status card shows placeholders and the connect hint. The
    // chosen DualSense emulation appears by name.
    ShellHarness h(start_with(with_profile([](auto& p) { p.emulation = config::EmulationMode::DualSense; })));
    h.render();
    for (const char* t : {"—", "Idle", "Waiting for HID", "DualSense", "Off", "Connect DualSense over USB or BT", "Native"}) {
        EXPECT_TRUE(h.has_text(t)) << t;
    }
    // `{}` shapes the replayed input with a default-constructed profile.
    engine::ControllerSnapshot pad = replayed_pad({});
    // These flags are expected to become "DualSense Edge · Bluetooth" and "Jack · muted" on the
    // status card.
    pad.is_edge = true;
    pad.headphones = true;
    pad.mic_muted = true;
    h.add_controller(pad);
    h.render();
    // "128" and "30" are the L2 and R2 bytes fed into `replayed_pad`, and "Xbox 360" is the
    // snapshot's emulation, which replaces the profile's DualSense setting.
    for (const char* t : {"72%", "250 Hz", "4.0 ms interval", "Xbox 360", "Jack · muted", "01:02:05",
                          "DualSense Edge · Bluetooth", "128", "30"}) {
        EXPECT_TRUE(h.has_text(t)) << t;
    }
    EXPECT_FALSE(h.has_text("Connect DualSense over USB or BT"));
}

TEST(OverviewPage, ClickScriptLeavesTheExpectedSettingsFile) {
    ShellHarness h(start_with(config::AppConfig::defaults()));
    // The order matters. The preset, swatch and mode clicks come first. The reset then turns both
    // overrides off but keeps colour and mode, and the final switch turns only the trigger
    // override back on.
    for (const char* id : {"qs-l2-Weapon", "qs-r2-Bow", "qs-rgb-Cobalt", "qs-lb-mode-Breathing", "qs-gyro-sw",
                           "qs-tpmouse", "qs-reset-overrides", "qs-trig-override"}) {
        ASSERT_TRUE(h.click(id)) << id;
    }
    ASSERT_EQ(h.fake().saved.size(), 8u);  // one save per click
    // Only the config of the last save is checked; it holds the result of all eight clicks.
    auto text = config::settings_to_toml(h.fake().saved.back());
    ASSERT_TRUE(text.ok());
    // The file is written under the render output directory so the Python reader can open it, and
    // so it stays there for inspection after the run.
    const std::filesystem::path file = std::filesystem::path(TINDRALE_RENDER_OUT_DIR) / "click-script" / "profiles.toml";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << *text;

    // Python's tomllib reads the file back independently.
    const std::string command = "python3 '" + std::string(TINDRALE_SOURCE_DIR) + "/tests/ui_pages/read_profile.py' '" +
                                file.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::map<std::string, std::string> values;
    char line[512];
    // The script prints one `key=value` line per setting. Each line loses its trailing newline and
    // is split at the first '='. Lines without '=' are ignored. Values keep Python's spelling,
    // such as "True" or "[0, 102, 255]".
    while (std::fgets(line, sizeof line, pipe)) {
        std::string s(line);
        if (!s.empty() && s.back() == '\n') s.pop_back();
        const auto eq = s.find('=');
        if (eq != std::string::npos) values[s.substr(0, eq)] = s.substr(eq + 1);
    }
    // A non-zero status means the script failed, for example because the file did not parse.
    ASSERT_EQ(pclose(pipe), 0);
    const std::map<std::string, std::string> expected = {
        {"override_triggers", "True"},     // reset turned it off, the switch on again
        {"left_trigger_preset", "Weapon"}, {"right_trigger_preset", "Bow"},
        {"override_lightbar", "False"},    // reset keeps colour and mode
        {"lightbar_rgb", "[0, 102, 255]"}, {"lightbar_mode", "Breathing"},
        {"gyro_mode", "HoldL2"},           {"touchpad_mouse", "True"},
    };
    // `values[key]` adds an empty string for a missing key, so a setting the script did not print
    // fails as a mismatch instead of aborting the test.
    for (const auto& [key, value] : expected) EXPECT_EQ(values[key], value) << key;
}

// The switch is not a plain toggle. Any mode other than Off becomes Off, and Off always becomes
// HoldL2, so the earlier AlwaysOn is not restored.
TEST(OverviewPage, GyroSwitchTurnsAnyModeOffAndOffIntoHoldL2) {
    ShellHarness h(start_with(with_profile([](auto& p) { p.gyro_mode = config::GyroActivation::AlwaysOn; })));
    ASSERT_TRUE(h.click("qs-gyro-sw"));
    EXPECT_EQ(h.view().config.profiles[0].settings.gyro_mode, config::GyroActivation::Off);
    ASSERT_TRUE(h.click("qs-gyro-sw"));
    EXPECT_EQ(h.view().config.profiles[0].settings.gyro_mode, config::GyroActivation::HoldL2);
}

// With no profiles and an active name that matches none, no chip is chosen. The first click
// creates a profile named "Default", makes it active and then applies the clicked preset to it.
TEST(OverviewPage, FirstClickWithoutProfilesCreatesDefault) {
    config::AppConfig c = config::AppConfig::defaults();
    c.profiles.clear();
    c.active_profile = "Gone";
    ShellHarness h(start_with(std::move(c)));
    h.render();
    EXPECT_FALSE(selected(h, "qs-l2-Off"));
    ASSERT_TRUE(h.click("qs-l2-Soft"));
    ASSERT_EQ(h.view().config.profiles.size(), 1u);
    EXPECT_EQ(h.view().config.profiles[0].name, "Default");
    EXPECT_EQ(h.view().config.active_profile, "Default");
    EXPECT_EQ(h.view().config.profiles[0].settings.left_trigger_preset, config::TriggerPreset::Soft);
}

// ---- Sticks ----

TEST(SticksPage, ChipsClicksAndTheLiveRing) {
    ShellHarness h(start_with(with_profile([](auto& p) {
        p.left_stick.shape = config::DeadzoneShape::Axial;
        p.right_stick.curve = config::ResponseCurve::Cubic;
        p.right_stick.invert_y = true;
    })));
    h.show(Page::Sticks);
    // The expected list follows the query order. Right shape Radial and both Linear curves are
    // defaults; Axial, Cubic and the right Y inversion come from the edit above.
    EXPECT_EQ(selected_of(h, {"ls-sh-Radial", "ls-sh-Axial", "ls-sh-Passthrough", "rs-sh-Radial", "ls-cv-Linear",
                              "rs-cv-Linear", "rs-cv-Cubic", "ls-invx", "ls-invy", "rs-invx", "rs-invy"}),
              (std::vector<std::string>{"ls-sh-Axial", "rs-sh-Radial", "ls-cv-Linear", "rs-cv-Cubic", "rs-invy"}));
    EXPECT_TRUE(h.has_text("Move stick to test"));
    EXPECT_TRUE(h.has_text("5%"));  // default deadzone

    struct Click {
        const char* id;
        std::function<bool(const config::ControllerProfile&)> check;
    };
    // The checks build on each other. The second `ls-invx` click undoes the first.
    // `rs-cv-Aggressive` is clicked twice to show that an unchanged value still saves. `rs-reset`
    // restores only the right stick and keeps the left stick's Passthrough.
    const std::vector<Click> clicks = {
        {"ls-sh-Passthrough", [](const auto& p) { return p.left_stick.shape == config::DeadzoneShape::Passthrough; }},
        {"rs-cv-Aggressive", [](const auto& p) { return p.right_stick.curve == config::ResponseCurve::Aggressive; }},
        {"ls-invx", [](const auto& p) { return p.left_stick.invert_x && !p.right_stick.invert_x; }},
        {"ls-invx", [](const auto& p) { return !p.left_stick.invert_x; }},
        {"rs-cv-Aggressive", [](const auto& p) { return p.right_stick.curve == config::ResponseCurve::Aggressive; }},
        {"rs-reset", [](const auto& p) { return p.right_stick == config::StickTuning{} && p.left_stick.shape == config::DeadzoneShape::Passthrough; }},
    };
    for (std::size_t i = 0; i < clicks.size(); ++i) {
        SCOPED_TRACE(clicks[i].id);
        ASSERT_TRUE(h.click(clicks[i].id));
        EXPECT_EQ(h.fake().saved.size(), i + 1);  // each click saves, also an unchanged value
        EXPECT_TRUE(clicks[i].check(h.view().config.profiles[0].settings));
    }

    // The controller is shaped with the profile as the clicks left it, and rendering then adds a
    // live readout whose text starts with "In ".
    h.add_controller(replayed_pad(h.view().config.profiles[0].settings));
    h.render();
    bool readout = false;
    // `rfind(prefix, 0) == 0` is a starts-with test: it can only match at position 0.
    for (const auto& t : h.all_texts()) readout = readout || t.rfind("In ", 0) == 0;
    EXPECT_TRUE(readout);
}

TEST(SticksPage, DeadzoneDragAppliesEveryMoveAndSavesOnceOnRelease) {
    ShellHarness h(start_with(config::AppConfig::defaults()));
    h.show(Page::Sticks);
    h.render();
    // `slider_bounds` is filled during rendering and indexed by `SliderKind`, which is why the
    // page is rendered first. A width above one pixel shows the slider was laid out.
    const gui::Rect track = (*h.view().slider_bounds)[static_cast<std::size_t>(SliderKind::LeftDeadzone)];
    ASSERT_GT(track.width, 1.0f);
    const float y = track.y + track.height / 2;
    std::vector<float> seen;
    // The last fraction lies past the track's right end, to show that the value is clamped at the
    // maximum.
    const std::vector<float> fractions = {0.1f, 0.25f, 0.5f, 0.77f, 1.2f};
    // The pointer first moves onto the track with the flag false and is then pressed. The press
    // alone already applies the first value; later moves pass true while the button is held.
    h.move_to({track.x + track.width * fractions[0], y}, false);
    h.press({track.x + track.width * fractions[0], y});
    seen.push_back(h.view().config.profiles[0].settings.left_stick.deadzone);
    for (std::size_t i = 1; i < fractions.size(); ++i) {
        h.move_to({track.x + track.width * fractions[i], y}, true);
        seen.push_back(h.view().config.profiles[0].settings.left_stick.deadzone);
    }
    EXPECT_TRUE(h.fake().saved.empty());  // nothing written while dragging
    // round(x · 0.35 · 100) / 100 for x = 0.1, 0.25, 0.5, 0.77 and the clamped 1.
    EXPECT_EQ(seen, (std::vector<float>{0.04f, 0.09f, 0.18f, 0.27f, 0.35f}));
    // Releasing beyond the track keeps the clamped maximum and writes the only save of the drag.
    h.release({track.x + track.width * 1.2f, y});
    h.render();
    ASSERT_EQ(h.fake().saved.size(), 1u);
    EXPECT_EQ(h.fake().saved[0].profiles[0].settings.left_stick.deadzone, 0.35f);
    EXPECT_TRUE(h.has_text("35%"));
}

// ---- Triggers & haptics ----

struct PresenceCase {
    const char* name;
    std::function<void(config::ControllerProfile&)> edit;
    // `present` ids must be found on the page, `absent` ids must not be found, and every entry of
    // `texts` must appear.
    std::vector<std::string> present, absent;
    std::vector<std::string> texts;
};

// While linked, one hair-trigger row and shared labels are shown. Unlinking adds an R2 row and
// prefixes the labels with L2 and R2. A custom preset gets its parameter editor only while the
// trigger override is on.
TEST(TriggersPage, LinkedAndUnlinkedPresence) {
    using config::TriggerPreset;
    const std::vector<PresenceCase> cases = {
        {"defaults", [](auto&) {}, {"tp-ht-Full", "tp-link-trig"},
         {"tp-r2-ht-Full", "tp-cust-L2-Feedback", "tp-cust-R2-Feedback"},
         {"Trigger deadzone", "Hair trigger cap", "Using native L2 resistance", "Using native R2 resistance", "Native",
          "Passthrough", "100%"}},
        {"unlinked", [](auto& p) { p.link_triggers = false; }, {"tp-ht-Full", "tp-r2-ht-25%"}, {},
         {"L2 deadzone", "R2 deadzone", "L2 hair cap", "R2 hair cap"}},
        {"custom stored, override off", [](auto& p) { p.left_trigger_preset = TriggerPreset::Custom; }, {},
         {"tp-cust-L2-Feedback"}, {"Using native L2 resistance"}},
        {"both custom",
         [](auto& p) {
             p.override_triggers = true;
             p.left_trigger_preset = TriggerPreset::Custom;
             p.right_trigger_preset = TriggerPreset::Custom;
         },
         {"tp-cust-L2-Galloping", "tp-cust-R2-Feedback"}, {},
         {"L2 custom parameters", "R2 custom parameters", "Custom adaptive trigger parameters", "5/8", "30 Hz"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellHarness h(start_with(with_profile(c.edit)));
        h.show(Page::Triggers);
        for (const auto& id : c.present) EXPECT_NE(h.find(id), nullptr) << id;
        for (const auto& id : c.absent) EXPECT_EQ(h.find(id), nullptr) << id;
        for (const auto& t : c.texts) EXPECT_TRUE(h.has_text(t)) << t;
    }
}

TEST(TriggersPage, ChipAndSwitchClicksEditTheProfile) {
    // The triggers start unlinked, so the L2 and R2 hair-trigger rows can be set separately.
    ShellHarness h(start_with(with_profile([](auto& p) { p.link_triggers = false; })));
    h.show(Page::Triggers);
    struct Click {
        const char* id;
        std::function<bool(const config::ControllerProfile&)> check;
    };
    using config::TriggerPreset;
    // The clicks build on each other. A preset click turns the override on. The override switch
    // turns it off but keeps the preset. While unlinked, each hair-trigger row writes only its own
    // trigger: 64 for L2 and 190 for R2, with R2 first at 255. Linking does not copy L2 into R2,
    // so R2 is still 190 after the 50% click.
    const std::vector<Click> clicks = {
        {"tp-l2-Custom", [](const auto& p) { return p.override_triggers && p.left_trigger_preset == TriggerPreset::Custom; }},
        {"tp-cust-L2-Vibration",
         [](const auto& p) { return p.left_custom_trigger.mode == config::CustomTriggerMode::Vibration && p.left_custom_trigger.strength == 5; }},
        {"tp-trig-override", [](const auto& p) { return !p.override_triggers && p.left_trigger_preset == TriggerPreset::Custom; }},
        {"tp-r2-Pulse", [](const auto& p) { return p.override_triggers && p.right_trigger_preset == TriggerPreset::Pulse; }},
        {"tp-ht-25%", [](const auto& p) { return p.triggers.hair_trigger == 64 && p.right_trigger_tuning.hair_trigger == 255; }},
        {"tp-r2-ht-75%", [](const auto& p) { return p.right_trigger_tuning.hair_trigger == 190; }},
        {"tp-link-trig", [](const auto& p) { return p.link_triggers; }},
        {"tp-ht-50%", [](const auto& p) { return p.triggers.hair_trigger == 128 && p.right_trigger_tuning.hair_trigger == 190; }},
        {"tp-rumble-sw", [](const auto& p) { return !p.enable_rumble; }},
    };
    for (std::size_t i = 0; i < clicks.size(); ++i) {
        SCOPED_TRACE(clicks[i].id);
        ASSERT_TRUE(h.click(clicks[i].id));
        EXPECT_EQ(h.fake().saved.size(), i + 1);
        EXPECT_TRUE(clicks[i].check(h.view().config.profiles[0].settings));
    }
    // The chips are checked after a fresh render, so they must reflect the saved profile and not
    // only the click.
    h.render();
    EXPECT_TRUE(selected(h, "tp-ht-50%"));
    EXPECT_TRUE(selected(h, "tp-r2-Pulse"));
    EXPECT_TRUE(selected(h, "tp-l2-Custom"));
}

TEST(TriggersPage, TravelBarsShowTheLiveControllerAndLinkedThresholds) {
    ShellHarness h(start_with(with_profile([](auto& p) {
        // L2 gets deadzone 89 and hair cap 190. The separate R2 tuning {10, 64} must not appear,
        // because the triggers stay linked.
        p.triggers = {89, 190};
        p.right_trigger_tuning = {10, 64};
        p.override_triggers = true;
        p.left_trigger_preset = config::TriggerPreset::Galloping;
    })));
    h.show(Page::Triggers);
    // Before any controller connects, the travel bars show zero.
    EXPECT_TRUE(h.has_text("0% · 0"));
    h.add_controller(replayed_pad(h.view().config.profiles[0].settings));
    h.render();
    // 128 raw over a deadzone of 89 and a cap of 190 reaches the emulation shaped; both bars
    // show the L2 thresholds while linked.
    const auto shaped = engine::session::shape_trigger(128, {89, 190});
    // The expected live text comes from the same helper the page uses, applied to the same
    // shaping, so the test needs no fixed number.
    const auto n = travel_bar_numbers(shaped, 89, 190);
    EXPECT_TRUE(h.has_text(n.live_text));
    int deadzones = 0;
    // 89/255 and 190/255 round to 35% and 75%. Each of the two bars shows both labels, which gives
    // four matches only if the R2 bar also uses the L2 thresholds.
    for (const auto& t : h.all_texts()) deadzones += t == "Deadzone 35%" || t == "Hair cap 75%";
    EXPECT_EQ(deadzones, 4);
    EXPECT_TRUE(h.has_text("Galloping"));
    EXPECT_TRUE(h.has_text("Off"));
    EXPECT_TRUE(h.has_text("120"));  // large motor
}

// Without an engine, the motor buttons can still be clicked but change nothing: no save and no
// toast.
TEST(TriggersPage, MotorTestsWithoutEngineDoNothing) {
    ShellHarness h(start_with(config::AppConfig::defaults()));
    h.show(Page::Triggers);
    for (const char* id : {"tp-test-left", "tp-test-right", "tp-test-both"}) ASSERT_TRUE(h.click(id));
    EXPECT_TRUE(h.fake().saved.empty());
    EXPECT_FALSE(h.view().toast);
}

// A press and release at `fraction` of the slider's recorded track.
void drag_to(ShellHarness& h, SliderKind kind, float fraction) {
    // Renders first so the slider's track is recorded for this page and window size.
    h.render();
    const gui::Rect track = (*h.view().slider_bounds)[static_cast<std::size_t>(kind)];
    ASSERT_GT(track.width, 1.0f) << int(kind);
    // The press lies inside the track; the ends are reached within a rounding step.
    const gui::Point at{track.x + track.width * fraction, track.y + track.height / 2};
    // Moving, pressing and releasing at one point applies the value for that point and saves once.
    // The final render lets `has_text` see the new value.
    h.move_to(at, false);
    h.press(at);
    h.release(at);
    h.render();
}

struct DragCase {
    const char* name;
    Page page;
    std::function<void(config::ControllerProfile&)> edit;
    SliderKind kind;
    float fraction;
    std::function<bool(const config::ControllerProfile&)> check;
    const char* shown;  // a text of the page after the drag
};

TEST(PageSliders, DragsWriteTheSettingAndTheCoupledOne) {
    using K = SliderKind;
    // Builds an edit that turns the trigger override on, sets both presets to Custom and gives
    // both triggers the same custom parameters. This way a drag on one side can be checked for
    // leaving the other side alone.
    auto custom = [](config::CustomTriggerConfig c) {
        return [c](config::ControllerProfile& p) {
            p.override_triggers = true;
            p.left_trigger_preset = config::TriggerPreset::Custom;
            p.right_trigger_preset = config::TriggerPreset::Custom;
            p.left_custom_trigger = c;
            p.right_custom_trigger = c;
        };
    };
    // On the drag cases. The linked L2 deadzone writes only `triggers`, leaving the R2 tuning at
    // 0. A start position dragged to the end reaches 8 and pushes the end to 9. An end dragged to
    // the start stops at 1 and pulls the start down to 0, while the left trigger keeps its end of
    // 6. The hue at one third gives pure green and turns the lightbar override on.
    const std::vector<DragCase> cases = {
        {"trigger deadzone at the end", Page::Triggers, [](auto&) {}, K::L2Deadzone, 0.999f,
         [](const auto& p) { return p.triggers.deadzone == 89 && p.right_trigger_tuning.deadzone == 0; }, "35%"},
        {"trigger deadzone half way", Page::Triggers, [](auto&) {}, K::L2Deadzone, 0.5f,
         [](const auto& p) { return p.triggers.deadzone == 46; }, "18%"},
        {"R2 deadzone unlinked", Page::Triggers, [](auto& p) { p.link_triggers = false; }, K::R2Deadzone, 0.999f,
         [](const auto& p) { return p.right_trigger_tuning.deadzone == 89 && p.triggers.deadzone == 0; }, "Deadzone 35%"},
        {"rumble intensity", Page::Triggers, [](auto&) {}, K::RumbleStrength, 0.51f,
         [](const auto& p) { return p.rumble_strength == 0.5f && !p.override_triggers; }, "50%"},
        {"start pushes the end", Page::Triggers, custom({{}, 3, 6, 5, 7, 30}), K::L2CustomStart, 0.999f,
         [](const auto& p) { return p.left_custom_trigger.start_position == 8 && p.left_custom_trigger.end_position == 9; },
         "9"},
        {"end pulls the start", Page::Triggers, custom({{}, 3, 6, 5, 7, 30}), K::R2CustomEnd, 0.001f,
         [](const auto& p) {
             return p.right_custom_trigger.end_position == 1 && p.right_custom_trigger.start_position == 0 &&
                    p.left_custom_trigger.end_position == 6;
         },
         "0"},
        {"strength", Page::Triggers, custom({{}, 1, 6, 5, 7, 30}), K::L2CustomStrength, 0.5f,
         [](const auto& p) { return p.left_custom_trigger.strength == 5 && p.left_custom_trigger.secondary_strength == 7; },
         "5/8"},
        {"frequency at the end", Page::Triggers, custom({{}, 1, 6, 5, 7, 30}), K::R2CustomFrequency, 0.999f,
         [](const auto& p) { return p.right_custom_trigger.frequency == 100; }, "100 Hz"},
        {"right anti-deadzone", Page::Sticks, [](auto&) {}, K::RightAntiDeadzone, 0.5f,
         [](const auto& p) { return p.right_stick.anti_deadzone == 0.18f && p.left_stick.anti_deadzone == 0.0f; }, "18%"},
        {"left outer deadzone", Page::Sticks, [](auto&) {}, K::LeftOuterDeadzone, 0.999f,
         [](const auto& p) { return p.left_stick.outer_deadzone == 0.4f; }, "40%"},
        {"hue on the Overview", Page::Overview, [](auto&) {}, K::Hue, 1.0f / 3.0f,
         [](const auto& p) {
             return p.override_lightbar && p.lightbar_rgb == std::array<std::uint8_t, 3>{0, 255, 0};
         },
         "#00FF00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The window is taller than the default 1500 px; every case uses this same size.
        ShellHarness h(start_with(with_profile(c.edit), {1560, 2200}));
        h.show(c.page);
        drag_to(h, c.kind, c.fraction);
        // A single save per drag shows that values are only written when the button is released.
        ASSERT_EQ(h.fake().saved.size(), 1u);  // once, on release
        EXPECT_TRUE(c.check(h.fake().saved[0].profiles[0].settings));
        EXPECT_TRUE(h.has_text(c.shown)) << c.shown;
    }
}

TEST(OverviewPage, CardsWrapWhenThePageAreaIsNarrow) {
    // The smallest window with the sidebar open leaves room for two 312 px cards, not three.
    ShellHarness h(start_with(config::AppConfig::defaults(), {1120, 1500}));
    h.render();
    const auto triggers = h.bounds("qs-trig-override");
    const auto lightbar = h.bounds("qs-lb-override");
    const auto status = h.bounds("qs-open-devinfo");
    ASSERT_TRUE(triggers && lightbar && status);
    // The trigger and lightbar cards share the top row. The status card wraps to a lower row and
    // starts further left than the lightbar card.
    EXPECT_EQ(lightbar->y, triggers->y);
    EXPECT_GT(status->y, triggers->y + 100);
    EXPECT_LT(status->x, lightbar->x);
    // At 1560 px wide, the status card returns to the top row, within 2 px of the trigger card.
    h.resize({1560, 1500});
    h.render();
    EXPECT_NEAR(h.bounds("qs-open-devinfo")->y, h.bounds("qs-trig-override")->y, 2.0f);
}

// An engine on a system without controllers, drivers or a foreground watcher.
std::unique_ptr<engine::Engine> idle_engine() {
    // Overrides nothing, so the registered notifications never report a device.
    struct NoNotifications final : platform::HidNotifications {};
    engine::EngineServices s;
    s.find_controllers = []() -> Result<std::vector<hid::DeviceInfo>, hid::HidError> {
        return std::vector<hid::DeviceInfo>{};
    };
    s.probe = [](const std::string&) -> std::optional<hid::DeviceInfo> { return std::nullopt; };
    s.register_notifications = [](platform::HidNotificationCallback, void*)
        -> Result<std::unique_ptr<platform::HidNotifications>, platform::HidNotificationError> {
        return std::unique_ptr<platform::HidNotifications>(std::make_unique<NoNotifications>());
    };
    // If the start fails, the failure is recorded without stopping the test and null is returned;
    // callers then check for null.
    auto started = engine::Engine::start(config::AppConfig::defaults(), std::move(s));
    EXPECT_TRUE(started);
    return started ? std::move(*started) : nullptr;
}

TEST(TriggersPage, MotorTestButtonsWriteTheEnginesRequestAndSaveNothing) {
    HarnessStart start = start_with(config::AppConfig::defaults());
    start.engine = idle_engine();
    ASSERT_NE(start.engine, nullptr);
    ShellHarness h(std::move(start));
    h.show(Page::Triggers);
    // This is the engine's shared cell that the motor buttons write to. It holds zeros until a
    // button is pressed.
    const auto cell = h.view().engine->cells().rumble_test;
    EXPECT_EQ(cell->load(), (engine::RumbleRequest::Value{0, 0, 0, 0}));
    struct Step {
        const char* id;
        engine::RumbleRequest::Value want;
    };
    // Left and right set their own motor to 200; both sets the two motors. The third field goes up
    // by one with each click, so two identical "both" presses are still told apart. The fourth
    // stays 400.
    for (const Step& s : {Step{"tp-test-left", {200, 0, 1, 400}}, Step{"tp-test-right", {0, 200, 2, 400}},
                          Step{"tp-test-both", {200, 200, 3, 400}}, Step{"tp-test-both", {200, 200, 4, 400}}}) {
        SCOPED_TRACE(s.id);
        ASSERT_TRUE(h.click(s.id));
        EXPECT_EQ(cell->load(), s.want);
    }
    // The motor buttons write only to the engine's cell, never to the settings file.
    EXPECT_TRUE(h.fake().saved.empty());
    EXPECT_FALSE(h.view().toast);
}

TEST(PageTooltips, TextsOfTheTooltippedControls) {
    struct Case {
        Page page;
        const char* id;
        const char* text;
    };
    const std::vector<Case> cases = {
        {Page::Overview, "qs-reset-overrides", "Leave adaptive triggers and lightbar untouched"},
        {Page::Overview, "qs-open-color-picker", "Open full 2D color & RGB picker"},
        {Page::Overview, "qs-rgb-Crimson", "Lightbar: Crimson"},
        {Page::Overview, "qs-open-devinfo", "Open hardware diagnostics & firmware info"},
        {Page::Triggers, "tp-l2-Bow", "Progressive draw tension with string snap-back"},
        {Page::Triggers, "tp-r2-Galloping", "Rhythmic dual-pulse galloping cadence"},
    };
    ShellHarness h(start_with(config::AppConfig::defaults()));
    // One harness is reused across the cases; `show` switches pages between them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        h.show(c.page);
        const gui::Element* e = h.find(c.id);
        ASSERT_NE(e, nullptr);
        // The cast gives null when the control has no tooltip or a tooltip that is not plain text,
        // and both cases fail the test.
        auto view = std::dynamic_pointer_cast<gui::ViewCell<widgets::TextTooltip>>(e->tooltip_view(h.app()));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->value.text(), c.text);
    }
    // The Overview's preset chips carry no tooltip.
    h.show(Page::Overview);
    // The same preset names carry tooltips on the Triggers page but not as Overview chips.
    EXPECT_EQ(h.find("qs-l2-Bow")->tooltip_view(h.app()), nullptr);
}

// ---- golden images ----

struct GoldenCase {
    const char* name;
    Page page;
};

// Runs once for each page named in the instantiation below.
class PageImage : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(PageImage, MatchesItsGoldenImage) {
    // The profile changes many settings from their defaults (unlinked triggers, a custom and a
    // preset trigger, a lightbar override, stick tuning), so each rendered page shows more than
    // default values.
    ShellHarness h(start_with(with_profile([](auto& p) {
        p.override_triggers = true;
        p.left_trigger_preset = config::TriggerPreset::Custom;
        p.right_trigger_preset = config::TriggerPreset::Weapon;
        p.link_triggers = false;
        p.right_trigger_tuning = {20, 190};
        p.override_lightbar = true;
        p.lightbar_rgb = {0x00, 0x66, 0xFF};
        p.left_stick.anti_deadzone = 0.1f;
        p.left_stick.outer_deadzone = 0.1f;
        p.right_stick.shape = config::DeadzoneShape::Axial;
        p.right_stick.deadzone = 0.15f;
        p.right_stick.curve = config::ResponseCurve::Quadratic;
    })));
    // The controller is added before the page is shown, so live readouts appear in the render.
    h.add_controller(replayed_pad(h.view().config.profiles[0].settings));
    h.show(GetParam().page);
    // The rendered frame is compared with `page-<name>.png` in the source tree. The output
    // directory receives what this run rendered.
    tindrale::test::expect_matches_golden(
        h.render(),
        std::filesystem::path(TINDRALE_SOURCE_DIR) / "tests/ui_pages/golden" / ("page-" + std::string(GetParam().name) + ".png"),
        TINDRALE_RENDER_OUT_DIR);
}

// Test names are taken from each case's `name`, matching the image file names.
INSTANTIATE_TEST_SUITE_P(Pages, PageImage,
                         ::testing::Values(GoldenCase{"overview", Page::Overview}, GoldenCase{"sticks", Page::Sticks},
                                           GoldenCase{"triggers", Page::Triggers}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tindrale::ui
