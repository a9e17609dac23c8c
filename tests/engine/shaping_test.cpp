/*
 * Tests the input shaping stage: stick deadzones, anti-deadzones, outer deadzones and response
 * curves, trigger deadzone and hair trigger, hat encoding, button remapping, turbo, and
 * shape_pad_state, which runs them together on one decoded report. Stick and trigger tests compare
 * against fixed expected bytes. Remap tests start from a default ControllerProfile, which the
 * tests treat as the identity map, and change one button_map entry at a time. Turbo tests keep one
 * TurboTimer across calls and pass increasing Instant values, because apply_turbo keeps its cycle
 * phase in that timer between reports.
 */
#include "engine/session/shaping.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

namespace tindrale::engine::session {
namespace {

using config::DeadzoneShape;
using config::PadButton;
using config::ResponseCurve;
using std::chrono::milliseconds;
namespace bit = protocol::button;

// Fields not set here, such as invert_x and invert_y, keep their StickTuning defaults, so tests
// that need inversion set them on the returned value.
config::StickTuning tuning(float dz, float anti, float outer, DeadzoneShape shape, ResponseCurve curve) {
    config::StickTuning t;
    t.deadzone = dz;
    t.anti_deadzone = anti;
    t.outer_deadzone = outer;
    t.shape = shape;
    t.curve = curve;
    return t;
}

// Expected bytes computed independently (Python, every operation rounded to single precision).
struct StickCase {
    int rx, ry;
    float dz, anti, outer;
    // Both are cast to DeadzoneShape and ResponseCurve by value; the row marked passthrough shows
    // that shape 2 is the passthrough shape.
    int shape, curve;
    int out_x, out_y;
};

TEST(StickShaping, MatchesIndependentSinglePrecisionComputation) {
    // In the first row, raw (255, 255) lies past unit magnitude on the diagonal, so it is scaled
    // back to length 1 and each axis ends about 90 units from the centre (218 and, mirrored, 37).
    const StickCase cases[] = {
        {255, 255, 0.05f, 0.00f, 0.00f, 0, 0, 218, 218},  // magnitude limited to 1
        {128, 128, 0.05f, 0.00f, 0.00f, 0, 0, 128, 128},  // centre stays centre
        {0, 255, 0.05f, 0.00f, 0.00f, 0, 0, 37, 218},
        {200, 100, 0.10f, 0.00f, 0.00f, 0, 1, 178, 109},
        {60, 140, 0.10f, 0.20f, 0.10f, 0, 2, 76, 137},
        {30, 30, 0.15f, 0.00f, 0.05f, 0, 3, 38, 38},
        {140, 128, 0.05f, 0.45f, 0.00f, 0, 0, 189, 128},
        {135, 128, 0.05f, 0.00f, 0.00f, 0, 0, 129, 128},
        {200, 40, 0.08f, 0.00f, 0.00f, 1, 0, 195, 43},
        {200, 40, 0.08f, 0.30f, 0.10f, 1, 1, 207, 32},
        {10, 250, 0.20f, 0.00f, 0.20f, 1, 2, 1, 255},
        {90, 170, 0.00f, 0.00f, 0.00f, 1, 3, 70, 190},
        {0, 255, 0.30f, 0.00f, 0.00f, 2, 0, 1, 255},  // passthrough: raw 0 gives 1
        {64, 192, 0.30f, 0.30f, 0.30f, 2, 3, 64, 192},
        {160, 96, 0.12f, 0.10f, 0.05f, 0, 1, 149, 107},
        {255, 0, 0.49f, 0.00f, 0.40f, 0, 0, 218, 37},
        {170, 128, 0.49f, 0.00f, 0.40f, 0, 0, 128, 128},
        {175, 200, 0.25f, 0.05f, 0.15f, 0, 2, 162, 181},
    };
    for (const auto& c : cases) {
        const auto t = tuning(c.dz, c.anti, c.outer, static_cast<DeadzoneShape>(c.shape),
                              static_cast<ResponseCurve>(c.curve));
        // shape_stick takes the two raw axis bytes and one StickTuning and returns both shaped
        // bytes together, because the radial shapes need both axes to find the magnitude.
        const StickBytes out = shape_stick(static_cast<std::uint8_t>(c.rx), static_cast<std::uint8_t>(c.ry), t);
        // The message names the inputs so a failing row can be found in the table.
        EXPECT_EQ(out, (StickBytes{static_cast<std::uint8_t>(c.out_x), static_cast<std::uint8_t>(c.out_y)}))
            << "raw (" << c.rx << ", " << c.ry << ") dz " << c.dz << " shape " << c.shape << " curve " << c.curve;
    }
}

TEST(StickShaping, DefaultTuningKeepsTheCentreAndPassthroughKeepsTheEnds) {
    // A default StickTuning must leave a resting stick exactly at 128.
    EXPECT_EQ(shape_stick(128, 128, config::StickTuning{}), (StickBytes{128, 128}));
    // Passthrough ignores the deadzone, anti-deadzone and curve given here; it only lifts raw 0 to
    // 1, while 255 stays 255.
    const auto pass = tuning(0.3f, 0.2f, 0.1f, DeadzoneShape::Passthrough, ResponseCurve::Cubic);
    EXPECT_EQ(shape_stick(0, 255, pass), (StickBytes{1, 255}));
    EXPECT_EQ(shape_stick(255, 0, pass), (StickBytes{255, 1}));
}

TEST(StickShaping, InversionComesBeforeTheDeadzone) {
    auto t = tuning(0.05f, 0, 0, DeadzoneShape::Radial, ResponseCurve::Linear);
    t.invert_x = true;
    // Mirror of (100, 100) horizontally: the same magnitude on the other side.
    const StickBytes plain = shape_stick(100, 100, tuning(0.05f, 0, 0, DeadzoneShape::Radial, ResponseCurve::Linear));
    // Only x is mirrored, so y must match the uninverted result.
    EXPECT_EQ(shape_stick(100, 100, t), (StickBytes{153, plain.y}));
    t.invert_x = false;
    t.invert_y = true;
    // With invert_y, raw y 0 (one end) comes out as 255 (the other end), so inversion acts on the
    // raw value before shaping.
    EXPECT_EQ(shape_stick(128, 0, t).y, 255);
}

TEST(StickShaping, RadialMagnitudeAtTheDeadzoneGivesTheCentre) {
    // 140 is (12 / 127.5) = 0.0941 from the centre.
    const auto t = tuning(12.0f / 127.5f, 0, 0, DeadzoneShape::Radial, ResponseCurve::Linear);
    // A magnitude equal to the deadzone still counts as inside it, so 140 gives the centre.
    EXPECT_EQ(shape_stick(140, 128, t), (StickBytes{128, 128}));
    // One raw step further lies past the deadzone and must move the output.
    EXPECT_NE(shape_stick(141, 128, t), (StickBytes{128, 128}));
}

TEST(StickShaping, AntiDeadzoneMakesTheFirstPositionPastTheDeadzoneJump) {
    const auto t = tuning(0.05f, 0.45f, 0, DeadzoneShape::Radial, ResponseCurve::Linear);
    // 135 is just past the deadzone: about 45 % deflection, i.e. 128 + 0.45 * 127.5 = 185.4.
    const StickBytes out = shape_stick(135, 128, t);
    // A small range allows for single-precision rounding around the expected 185.4.
    EXPECT_GE(out.x, 185);
    EXPECT_LE(out.x, 187);
    EXPECT_EQ(out.y, 128);
}

// Deadzone, anti-deadzone and outer deadzone above 0.49, 0.45 and 0.40 must act exactly like those
// values, for both the radial and the axial shape.
TEST(StickShaping, OutOfRangeTuningIsLimited) {
    // The samples cover both ends, both sides of the centre and the values next to 128.
    const std::uint8_t raws[] = {0, 20, 60, 100, 127, 129, 150, 190, 230, 255};
    for (auto shape : {DeadzoneShape::Radial, DeadzoneShape::Axial}) {
        const auto clamped = tuning(0.49f, 0.45f, 0.40f, shape, ResponseCurve::Quadratic);
        const auto wild = tuning(0.8f, 0.9f, 0.9f, shape, ResponseCurve::Quadratic);
        for (auto x : raws)
            for (auto y : raws) EXPECT_EQ(shape_stick(x, y, wild), shape_stick(x, y, clamped)) << int(x) << "," << int(y);
    }
}

// NaN in any stick tuning field must act like zero, not spread NaN into the output bytes.
TEST(StickShaping, NanTuningActsAsTheMildestSetting) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto broken = tuning(nan, nan, nan, DeadzoneShape::Radial, ResponseCurve::Linear);
    const auto none = tuning(0, 0, 0, DeadzoneShape::Radial, ResponseCurve::Linear);
    EXPECT_EQ(shape_stick(128, 128, broken), (StickBytes{128, 128}));
    EXPECT_EQ(shape_stick(200, 90, broken), shape_stick(200, 90, none));
}

// Between the deadzone and the hair trigger the output scales linearly; at the hair trigger and
// above it is 255, and at the deadzone and below it is 0.
TEST(TriggerShaping, DeadzoneAndHairTrigger) {
    struct Case {
        std::uint8_t dz, hair, raw, out;
    };
    // Worked row: dz 10, hair 200, raw 105 gives (105 - 10) / (200 - 10) = 0.5 of 255, which is
    // 127.5, and the expected byte is 127. A hair trigger of 0, or one below the deadzone, turns
    // any value past the deadzone into 255; a deadzone of 255 holds even raw 255 at 0.
    const Case cases[] = {
        {10, 200, 10, 0},   {10, 200, 105, 127}, {10, 200, 200, 255}, {10, 200, 11, 1},
        {10, 0, 11, 255},   {10, 0, 10, 0},      {0, 255, 0, 0},      {0, 255, 128, 128},
        {0, 255, 254, 254}, {0, 255, 255, 255},  {255, 255, 255, 0},  {100, 50, 101, 255},
    };
    for (const auto& c : cases) {
        config::TriggerTuning t;
        t.deadzone = c.dz;
        t.hair_trigger = c.hair;
        EXPECT_EQ(shape_trigger(c.raw, t), c.out) << "dz " << int(c.dz) << " hair " << int(c.hair) << " raw " << int(c.raw);
    }
}

TEST(HatFromDirections, AllCombinations) {
    // Index: up | down << 1 | left << 2 | right << 3.
    const std::uint8_t expected[16] = {8, 0, 4, 8, 6, 7, 5, 6, 2, 1, 3, 2, 8, 0, 4, 8};
    // From the table: 0 up, 1 up-right, 2 right, 3 down-right, 4 down, 5 down-left, 6 left, 7
    // up-left, 8 none; opposite directions cancel, so up with left and right gives 0.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(hat_from_directions(i & 1, i & 2, i & 4, i & 8), expected[i]) << i;
    }
    // The round trip through directions_of_hat must give back every hat value 0 to 8.
    for (std::uint8_t hat = 0; hat <= 8; ++hat) {
        const protocol::HatDirections d = protocol::directions_of_hat(hat);
        EXPECT_EQ(hat_from_directions(d.up, d.down, d.left, d.right), hat);
    }
}

