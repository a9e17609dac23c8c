/*
 * Checks the session's output composition as plain functions, with no device involved:
 * lightbar_color against a table of profiles, times and battery readings, the packing of a
 * LightbarColour, and the tracker-based steps that turn a profile and pad state into optional
 * output reports. The Compose fixture holds the profile, pad state, override record and transport.
 * begin() must run before any report(), because it builds the OutputTracker from the profile, the
 * fixed start instant and the override's generation. Each report() points the inputs at the
 * fixture's own fields, so edits between calls are what the next composition sees. An empty
 * optional from compose_report, timed_audio_report or exit_report means nothing needed writing.
 */
#include "engine/session/output_composition.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace tindrale::engine {
namespace {

using namespace std::chrono_literals;
using config::ControllerProfile;
using config::LightbarMode;
using protocol::BatteryState;

// Expected values were computed independently in Python (double precision, rounding half away
// from zero); none of them lies near a rounding boundary.
struct LightbarCase {
    // Used as the gtest parameter name, so it must be a valid test-name suffix; every case below
    // uses letters and digits only.
    std::string name;
    // The defaults describe a Static red bar at full brightness. Each case names only the fields
    // it changes, through designated initialisers, which must follow this declaration order.
    LightbarMode mode = LightbarMode::Static;
    Rgb rgb{255, 0, 0};
    float brightness = 1.0f;
    // Idle dimming applies once idle_secs reaches this value: StaticHalfDimmed, at 30 of 30, drops
    // the output red from 48 to 7, while DimNotYet, at 29, still matches StaticHalf.
    std::uint16_t idle_dim_secs = 0;
    // Passed as the time argument; by the case names it is in seconds, and the low-battery pulse
    // gives output red 83 at 0 and 53 at 1.
    float t = 0.0f;
    // In BatteryIndicator mode, 75 is the lowest green and 74 is amber, while 39 is red. A Full
    // battery shows green even at 10 %.
    std::uint8_t percent = 100;
    // Only the Discharging cases pulse; ChargingNeverPulses stays solid red at 3 %.
    BatteryState battery = BatteryState::Unknown;
    // Trigger level for TriggerReactive; 128 with rgb {0, 96, 255} gives output {0, 7, 75}.
    std::uint8_t level = 0;
    std::uint32_t idle_secs = 0;
    // Clamped before use: 3 acts as 5, so percent 5 pulses, and 80 acts as 50, so 51 stays solid
    // and 50 pulses. A percent equal to the threshold pulses, as at 20 of 20.
    std::uint8_t threshold = 20;
    // Output and shown are checked separately. At brightness 0.5 the expected shown red is 128,
    // which is 255 × 0.5 rounded half away from zero, while the output red is the darker 48.
    Rgb output;
    Rgb shown;
};

class LightbarColourTable : public ::testing::TestWithParam<LightbarCase> {};

// Copies five fields of the case into a default profile, so every other profile setting keeps its
// default in every case.
TEST_P(LightbarColourTable, OutputAndShownColour) {
    const LightbarCase& c = GetParam();
    ControllerProfile p;
    p.lightbar_mode = c.mode;
    p.lightbar_rgb = c.rgb;
    p.lightbar_brightness = c.brightness;
    p.idle_dim_secs = c.idle_dim_secs;
    p.low_battery_threshold = c.threshold;
    // After the profile, the arguments follow the table's order: time, percent, battery state,
    // trigger level and idle seconds.
    const LightbarColour got = session::lightbar_color(p, c.t, c.percent, c.battery, c.level, c.idle_secs);
    EXPECT_EQ(got.output, c.output);
    EXPECT_EQ(got.shown, c.shown);
}

// The lambda names each instance after its case, so a failure reads, for example,
// Cases/LightbarColourTable.OutputAndShownColour/Battery74Amber. RoundsToDarkStaysLit pins a
// corner: red 2 at brightness 0.1 keeps an output of 1 while its shown value is 0, and green 1
// goes to 0 in both.
INSTANTIATE_TEST_SUITE_P(
    Cases, LightbarColourTable,
    ::testing::Values(
        LightbarCase{.name = "StaticFull", .output = {255, 0, 0}, .shown = {255, 0, 0}},
        LightbarCase{.name = "StaticHalf", .brightness = 0.5f, .output = {48, 0, 0}, .shown = {128, 0, 0}},
        LightbarCase{.name = "StaticHalfDimmed", .brightness = 0.5f, .idle_dim_secs = 30, .idle_secs = 30,
                     .output = {7, 0, 0}, .shown = {58, 0, 0}},
        LightbarCase{.name = "DimNotYet", .brightness = 0.5f, .idle_dim_secs = 30, .idle_secs = 29,
                     .output = {48, 0, 0}, .shown = {128, 0, 0}},
        LightbarCase{.name = "RoundsToDarkStaysLit", .rgb = {2, 1, 0}, .brightness = 0.1f, .output = {1, 0, 0},
                     .shown = {0, 0, 0}},
        LightbarCase{.name = "BrightnessZero", .brightness = 0.0f, .output = {0, 0, 0}, .shown = {0, 0, 0}},
        LightbarCase{.name = "BlackColour", .rgb = {0, 0, 0}, .output = {0, 0, 0}, .shown = {0, 0, 0}},
        LightbarCase{.name = "Battery75Green", .mode = LightbarMode::BatteryIndicator, .percent = 75,
                     .battery = BatteryState::Charging, .output = {0, 187, 5}, .shown = {0, 224, 48}},
        LightbarCase{.name = "Battery74Amber", .mode = LightbarMode::BatteryIndicator, .percent = 74,
                     .battery = BatteryState::Charging, .output = {255, 136, 0}, .shown = {255, 196, 0}},
        LightbarCase{.name = "Battery39Red", .mode = LightbarMode::BatteryIndicator, .percent = 39,
                     .battery = BatteryState::Charging, .output = {255, 0, 0}, .shown = {255, 0, 0}},
        LightbarCase{.name = "BatteryFullGreen", .mode = LightbarMode::BatteryIndicator, .percent = 10,
                     .battery = BatteryState::Full, .output = {0, 187, 5}, .shown = {0, 224, 48}},
        LightbarCase{.name = "LowBatteryPulseAtZero", .percent = 20, .battery = BatteryState::Discharging,
                     .output = {83, 0, 0}, .shown = {159, 0, 0}},
        LightbarCase{.name = "LowBatteryPulseAtOneSecond", .t = 1.0f, .percent = 20,
                     .battery = BatteryState::Discharging, .output = {53, 0, 0}, .shown = {133, 0, 0}},
        LightbarCase{.name = "ThresholdRaisedToFive", .percent = 5, .battery = BatteryState::Discharging,
                     .threshold = 3, .output = {83, 0, 0}, .shown = {159, 0, 0}},
        LightbarCase{.name = "ThresholdCappedAtFifty", .percent = 51, .battery = BatteryState::Discharging,
                     .threshold = 80, .output = {255, 0, 0}, .shown = {255, 0, 0}},
        LightbarCase{.name = "ThresholdCappedAtFiftyPulses", .percent = 50, .battery = BatteryState::Discharging,
                     .threshold = 80, .output = {83, 0, 0}, .shown = {159, 0, 0}},
        LightbarCase{.name = "ChargingNeverPulses", .percent = 3, .battery = BatteryState::Charging,
                     .output = {255, 0, 0}, .shown = {255, 0, 0}},
        LightbarCase{.name = "RainbowQuarterTurn", .mode = LightbarMode::Rainbow, .t = 1.0f, .output = {49, 255, 0},
                     .shown = {128, 255, 0}},
        LightbarCase{.name = "BreathingHalfSecond", .mode = LightbarMode::Breathing, .rgb = {0, 96, 255}, .t = 0.5f,
                     .output = {0, 22, 223}, .shown = {0, 91, 241}},
        LightbarCase{.name = "TriggerReactive", .mode = LightbarMode::TriggerReactive, .rgb = {0, 96, 255},
                     .level = 128, .output = {0, 7, 75}, .shown = {0, 58, 153}}),
    [](const auto& info) { return info.param.name; });

// packed() puts the first-declared colour in the low three bytes and the second colour above it,
// each in r, g, b order from the least significant byte. So {1,2,3},{4,5,6} gives 0x060504030201,
// and the top two bytes stay zero.
TEST(LightbarColour, PackedLayout) {
    const LightbarColour c{{1, 2, 3}, {4, 5, 6}};
    EXPECT_EQ(c.packed(), 0x060504030201ull);
}

// A fixture that runs the output step of one report at a time on a tracker.
class Compose : public ::testing::Test {
protected:
    // Report times are offsets from this instant, which is also passed as both the session start
    // and the last activity.
    const Instant start = Instant{} + 100h;

