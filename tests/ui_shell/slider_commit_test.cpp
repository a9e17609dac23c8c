// Slider commits against a single-precision reference written by Python
// (data/make_slider_cases.py), and the drag: the engine follows every move, the settings file is
// written once, on release.

#include <bit>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "fakes/shell_harness.h"
#include "ui/shell/colour_state.h"
#include "ui/shell/drags.h"
#include "ui_shell/fake_engine.h"

namespace tindrale::ui {
namespace {

using test::ShellHarness;
using K = SliderKind;

// Reads a 32-bit pattern written as hex, so reference values arrive bit for bit; "3f800000" gives
// 1.0f.
float from_bits(const std::string& hex) { return std::bit_cast<float>(static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16))); }

// The stored values of a kind, in the order the reference writes them.
std::vector<std::string> stored(const config::ControllerProfile& p, K kind, float h, float s, float v) {
    // Writes a float's bits as eight lowercase hex digits, the form the reference uses, so
    // comparisons are on exact bits and not on rounded decimals.
    auto f = [](float x) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%08x", std::bit_cast<std::uint32_t>(x));
        return std::string(buf);
    };
    // Integer fields are compared as plain decimal text.
    auto b = [](unsigned x) { return std::to_string(x); };
    // The colour channels also return hue, saturation and value, and a custom start or end returns
    // both positions, because committing one can change the others.
    switch (kind) {
        case K::LeftDeadzone: return {f(p.left_stick.deadzone)};
        case K::LeftAntiDeadzone: return {f(p.left_stick.anti_deadzone)};
        case K::RightDeadzone: return {f(p.right_stick.deadzone)};
        case K::RightAntiDeadzone: return {f(p.right_stick.anti_deadzone)};
        case K::LeftOuterDeadzone: return {f(p.left_stick.outer_deadzone)};
        case K::RightOuterDeadzone: return {f(p.right_stick.outer_deadzone)};
        case K::L2Deadzone: return {b(p.triggers.deadzone)};
        case K::R2Deadzone: return {b(p.right_trigger_tuning.deadzone)};
        case K::Hue: return {f(h), f(s), f(v)};
        case K::Red:
        case K::Green:
        case K::Blue: return {b(p.lightbar_rgb[0]), b(p.lightbar_rgb[1]), b(p.lightbar_rgb[2]), f(h), f(s), f(v)};
        case K::RumbleStrength: return {f(p.rumble_strength)};
        case K::LightbarBrightness: return {f(p.lightbar_brightness)};
        case K::GyroDeadzone: return {f(p.gyro_deadzone)};
        case K::SpeakerVolume: return {f(p.bt_speaker_volume)};
        case K::HapticsGain: return {f(p.bt_haptics_gain)};
        case K::MicGain: return {f(p.bt_mic_gain)};
        case K::L2CustomStart:
        case K::L2CustomEnd: return {b(p.left_custom_trigger.start_position), b(p.left_custom_trigger.end_position)};
        case K::R2CustomStart:
        case K::R2CustomEnd: return {b(p.right_custom_trigger.start_position), b(p.right_custom_trigger.end_position)};
        case K::L2CustomStrength: return {b(p.left_custom_trigger.strength)};
        case K::R2CustomStrength: return {b(p.right_custom_trigger.strength)};
        case K::L2CustomFrequency: return {b(p.left_custom_trigger.frequency)};
        case K::R2CustomFrequency: return {b(p.right_custom_trigger.frequency)};
    }
    // A kind outside the enum yields an empty list, which cannot equal any expected values.
    return {};
}

TEST(SliderCommit, EveryKindMatchesTheSinglePrecisionReference) {
    // Each line holds a kind number, the slider position as float bits, then the stored values;
    // blank lines and lines starting with '#' are skipped.
    std::ifstream in(std::string(TINDRALE_SOURCE_DIR) + "/tests/ui_shell/data/slider_cases.txt");
    ASSERT_TRUE(in);
    // Every case starts from this one colour, so a colour kind's result depends only on its
    // position.
    const Hsv start = rgb_to_hsv(0, 96, 255, kStartHue);
    std::string line;
    int cases = 0;
    std::array<int, widgets::kSliderKindCount> per_kind{};
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int kind = 0;
        std::string x_bits;
        fields >> kind >> x_bits;
        std::vector<std::string> expected;
        for (std::string v; fields >> v;) expected.push_back(v);
        // A fresh default profile per case keeps one case from leaking into the next.
        config::ControllerProfile profile;
        float h = start.h, s = start.s, v = start.v;
        // False selects the behaviour away from the Lighting page; the saturation floor of true is
        // tested separately below.
        apply_slider(profile, static_cast<K>(kind), from_bits(x_bits), h, s, v, false);
        EXPECT_EQ(stored(profile, static_cast<K>(kind), h, s, v), expected) << line;
        ++cases;
        ++per_kind[static_cast<std::size_t>(kind)];
    }
    // More than 3000 cases and more than 100 of each kind, so no kind can be missing from the file
    // unnoticed.
    EXPECT_GT(cases, 3000);
    for (int n : per_kind) EXPECT_GT(n, 100);
}