TEST(Remap, IdentityMapPassesButtonsAndTriggers) {
    const config::ControllerProfile p;
    // All of the low 15 button bits except the two trigger bits.
    const std::uint32_t all = 0x7FFF & ~(bit::kL2 | bit::kR2);
    // The input carries the L2 bit with l2 at 40 and no R2 bit with r2 at 10; in the result, both
    // trigger bits follow the trigger values, not the input bits.
    const RemapResult r = remap_buttons(all | bit::kL2, 3, 40, 10, p);
    EXPECT_EQ(r.buttons, all | bit::kL2);  // L2 bit from the shaped trigger; R2 at 10 is not pressed
    EXPECT_EQ(r.l2, 40);
    EXPECT_EQ(r.r2, 10);
    // RemapResult compares as {buttons, l2, r2, hat}, the order used in the brace lists below.
    EXPECT_EQ(r.hat, 3);
}

TEST(Remap, PhysicalTriggerBitsFollowTheShapedTriggers) {
    const config::ControllerProfile p;
    // Trigger bits from the input are ignored; at 31 neither trigger counts as pressed.
    EXPECT_EQ(remap_buttons(bit::kL2 | bit::kR2, 8, 31, 0, p).buttons, 0u);
    // 32 is the lowest value that counts as pressed, even with no trigger bits in the input.
    EXPECT_EQ(remap_buttons(0, 8, 32, 32, p).buttons, bit::kL2 | bit::kR2);
}