    // Call it after the profile is set up and before report(): the tracker is built from the
    // profile, start and dsx.generation as they are at this moment.
    void begin(hid::Transport transport) {
        this->transport = transport;
        tracker = session::make_output_tracker(profile, start, dsx.generation);
    }

    // Rebuilds the inputs on every call from pointers to the fixture's fields, so changes to
    // profile, state, dsx or motor_test between calls reach the next composition; last_activity is
    // always start.
    std::optional<protocol::OutputState> report(Instant now) {
        ReportOutputInputs in;
        in.profile = &profile;
        in.state = &state;
        in.raw_buttons = raw_buttons;
        in.transport = transport;
        in.now = now;
        in.session_start = start;
        in.last_activity = start;
        in.motor_test = motor_test;
        in.dsx = &dsx;
        return session::compose_report(tracker, in);
    }

    ControllerProfile profile;
    PadState state;
    std::uint32_t raw_buttons = 0;
    std::optional<MotorTest> motor_test;
    DsxOverride dsx;
    hid::Transport transport = hid::Transport::Usb;
    // Remembers what earlier reports sent; ExitReportOnlyForWhatWasSet edits its motors and
    // triggers fields directly.
    OutputTracker tracker;
};

TEST_F(Compose, NothingChangingWritesNothing) {
    begin(hid::Transport::Usb);
    // Sends 250 reports 4 ms apart, one second with a default profile; each must come back as an
    // empty optional.
    for (int i = 0; i < 250; ++i) EXPECT_FALSE(report(start + i * 4ms)) << i;
}

TEST_F(Compose, StaticOverrideColourGoesOutOnceAfterTheStartupReport) {
    profile.override_lightbar = true;
    profile.lightbar_rgb = {10, 200, 30};
    begin(hid::Transport::Usb);
    // The start-up report is separate from compose_report: it fades the lightbar in and sets
    // player LEDs to 4, but it carries no colour, which is left to the first composed report.
    const protocol::OutputState startup = session::startup_report(profile);
    EXPECT_TRUE(startup.lightbar_setup_fade);
    EXPECT_FALSE(startup.lightbar_valid);
    EXPECT_TRUE(startup.player_leds_valid);
    EXPECT_EQ(startup.player_leds, 4);

    const auto first = report(start + 4ms);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->lightbar_valid);
    EXPECT_FALSE(first->lightbar_setup_fade);
    // The expected colour comes from lightbar_color for the same profile, so this checks that the
    // report carries the output field rather than shown.
    const LightbarColour expected = session::lightbar_color(profile, 0.0f, 0, BatteryState::Unknown, 0, 0);
    EXPECT_EQ((Rgb{first->lightbar_red, first->lightbar_green, first->lightbar_blue}), expected.output);
    // The remaining reports, up to 196 ms, find the colour already sent.
    for (int i = 2; i < 50; ++i) EXPECT_FALSE(report(start + i * 4ms)) << i;
}

