/*
 * Tests the configuration model. AppConfig::defaults and ControllerProfile::defaults supply the
 * starting values, ButtonMap and ActionMap index their named button fields by position in key
 * order, and variant_name returns an enum value's name. active_profile_mut and
 * active_named_profile find the profile named by active_profile. When no name matches exactly they
 * use the first profile and leave active_profile as it was, and on an empty list
 * active_named_profile returns null while active_profile_mut adds a Default profile and points
 * active_profile at it. clone gives a deep copy that compares equal but shares no state.
 */
#include "config/model.h"

#include <bit>
#include <cstdint>

#include <gtest/gtest.h>

namespace tindrale::config {
namespace {

// Comparing bit patterns catches any difference in a float, however small.
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

TEST(ConfigModel, AppConfigDefaults) {
    const AppConfig c = AppConfig::defaults();
    EXPECT_EQ(c.active_profile, "Default");
    ASSERT_EQ(c.profiles.size(), 1u);
    EXPECT_EQ(c.profiles[0].name, "Default");
    EXPECT_FALSE(c.profiles[0].linked_exe.has_value());
    // The single default profile carries exactly the default controller settings.
    EXPECT_EQ(c.profiles[0].settings, ControllerProfile::defaults());
    EXPECT_EQ(c.dsu_port, 26760);
    EXPECT_EQ(c.dsx_udp_port, 6969);
    EXPECT_EQ(c.bt_idle_disconnect_mins, 0);
    EXPECT_FALSE(c.cloak_physical);
    EXPECT_FALSE(c.start_minimized);
    EXPECT_FALSE(c.dsu_enabled);
    EXPECT_FALSE(c.dsx_udp_enabled);
    for (bool flag : {c.auto_switch_profiles, c.work_in_background, c.auto_check_updates, c.notifications_enabled,
                      c.notify_connect_disconnect, c.notify_low_battery})
        EXPECT_TRUE(flag);
}

TEST(ConfigModel, ProfileDefaultsAreBitExact) {
    const ControllerProfile p = ControllerProfile::defaults();
    // Independent spellings of the single-precision defaults.
    struct {
        // Field name, printed when a check fails.
        const char* name;
        float value;
        // Bit pattern the field must have.
        std::uint32_t expected;
    } const floats[] = {
        {"lightbar_brightness", p.lightbar_brightness, 0x3F800000},
        {"lightbar_speed", p.lightbar_speed, 0x3F800000},
        {"rumble_strength", p.rumble_strength, 0x3F800000},
        {"touchpad_sensitivity", p.touchpad_sensitivity, 0x3F800000},
        {"gyro_sensitivity", p.gyro_sensitivity, 0x3F800000},
        {"gyro_deadzone", p.gyro_deadzone, 0x3F800000},
        {"flick_stick_pixels_per_turn", p.flick_stick_pixels_per_turn, 0x45FA0000},
        {"flick_stick_threshold", p.flick_stick_threshold, 0x3F4CCCCD},
        {"bt_speaker_volume", p.bt_speaker_volume, 0x3F4CCCCD},
        {"bt_haptics_gain", p.bt_haptics_gain, 0x3F400000},
        {"bt_mic_gain", p.bt_mic_gain, 0x3F800000},
        {"left_stick.deadzone", p.left_stick.deadzone, 0x3D4CCCCD},
        {"right_stick.deadzone", p.right_stick.deadzone, 0x3D4CCCCD},
        {"left_stick.anti_deadzone", p.left_stick.anti_deadzone, 0x00000000},
        {"right_stick.outer_deadzone", p.right_stick.outer_deadzone, 0x00000000},
    };
    for (const auto& f : floats) EXPECT_EQ(bits(f.value), f.expected) << f.name;

    EXPECT_EQ(p.emulation, EmulationMode::Xbox360);
    EXPECT_EQ(p.lightbar_rgb, (std::array<std::uint8_t, 3>{0, 96, 255}));
    EXPECT_EQ(p.player_leds, 4);
    EXPECT_EQ(p.low_battery_threshold, 20);
    EXPECT_EQ(p.flick_stick_flick_ms, 80);
    EXPECT_EQ(p.turbo, (TurboConfig{false, PadButton::Cross, 12}));
    EXPECT_EQ(p.left_custom_trigger, (CustomTriggerConfig{CustomTriggerMode::Feedback, 1, 6, 5, 7, 30}));
    EXPECT_EQ(p.right_custom_trigger, p.left_custom_trigger);
    EXPECT_EQ(p.triggers, (TriggerTuning{0, 255}));
    EXPECT_EQ(p.right_trigger_tuning, (TriggerTuning{0, 255}));
    EXPECT_EQ(p.left_stick.shape, DeadzoneShape::Radial);
    EXPECT_EQ(p.left_stick.curve, ResponseCurve::Linear);
    EXPECT_TRUE(p.link_triggers);
    EXPECT_TRUE(p.bt_mic_enabled);
    EXPECT_TRUE(p.gyro_use_yaw);
    EXPECT_EQ(p.bt_audio_route, BtAudioRoute::Auto);
    EXPECT_EQ(p.bt_mic_route, BtMicRoute::Auto);
    // By default the entry at index i is the PadButton whose integer value is i + 1, and no action
    // is set. kButtonKeys[i] names the button in a failure.
    for (std::size_t i = 0; i < kButtonCount; ++i) {
        EXPECT_EQ(static_cast<int>(p.button_map[i]), static_cast<int>(i) + 1) << kButtonKeys[i];
        EXPECT_TRUE(p.action_map[i].is_none()) << kButtonKeys[i];
    }
}

TEST(ConfigModel, ButtonMapIndexFollowsKeyOrder) {
    ButtonMap m;
    // Index 13 reaches mic_mute and index 17 dpad_right, following the key order.
    m[13] = PadButton::None;  // mic_mute
    m[17] = PadButton::Cross; // dpad_right
    EXPECT_EQ(m.mic_mute, PadButton::None);
    EXPECT_EQ(m.dpad_right, PadButton::Cross);
    ActionMap a;
    // Index 6 is l2 in the same order.
    a[6] = ButtonAction::Media{MediaKey::PlayPause};
    EXPECT_EQ(a.l2.kind(), ButtonAction::Kind::Media);
    EXPECT_EQ(variant_name(PadButton::DpadRight), "DpadRight");
    EXPECT_EQ(variant_name(EmulationMode::DualShock4), "DualShock4");
    // A value outside the enum gets an empty name.
    EXPECT_EQ(variant_name(static_cast<EmulationMode>(9)), "");
}

// Builds a profile with no linked executable and default-constructed settings, differing only in
// emulation mode, so a test can tell from the mode which profile a lookup returned.
NamedProfile profile(std::string name, EmulationMode mode) {
    NamedProfile p{std::move(name), std::nullopt, {}};
    p.settings.emulation = mode;
    return p;
}

TEST(ConfigModel, ActiveProfileLookup) {
    struct Case {
        const char* what;
        std::vector<NamedProfile> profiles;
        std::string active;
        EmulationMode expected_mode;
        std::string expected_active;
    };
    const Case cases[] = {
        {"exact name", {profile("A", EmulationMode::None), profile("B", EmulationMode::DualSense)}, "B",
         EmulationMode::DualSense, "B"},
        {"case differs: first profile, name kept",
         {profile("Default", EmulationMode::DualShock4), profile("B", EmulationMode::DualSense)}, "default",
         EmulationMode::DualShock4, "default"},
        {"duplicate names: the first", {profile("B", EmulationMode::None), profile("B", EmulationMode::DualSense)}, "B",
         EmulationMode::None, "B"},
        {"no trimming", {profile("A", EmulationMode::None), profile("B", EmulationMode::DualSense)}, "B ",
         EmulationMode::None, "B "},
    };
    for (const auto& c : cases) {
        AppConfig cfg;
        cfg.profiles = c.profiles;
        cfg.active_profile = c.active;
        // Kept to show that the lookup neither reorders nor renames the profiles.
        const auto before = cfg.profiles;
        ControllerProfile& p = cfg.active_profile_mut();
        EXPECT_EQ(p.emulation, c.expected_mode) << c.what;
        EXPECT_EQ(cfg.active_profile, c.expected_active) << c.what;
        EXPECT_EQ(cfg.profiles, before) << c.what;
        // The reference is into the configuration itself.
        p.player_leds = 31;
        // active_named_profile resolves to the same profile, including the fallback to the first
        // one, since it sees the change made through p.
        EXPECT_EQ(cfg.active_named_profile()->settings.player_leds, 31) << c.what;
    }
}

TEST(ConfigModel, ActiveProfileOnEmptyListAddsDefault) {
    // A default-constructed AppConfig holds a profile named "Default", so the list is emptied here
    // to reach the empty case.
    AppConfig cfg;
    cfg.profiles.clear();
    cfg.active_profile = "Racing";
    // On an empty list the read-only lookup returns null and adds nothing.
    EXPECT_EQ(cfg.active_named_profile(), nullptr);
    ControllerProfile& p = cfg.active_profile_mut();
    ASSERT_EQ(cfg.profiles.size(), 1u);
    EXPECT_EQ(cfg.profiles[0].name, "Default");
    EXPECT_FALSE(cfg.profiles[0].linked_exe);
    EXPECT_EQ(cfg.active_profile, "Default");
    // The returned reference points into the newly added element.
    EXPECT_EQ(&p, &cfg.profiles[0].settings);
    EXPECT_EQ(p, ControllerProfile::defaults());
}

TEST(ConfigModel, CloneIsIndependent) {
    AppConfig a;
    // The default-constructed config already holds one profile, so "B" becomes index 1.
    a.profiles.push_back(profile("B", EmulationMode::None));
    a.profiles[1].settings.action_map.cross = ButtonAction::Key{65, 3, true};
    AppConfig b = a.clone();
    EXPECT_EQ(a, b);
    // Changes an action, a name and the list length on the copy only.
    b.profiles[1].settings.action_map.cross = ButtonAction{};
    b.profiles[0].name = "Changed";
    b.profiles.push_back(profile("C", EmulationMode::None));
    EXPECT_EQ(a.profiles.size(), 2u);
    EXPECT_EQ(a.profiles[0].name, "Default");
    // The original keeps its two profiles, the "Default" name and the action set before cloning.
    EXPECT_EQ(a.profiles[1].settings.action_map.cross, (ButtonAction{ButtonAction::Key{65, 3, true}}));
}

}  // namespace
}  // namespace tindrale::config