TEST(Remap, PsAndEdgeButtonsAreCopied) {
    config::ControllerProfile p;
    // Every mapping set to None drops every mapped button, trigger and direction.
    for (std::size_t i = 0; i < config::kButtonCount; ++i) p.button_map[i] = PadButton::None;
    const RemapResult r = remap_buttons(bit::kPs | bit::kEdgeExtra | bit::kCross, 0, 255, 255, p);
    // PS and the Edge extra bit are copied through whatever the map says; Cross is dropped.
    EXPECT_EQ(r.buttons, bit::kPs | bit::kEdgeExtra);
    EXPECT_EQ(r.l2, 0);
    EXPECT_EQ(r.r2, 0);
    // The raw hat 0 (up) is unmapped too, so the hat comes out as 8.
    EXPECT_EQ(r.hat, 8);
}

TEST(Remap, MappedCases) {
    struct Case {
        const char* name;
        // As the case names show: 0 cross, 1 circle, 2 square, 6 l2, 7 r2, 8 l3, 11 create, 12
        // touchpad, 17 dpad_right.
        std::size_t source_field;  // index into ButtonMap
        PadButton target;
        std::uint32_t buttons;
        std::uint8_t hat, l2, r2;
        RemapResult expected;
    };
    // A button mapped to a trigger sets that trigger's bit and a full 255 value, overriding any
    // analog value. A trigger mapped to a button uses the same 32 threshold. Directions mapped
    // away are removed from the hat while the other pressed directions stay.
    const Case cases[] = {
        {"l2 to Cross", 6, PadButton::Cross, 0, 8, 32, 0, {bit::kCross, 0, 0, 8}},
        {"l2 to Cross below threshold", 6, PadButton::Cross, 0, 8, 31, 0, {0, 0, 0, 8}},
        {"cross to L2", 0, PadButton::L2, bit::kCross, 8, 0, 0, {bit::kL2, 255, 0, 8}},
        {"cross to R2 wins over analog", 0, PadButton::R2, bit::kCross, 8, 0, 100, {bit::kR2, 0, 255, 8}},
        {"square to Triangle", 2, PadButton::Triangle, bit::kSquare, 8, 0, 0, {bit::kTriangle, 0, 0, 8}},
        {"circle dropped", 1, PadButton::None, bit::kCircle | bit::kCross, 8, 0, 0, {bit::kCross, 0, 0, 8}},
        {"touchpad to DpadLeft", 12, PadButton::DpadLeft, bit::kTouchpad, 0, 0, 0, {0, 0, 0, 7}},
        {"dpad_right to Options", 17, PadButton::Options, 0, 2, 0, 0, {bit::kOptions, 0, 0, 8}},
        {"dpad_right to Options keeps up", 17, PadButton::Options, 0, 1, 0, 0, {bit::kOptions, 0, 0, 0}},
        {"create to MicMute", 11, PadButton::MicMute, bit::kCreate, 8, 0, 0, {bit::kMute, 0, 0, 8}},
        {"l3 to Cross shares with cross", 8, PadButton::Cross, bit::kL3 | bit::kCross, 8, 0, 0, {bit::kCross, 0, 0, 8}},
        {"r2 to L2 keeps analog L2 off", 7, PadButton::L2, 0, 8, 20, 50, {bit::kL2, 255, 0, 8}},
    };
    for (const auto& c : cases) {
        config::ControllerProfile p;
        p.button_map[c.source_field] = c.target;
        EXPECT_EQ(remap_buttons(c.buttons, c.hat, c.l2, c.r2, p), c.expected) << c.name;
    }
}