// With a left request of 200, strength 0 is raised to a floor that gives 30 (200 × 0.15), strength
// 0.5 gives 100, and strength 2.0 is capped at 1, giving 200.
TEST_F(Compose, MotorTestStrengthFloorAndCeiling) {
    const struct {
        float strength;
        std::uint8_t expected;
    } cases[] = {{0.0f, 30}, {0.5f, 100}, {2.0f, 200}};
    for (const auto& c : cases) {
        profile.rumble_strength = c.strength;
        EXPECT_EQ(session::motor_test_values(profile, {200, 0}).left, c.expected) << c.strength;
    }
}

TEST_F(Compose, AudioTakingOverStopsRunningMotorsOnce) {
    // Over Bluetooth with haptics off, merged game rumble goes out as motor values. Turning
    // haptics on then sends one report that zeroes both motors and sets the speaker volume.
    profile.bt_haptics_enabled = false;
    begin(hid::Transport::Bluetooth);
    session::merge_feedback(tracker, profile, TargetFeedback{.rumble = TargetFeedback::Motors{100, 50}});
    auto out = report(start + 20ms);
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->motors_valid);
    EXPECT_EQ(out->left_motor, 100);

    profile.bt_haptics_enabled = true;  // the haptics take the actuators over
    out = report(start + 40ms);
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->motors_valid);
    EXPECT_EQ(out->left_motor, 0);
    EXPECT_EQ(out->right_motor, 0);
    EXPECT_TRUE(out->speaker_volume_valid);

    session::merge_feedback(tracker, profile, TargetFeedback{.rumble = TargetFeedback::Motors{120, 60}});
    // Five reports 20 ms apart after new rumble all come back empty: the motors stay with the
    // haptics.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(report(start + 60ms + i * 20ms)) << i;
}