TEST(SliderCommit, SideEffectsOfTheLightingAndTriggerKinds) {
    config::ControllerProfile p;
    p.lightbar_mode = config::LightbarMode::Rainbow;
    float h = 216, s = 0.1f, v = 0.5f;
    // On the Lighting page the hue strip keeps a value of 0.5 but not a saturation below 0.2.
    apply_slider(p, K::Hue, 0.5f, h, s, v, true);
    // Half of the strip is 0.5 × 360 = 180 degrees; the saturation of 0.1 is raised to 1.0.
    EXPECT_FLOAT_EQ(h, 180.0f);
    EXPECT_FLOAT_EQ(s, 1.0f);
    EXPECT_FLOAT_EQ(v, 0.5f);
    EXPECT_TRUE(p.override_lightbar);
    EXPECT_EQ(p.lightbar_mode, config::LightbarMode::Static);

    // Brightness takes the lightbar but leaves a rainbow running.
    config::ControllerProfile q;
    // Unlike the hue strip, brightness must not switch a rainbow to static.
    q.lightbar_mode = config::LightbarMode::Rainbow;
    apply_slider(q, K::LightbarBrightness, 0.3f, h, s, v, false);
    EXPECT_TRUE(q.override_lightbar);
    EXPECT_EQ(q.lightbar_mode, config::LightbarMode::Rainbow);

    // Red at 1 on black with hue 216: (255, 0, 0), hue 0; back to 0: black keeps hue 0.
    config::ControllerProfile r;
    r.lightbar_rgb = {0, 0, 0};
    h = 216, s = 0, v = 0;
    apply_slider(r, K::Red, 1.0f, h, s, v, false);
    EXPECT_EQ(r.lightbar_rgb, (std::array<std::uint8_t, 3>{255, 0, 0}));
    EXPECT_FLOAT_EQ(h, 0.0f);
    h = 42;
    apply_slider(r, K::Red, 0.0f, h, s, v, false);
    EXPECT_FLOAT_EQ(h, 42.0f);
    EXPECT_FLOAT_EQ(s, 0.0f);
    EXPECT_FLOAT_EQ(v, 0.0f);

    // Zones keep start < end: end 3 and a new start of 5 moves the end to 6; start 4 and a new end
    // of 3 moves the start to 2. Every custom-trigger kind takes the triggers.
    config::ControllerProfile t;
    t.left_custom_trigger.end_position = 3;
    // 5/8 of the track commits start 5; the end of 3 is not above it, so it moves to start + 1 =
    // 6.
    apply_slider(t, K::L2CustomStart, 5.0f / 8.0f, h, s, v, false);
    EXPECT_EQ(t.left_custom_trigger.start_position, 5);
    EXPECT_EQ(t.left_custom_trigger.end_position, 6);
    EXPECT_TRUE(t.override_triggers);
    t.right_custom_trigger.start_position = 4;
    // The test expects this position to commit as end 3; start 4 is not below that end, so start
    // moves to end − 1 = 2.
    apply_slider(t, K::R2CustomEnd, 2.0f / 8.0f, h, s, v, false);
    EXPECT_EQ(t.right_custom_trigger.end_position, 3);
    EXPECT_EQ(t.right_custom_trigger.start_position, 2);
}

TEST(SliderCommit, NotANumberCountsAsZero) {
    config::ControllerProfile p;
    float h = 0, s = 0, v = 0;
    // A NaN position must commit as exactly 0, not propagate into the profile.
    apply_slider(p, K::MicGain, std::numeric_limits<float>::quiet_NaN(), h, s, v, false);
    EXPECT_EQ(p.bt_mic_gain, 0.0f);
}