TEST(Remap, L2MappedAwayLeavesTheTriggerAtZero) {
    config::ControllerProfile p;
    p.button_map.l2 = PadButton::Cross;
    // The physical L2 bit and the value 200 must not leak into the output once L2 is mapped to
    // Cross.
    const RemapResult r = remap_buttons(bit::kL2, 8, 200, 0, p);
    EXPECT_EQ(r.l2, 0);
    EXPECT_EQ(r.buttons & bit::kL2, 0u);
    EXPECT_EQ(r.buttons & bit::kCross, bit::kCross);
}

TEST(Remap, SwappedDpadAndCancellingDirections) {
    config::ControllerProfile p;
    p.button_map.dpad_up = PadButton::DpadDown;
    p.button_map.dpad_down = PadButton::DpadUp;
    // Raw hat 0 (up) comes out as 4 (down).
    EXPECT_EQ(remap_buttons(0, 0, 0, 0, p).hat, 4);
    p.button_map.cross = PadButton::DpadDown;
    // Up (pressed) maps to down; Cross maps to down as well: still down.
    EXPECT_EQ(remap_buttons(bit::kCross, 0, 0, 0, p).hat, 4);
    p.button_map.cross = PadButton::DpadUp;
    // Up maps to down, Cross to up: they cancel.
    EXPECT_EQ(remap_buttons(bit::kCross, 0, 0, 0, p).hat, 8);
}