TEST_F(Compose, AudioSettingsByRoute) {
    profile.bt_speaker_volume = 1.0f;
    profile.bt_mic_route = config::BtMicRoute::Headset;
    // The first flag chooses the route: false gives the speaker at 100 with headphones at 0, and
    // true gives the headphones at 127 with the speaker at 0.
    AudioSettings a = session::audio_settings(profile, false, false, false);
    EXPECT_EQ(a.route, bt_audio::OutputRoute::Speaker);
    EXPECT_EQ(a.speaker_volume, 100);
    EXPECT_EQ(a.headphone_volume, 0);
    a = session::audio_settings(profile, true, false, false);
    EXPECT_EQ(a.route, bt_audio::OutputRoute::Headphones);
    EXPECT_EQ(a.headphone_volume, 127);
    EXPECT_EQ(a.speaker_volume, 0);
    // A very small volume comes out as headphone volume 0; it is not raised to a minimum of 1.
    profile.bt_speaker_volume = 0.0005f;
    EXPECT_EQ(session::audio_settings(profile, true, false, false).headphone_volume, 0);
}

TEST_F(Compose, TimedAudioReportOnlyWhenTheSettingsChange) {
    profile.bt_haptics_enabled = true;
    begin(hid::Transport::Bluetooth);
    // The timed path reads the shared Bluetooth audio state but writes into the same tracker that
    // compose_report uses.
    auto shared = make_bt_audio_shared();
    BtAudioStatus status;
    // The first call sends only the audio fields (speaker volume, audio control and power save)
    // with mic volume 64, and no motor, lightbar or LED data.
    const auto first = session::timed_audio_report(tracker, profile, *shared, status);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->speaker_volume_valid && first->audio_control_valid && first->power_save_valid);
    EXPECT_FALSE(first->motors_valid || first->lightbar_valid || first->player_leds_valid);
    EXPECT_EQ(first->mic_volume, 64);
    EXPECT_FALSE(session::timed_audio_report(tracker, profile, *shared, status));  // no report in between
    // Plugging in the headphone jack changes the route, so the next call reports speaker volume 0
    // and audio control 0.
    shared->headphone_jack.set(true);
    const auto second = session::timed_audio_report(tracker, profile, *shared, status);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->speaker_volume, 0);
    EXPECT_EQ(second->audio_control, 0);  // microphone route Auto, output to the headphones
    // The next report finds the settings already sent.
    state.headphones = true;
    // Setting state.headphones makes the per-report path arrive at the same headphone route, which
    // the tracker already holds from the timed report.
    EXPECT_FALSE(report(start + 100ms));
}

TEST_F(Compose, ExitReportOnlyForWhatWasSet) {
    begin(hid::Transport::Usb);
    // A fresh tracker has set nothing, so there is nothing to undo at exit.
    EXPECT_FALSE(session::exit_report(tracker));
    // A nonzero last_right makes the exit report zero the motors without touching the triggers.
    tracker.motors.last_right = 3;
    auto out = session::exit_report(tracker);
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->motors_valid);
    EXPECT_EQ(out->right_motor, 0);
    EXPECT_FALSE(out->left_trigger_valid);
    // With last_right back at 0, the motors are still sent as zero once the triggers are owned,
    // and both triggers get an Off effect.
    tracker.motors.last_right = 0;
    tracker.triggers.owned = true;
    out = session::exit_report(tracker);
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->motors_valid);
    EXPECT_TRUE(out->left_trigger_valid && out->right_trigger_valid);
    EXPECT_EQ(out->left_trigger.kind, protocol::TriggerEffectKind::Off);
    EXPECT_FALSE(out->lightbar_valid || out->player_leds_valid || out->mute_led_valid);
}

TEST_F(Compose, MuteLedNativeNeverSent) {
    begin(hid::Transport::Usb);
    dsx.generation = 5;  // a new, inactive override record: the profile's state is asserted again
    const auto out = report(start + 4ms);
    ASSERT_TRUE(out);
    // The new override record makes the report non-empty, yet it leaves the mute LED out.
    EXPECT_FALSE(out->mute_led_valid);
}

}  // namespace
}  // namespace tindrale::engine