// A drag on the left deadzone slider of a laid-out track: every move reaches the engine, the
// release writes the file once, and a release without a drag writes nothing.
TEST(SliderDrag, AppliesEveryMoveAndSavesOnceOnRelease) {
    test::FakeEngineSystem system;
    ShellHarness h({.engine = system.start(config::AppConfig{})});
    h.render();
    (*h.view().slider_bounds)[static_cast<std::size_t>(K::LeftDeadzone)] = gui::Rect{100, 500, 350, 28};
    // Pressing at 275 is half the track: 0.5 × 0.35 = 0.175, ×100 = 17.5, rounded to 18, giving
    // 0.18.
    h.update([](TindraleView& v, Cx& cx) { widgets::press_slider(v, K::LeftDeadzone, 100.0f + 175.0f, cx); });
    EXPECT_FLOAT_EQ(h.view().engine->settings().profiles[0].settings.left_stick.deadzone, 0.18f);
    for (float x : {135.0f, 170.0f, 450.0f}) {
        h.move_to({x, 700}, true);
        // Same mapping rounded to hundredths: x = 135 gives 35/350 × 35 = 3.5, rounded to 4, so
        // 0.04; x = 450 reaches the 0.35 cap.
        const float expected = std::min(std::round((x - 100.0f) / 350.0f * 0.35f * 100.0f) / 100.0f, 0.35f);
        EXPECT_FLOAT_EQ(h.view().engine->settings().profiles[0].settings.left_stick.deadzone, expected) << x;
        // Moves change the engine's settings but never write the file.
        EXPECT_TRUE(h.fake().saved.empty());
    }
    h.release({450, 700});
    ASSERT_EQ(h.fake().saved.size(), 1u);
    EXPECT_FLOAT_EQ(h.fake().saved[0].profiles[0].settings.left_stick.deadzone, 0.35f);
    // kNone8 means no slider is being dragged.
    EXPECT_EQ(h.view().dragging_slider, kNone8);

    // With no drag in progress a release must not save again.
    h.release({450, 700});
    EXPECT_EQ(h.fake().saved.size(), 1u);
}

TEST(SliderDrag, AMoveWithTheButtonUpEndsTheDragAndSavesOnce) {
    ShellHarness h;
    h.render();
    (*h.view().slider_bounds)[static_cast<std::size_t>(K::RumbleStrength)] = gui::Rect{0, 0, 200, 28};
    h.update([](TindraleView& v, Cx& cx) { widgets::press_slider(v, K::RumbleStrength, 100.0f, cx); });
    // A move with the button up ends the drag and saves, but does not apply its own position: the
    // strength stays at 0.5 from the press at 100 of 200.
    h.move_to({20, 300}, false);
    EXPECT_EQ(h.fake().saved.size(), 1u);
    EXPECT_FLOAT_EQ(h.view().config.profiles[0].settings.rumble_strength, 0.5f);
    // The release after that move finds no drag and adds no save.
    h.release({20, 300});
    EXPECT_EQ(h.fake().saved.size(), 1u);
}

TEST(ColourSquare, DragSetsSaturationAndValueAndSavesOnRelease) {
    ShellHarness h;
    h.render();
    *h.view().picker_bounds = gui::Rect{200, 200, 100, 100};
    h.view().hue = 120;
    // A slider drag is left set so the press can be seen to clear it.
    h.view().dragging_slider = static_cast<std::uint8_t>(K::Red);
    // On the square from 200 to 300, x = 250 is halfway across, so saturation 0.5, and the top
    // edge gives value 1.0.
    h.update([](TindraleView& v, Cx& cx) { press_colour_square(v, {250, 200}, cx); });
    EXPECT_EQ(h.view().dragging_slider, kNone8);
    EXPECT_FLOAT_EQ(h.view().saturation, 0.5f);
    EXPECT_FLOAT_EQ(h.view().value, 1.0f);
    h.move_to({400, 300}, true);  // beyond the square: clamped to full saturation, no value
    EXPECT_FLOAT_EQ(h.view().saturation, 1.0f);
    EXPECT_FLOAT_EQ(h.view().value, 0.0f);
    // Value 0 makes the committed colour black whatever the hue and saturation.
    EXPECT_EQ(h.view().config.profiles[0].settings.lightbar_rgb, (std::array<std::uint8_t, 3>{0, 0, 0}));
    EXPECT_TRUE(h.fake().saved.empty());
    h.release({400, 300});
    EXPECT_EQ(h.fake().saved.size(), 1u);
}

}  // namespace
}  // namespace tindrale::ui