TEST(Remap, MuteBelongsToTheWindowsMicrophoneWhenSoSet) {
    config::ControllerProfile p;
    p.button_map.mic_mute = PadButton::Cross;
    // Without the Windows microphone setting, the mute button follows its mapping like any other
    // button.
    EXPECT_EQ(remap_buttons(bit::kMute, 8, 0, 0, p).buttons, bit::kCross);
    p.mic_button_controls_windows_mic = true;
    // With the setting on, the mute bit is consumed whatever mic_mute maps to, including its own
    // MicMute.
    EXPECT_EQ(remap_buttons(bit::kMute, 8, 0, 0, p).buttons, 0u);
    p.button_map.mic_mute = PadButton::MicMute;
    EXPECT_EQ(remap_buttons(bit::kMute, 8, 0, 0, p).buttons, 0u);
}

// ---------------------------------------------------------------------------------------------
// Turbo

const Instant t0{};

// Hat defaults to 8 (no direction) and triggers to 0, so only the listed buttons count as held.
PadState pressed_state(std::uint32_t buttons, std::uint8_t hat = 8, std::uint8_t l2 = 0, std::uint8_t r2 = 0) {
    PadState s;
    s.buttons = buttons;
    s.hat = hat;
    s.l2 = l2;
    s.r2 = r2;
    return s;
}

config::TurboConfig turbo_on(PadButton target, std::uint8_t rate) {
    config::TurboConfig t;
    t.enabled = true;
    t.target = target;
    t.rate_hz = rate;
    return t;
}

// Whether Cross survives turbo at each millisecond offset from the first press.
std::vector<bool> cross_phases(std::uint8_t rate, int until_ms) {
    // One timer for the whole run, with Cross held from t0 on every call, so the phase depends
    // only on the time since the first press.
    TurboTimer timer;
    std::vector<bool> out;
    const auto turbo = turbo_on(PadButton::Cross, rate);
    for (int ms = 0; ms <= until_ms; ++ms) {
        // Each call gets a fresh state, because apply_turbo clears the target bit in the state it
        // is given.
        PadState s = pressed_state(bit::kCross | bit::kSquare);
        apply_turbo(s, turbo, timer, t0 + milliseconds(ms));
        EXPECT_EQ(s.buttons & bit::kSquare, bit::kSquare);  // other buttons untouched
        out.push_back((s.buttons & bit::kCross) != 0);
    }
    return out;
}

TEST(Turbo, TenHertzAlternatesFiftyMilliseconds) {
    const auto phases = cross_phases(10, 120);
    for (int ms = 0; ms <= 120; ++ms) {
        // At 10 Hz the cycle is 100 ms: pressed for 0 to 49 ms, released for 50 to 99 ms, pressed
        // again from 100 ms.
        const bool expected = ms < 50 || ms >= 100;
        EXPECT_EQ(phases[ms], expected) << ms << " ms";
    }
}

TEST(Turbo, RateIsLimitedToTwoToThirty) {
    // Rate 0 must act as 2 Hz and rate 50 as 30 Hz over the whole run.
    EXPECT_EQ(cross_phases(0, 600), cross_phases(2, 600));
    EXPECT_EQ(cross_phases(50, 100), cross_phases(30, 100));
    const auto two = cross_phases(2, 300);
    // The expected values fit a phase index of elapsed ms times rate divided by 500, with even
    // indexes pressed: at 2 Hz, 249 gives 0 and 250 gives 1.
    EXPECT_TRUE(two[249]);
    EXPECT_FALSE(two[250]);
    const auto thirty = cross_phases(30, 40);
    EXPECT_TRUE(thirty[16]);
    EXPECT_FALSE(thirty[17]);  // 17 * 30 / 500 = 1
    // 34 * 30 / 500 = 2, an even index, so Cross is pressed again.
    EXPECT_TRUE(thirty[34]);
}

TEST(Turbo, TriggerTargetReleasesByteAndBit) {
    TurboTimer timer;
    const auto turbo = turbo_on(PadButton::R2, 10);
    PadState s = pressed_state(bit::kR2, 8, 0, 200);
    apply_turbo(s, turbo, timer, t0);
    // At t0 the first phase is pressed, so the byte is untouched.
    EXPECT_EQ(s.r2, 200);
    s = pressed_state(bit::kR2, 8, 0, 200);
    apply_turbo(s, turbo, timer, t0 + milliseconds(60));
    // In the released phase a trigger target loses both its analog byte and its bit.
    EXPECT_EQ(s.r2, 0);
    EXPECT_EQ(s.buttons & bit::kR2, 0u);
}

TEST(Turbo, TriggerBelowThresholdIsNotHeld) {
    TurboTimer timer;
    PadState s = pressed_state(0, 8, 31, 0);
    apply_turbo(s, turbo_on(PadButton::L2, 10), timer, t0);
    // l2 at 31 is below the 32 threshold, so the target is not held and the timer does not start.
    EXPECT_FALSE(timer.running());
    s.l2 = 32;
    apply_turbo(s, turbo_on(PadButton::L2, 10), timer, t0);
    EXPECT_TRUE(timer.running());
}

TEST(Turbo, DpadTargetRebuildsTheHat) {
    TurboTimer timer;
    const auto turbo = turbo_on(PadButton::DpadUp, 10);
    // Hat 1 is up-right.
    PadState s = pressed_state(0, 1);  // up-right
    apply_turbo(s, turbo, timer, t0);
    EXPECT_EQ(s.hat, 1);
    s = pressed_state(0, 1);
    apply_turbo(s, turbo, timer, t0 + milliseconds(50));
    // At 50 ms the released phase removes up and the hat is rebuilt from what is left, so it shows
    // right.
    EXPECT_EQ(s.hat, 2);  // right
}

TEST(Turbo, ReleaseDisableAndTargetChangeStopTheTimer) {
    TurboTimer timer;
    PadState s = pressed_state(bit::kCross);
    apply_turbo(s, turbo_on(PadButton::Cross, 10), timer, t0);
    ASSERT_TRUE(timer.running());

    s = pressed_state(0);
    apply_turbo(s, turbo_on(PadButton::Cross, 10), timer, t0 + milliseconds(10));
    // Releasing the target stops the timer, so the next press starts a new cycle.
    EXPECT_FALSE(timer.running());

    // A new press starts pressed, although the old cycle would be released now.
    s = pressed_state(bit::kCross);
    apply_turbo(s, turbo_on(PadButton::Cross, 10), timer, t0 + milliseconds(60));
    // At 60 ms the old cycle would be in its released phase, but the new press starts pressed.
    EXPECT_TRUE(s.buttons & bit::kCross);

    auto off = turbo_on(PadButton::Cross, 10);
    off.enabled = false;
    s = pressed_state(bit::kCross);
    apply_turbo(s, off, timer, t0 + milliseconds(120));
    EXPECT_FALSE(timer.running());
    // Disabling turbo stops the timer and leaves the buttons as they came in.
    EXPECT_EQ(s.buttons, bit::kCross);

    apply_turbo(s, turbo_on(PadButton::None, 10), timer, t0 + milliseconds(130));
    // Target None also stops the timer.
    EXPECT_FALSE(timer.running());
}

TEST(Turbo, ChangingTheTargetWhileHeldRestartsWithAPressedPhase) {
    TurboTimer timer;
    PadState s = pressed_state(bit::kCross | bit::kCircle);
    apply_turbo(s, turbo_on(PadButton::Cross, 10), timer, t0);
    s = pressed_state(bit::kCross | bit::kCircle);
    apply_turbo(s, turbo_on(PadButton::Cross, 10), timer, t0 + milliseconds(60));
    // At 60 ms Cross is in its released phase.
    EXPECT_FALSE(s.buttons & bit::kCross);

    s = pressed_state(bit::kCross | bit::kCircle);
    apply_turbo(s, turbo_on(PadButton::Circle, 10), timer, t0 + milliseconds(70));
    // The new target restarts the cycle from 70 ms in the pressed phase, and Cross, no longer the
    // target, passes through.
    EXPECT_EQ(s.buttons, bit::kCross | bit::kCircle);
    EXPECT_EQ(timer.last_target, PadButton::Circle);
    s = pressed_state(bit::kCross | bit::kCircle);
    apply_turbo(s, turbo_on(PadButton::Circle, 10), timer, t0 + milliseconds(120));
    // 50 ms after the restart Circle enters its released phase.
    EXPECT_EQ(s.buttons, bit::kCross);
}

TEST(Turbo, ClockGoingBackwardsCountsAsZero) {
    TurboTimer timer;
    PadState s = pressed_state(bit::kCross);
    apply_turbo(s, turbo_on(PadButton::Cross, 10), timer, t0 + milliseconds(100));
    s = pressed_state(bit::kCross);
    apply_turbo(s, turbo_on(PadButton::Cross, 10), timer, t0 + milliseconds(20));
    // A now earlier than the cycle start counts as zero elapsed, which is the pressed phase.
    EXPECT_TRUE(s.buttons & bit::kCross);
}

// ---------------------------------------------------------------------------------------------
// The input stages together

protocol::DecodedInput decoded(std::array<std::uint8_t, 4> sticks, std::uint8_t l2 = 0, std::uint8_t r2 = 0) {
    // Only the sticks and triggers are set; every other field keeps its DecodedInput default.
    protocol::DecodedInput in;
    in.sticks = sticks;
    in.l2 = l2;
    in.r2 = r2;
    return in;
}

TEST(ShapePadState, SwapSticksMovesTheShapedSticks) {
    config::ControllerProfile p;
    p.left_stick = tuning(0, 0, 0, DeadzoneShape::Passthrough, ResponseCurve::Linear);
    p.right_stick = tuning(0.3f, 0, 0, DeadzoneShape::Radial, ResponseCurve::Linear);
    const auto in = decoded({0, 128, 140, 128});
    PadState s = shape_pad_state(in, protocol::Calibration{}, p);
    // The left stick uses passthrough, so raw 0 becomes 1; raw 140 lies inside the right stick's
    // 0.3 radial deadzone, so it comes out at 128.
    EXPECT_EQ(s.sticks, (std::array<std::uint8_t, 4>{1, 128, 128, 128}));
    p.swap_sticks = true;
    s = shape_pad_state(in, protocol::Calibration{}, p);
    // The left stick's shaping travels with it to the right output.
    EXPECT_EQ(s.sticks, (std::array<std::uint8_t, 4>{128, 128, 1, 128}));
    // raw_sticks keeps the unswapped physical order.
    EXPECT_EQ(s.raw_sticks, in.sticks);
}

TEST(ShapePadState, LinkedTriggersUseTheL2Tuning) {
    config::ControllerProfile p;
    p.triggers.deadzone = 10;
    p.triggers.hair_trigger = 200;
    p.right_trigger_tuning.deadzone = 0;
    p.right_trigger_tuning.hair_trigger = 255;
    const auto in = decoded({128, 128, 128, 128}, 105, 105);
    p.link_triggers = true;
    PadState s = shape_pad_state(in, protocol::Calibration{}, p);
    // Linked, both triggers use p.triggers (deadzone 10, hair 200), so 105 gives 127 on each, as
    // in the trigger table.
    EXPECT_EQ(s.l2, 127);
    EXPECT_EQ(s.r2, 127);
    p.link_triggers = false;
    s = shape_pad_state(in, protocol::Calibration{}, p);
    // Unlinked, r2 uses right_trigger_tuning with no deadzone and hair 255, so 105 passes through
    // unchanged.
    EXPECT_EQ(s.r2, 105);
}

TEST(ShapePadState, GyroIsCalibratedAndAddedToTheRightStick) {
    config::ControllerProfile p;
    p.gyro_mode = config::GyroActivation::AlwaysOn;
    p.gyro_output = config::GyroOutput::RightStick;
    p.gyro_deadzone = 0.0f;
    protocol::DecodedInput in = decoded({128, 128, 128, 128});
    // A calibration that takes the raw value as it is (1/1024 degree per second).
    protocol::Calibration cal;
    for (auto* axis : {&cal.pitch, &cal.yaw, &cal.roll}) {
        axis->numerator = 1;
        axis->denominator = 1;
    }
    in.gyro_raw = {0, -10 * 1024, 0};  // yaw -10 dps: h = +10
    const PadState s = shape_pad_state(in, cal, p);
    // With this calibration the stored gyro value equals the raw input.
    EXPECT_EQ(s.gyro[1], -10240);
    EXPECT_EQ(s.sticks[kRightX], 142);  // 10 dps at sensitivity 1 moves 14 units
    // Yaw moves only the right stick's x axis here, and negative yaw moves it towards larger
    // values.
    EXPECT_EQ(s.sticks[kRightY], 128);
}

TEST(ShapePadState, FlickStickCentresTheRightStick) {
    config::ControllerProfile p;
    p.flick_stick_enabled = true;
    const PadState s = shape_pad_state(decoded({128, 128, 255, 0}), protocol::Calibration{}, p);
    // Flick stick takes over the right stick, so its output is held at the centre.
    EXPECT_EQ(s.sticks[kRightX], 128);
    EXPECT_EQ(s.sticks[kRightY], 128);
    // The raw value is still reported as read.
    EXPECT_EQ(s.raw_sticks[kRightX], 255);
}

}  // namespace
}  // namespace tindrale::engine::session
