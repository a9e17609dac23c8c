/*
 * Drives update_mouse with built pad states and explicit timestamps, and checks the pointer, wheel
 * and click events it derives from touchpad motion, gyro rates and the flick stick. All three
 * write into one MouseState, whose fractional remainders carry from report to report. A test
 * therefore feeds a short run of states to the same state object and reads both the returned
 * MouseOutput and the fields left in MouseState. The last tests check sending: send_mouse_output
 * and the injector overload of update_mouse turn a decision into recorded batches.
 */
#include "engine/session/mouse.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "engine/session/shaping.h"
#include "fakes/recording_injector.h"

namespace tindrale::engine::session {
namespace {

using std::chrono::milliseconds;
namespace bit = protocol::button;
namespace mf = platform::mouse_flags;

// A fixed start instant; tests add milliseconds to it so tap timing and flick elapsed time come
// out exact.
const Instant t0{std::chrono::seconds(1000)};

// An active touch point; changing the id starts a new touch even at the same place.
protocol::TouchPoint touch(std::uint16_t x, std::uint16_t y, std::uint8_t id = 1) {
    return {x, y, id, true};
}

// pad() with no touches serves below as the finger lifting, and buttons carries click bits such as
// kTouchpad.
PadState pad(std::optional<protocol::TouchPoint> t1 = std::nullopt, std::optional<protocol::TouchPoint> t2 = std::nullopt,
             std::uint32_t buttons = 0) {
    PadState s;
    if (t1) s.touch[0] = *t1;
    if (t2) s.touch[1] = *t2;
    s.buttons = buttons;
    return s;
}

// Every other option keeps its default, which these tests rely on; at the default sensitivity one
// touch unit gives 0.65 px.
config::ControllerProfile touchpad_profile() {
    config::ControllerProfile p;
    p.touchpad_mouse = true;
    return p;
}

// Arguments go dx, dy, flags, wheel, while the aggregate takes wheel before flags.
platform::MouseEvent ev(std::int32_t dx, std::int32_t dy, std::uint32_t flags, std::int32_t wheel = 0) {
    return {dx, dy, wheel, flags};
}

// ---------------------------------------------------------------------------------------------
// Touchpad

TEST(TouchpadMouse, RemaindersCarryBetweenReports) {
    // Each report moves 2 units, 1.3 px, so the remainder runs 0.3, 0.6 and 0.9, then 2.2 sends 2
    // and leaves 0.2. The first report only records the touch and sends nothing.
    const auto p = touchpad_profile();
    MouseState m;
    EXPECT_TRUE(update_mouse(p, pad(touch(100, 500)), m, t0).empty());
    const std::int32_t expected[] = {1, 1, 1, 2};  // 1.3 per report
    for (int i = 0; i < 4; ++i) {
        const auto x = static_cast<std::uint16_t>(102 + 2 * i);
        const MouseOutput out = update_mouse(p, pad(touch(x, 500)), m, t0 + milliseconds(4 * (i + 1)));
        ASSERT_TRUE(out.event) << i;
        EXPECT_EQ(*out.event, ev(expected[i], 0, mf::kMove)) << i;
    }
    EXPECT_NEAR(m.pending_x, 0.2f, 1e-4f);
}

TEST(TouchpadMouse, SensitivityScalesAndIsLimited) {
    auto p = touchpad_profile();
    p.touchpad_sensitivity = 9.0f;  // acts as 5
    MouseState m;
    update_mouse(p, pad(touch(100, 100)), m, t0);
    // 10 units right and 10 up at 5 times 0.65 give 32.5 and -32.5, sent as 32 and -32, so the
    // whole part is taken toward zero.
    const MouseOutput out = update_mouse(p, pad(touch(110, 90)), m, t0);
    ASSERT_TRUE(out.event);
    EXPECT_EQ(*out.event, ev(32, -32, mf::kMove));  // 10 * 5 * 0.65 = 32.5
}

// A new id, or a lift followed by a new landing, only records the position, so even the jump to
// (1800, 900) sends no move.
TEST(TouchpadMouse, ANewTouchNeverJumpsThePointer) {
    const auto p = touchpad_profile();
    MouseState m;
    update_mouse(p, pad(touch(100, 100, 3)), m, t0);
    EXPECT_TRUE(update_mouse(p, pad(touch(1800, 900, 4)), m, t0).empty());
    // Lifting and landing again with the same id is a new touch too.
    update_mouse(p, pad(), m, t0);
    EXPECT_TRUE(update_mouse(p, pad(touch(10, 10, 4)), m, t0).empty());
}

// The finger lands at (500, 500), is at the end point at 50 ms, back at the start at 100 ms, and
// lifts at release_ms.
struct TapCase {
    const char* name;
    std::uint16_t end_x, end_y;  // where the finger is on the second report
    int release_ms;
    bool tap;
};

TEST(TouchpadMouse, TapToClick) {
    // Travel is the sum of the x and y distances: 16 + 16 = 32 is too far, while 16 + 15 = 31
    // still taps. A lift at 220 ms taps and one at 221 ms does not, and every lift clears
    // tap_start.
    const TapCase cases[] = {
        {"short, small travel", 510, 510, 150, true},
        {"travel 32", 516, 516, 150, false},
        {"travel 31", 516, 515, 150, true},
        {"221 ms", 500, 500, 221, false},
        {"220 ms", 500, 500, 220, true},
    };
    for (const auto& c : cases) {
        auto p = touchpad_profile();
        p.touchpad_tap_to_click = true;
        MouseState m;
        update_mouse(p, pad(touch(500, 500)), m, t0);
        update_mouse(p, pad(touch(c.end_x, c.end_y)), m, t0 + milliseconds(50));
        // Back near the origin: travel is the largest distance seen, not the last one.
        update_mouse(p, pad(touch(500, 500)), m, t0 + milliseconds(100));
        const MouseOutput out = update_mouse(p, pad(), m, t0 + milliseconds(c.release_ms));
        EXPECT_EQ(out.tap_click, c.tap) << c.name;
        EXPECT_FALSE(m.tap_start) << c.name;
    }
}

// With tap_to_click at its default, even a short, still touch gives no tap.
TEST(TouchpadMouse, TapNeedsTheOption) {
    const auto p = touchpad_profile();
    MouseState m;
    update_mouse(p, pad(touch(500, 500)), m, t0);
    EXPECT_FALSE(update_mouse(p, pad(), m, t0 + milliseconds(50)).tap_click);
}

// Once the pad is clicked during a touch, lifting that touch reports no tap, although time and
// travel are within the limits.
TEST(TouchpadMouse, AClickIsNeverATap) {
    auto p = touchpad_profile();
    p.touchpad_tap_to_click = true;
    MouseState m;
    update_mouse(p, pad(touch(500, 500)), m, t0);
    update_mouse(p, pad(touch(500, 500), std::nullopt, bit::kTouchpad), m, t0 + milliseconds(20));
    update_mouse(p, pad(touch(500, 500)), m, t0 + milliseconds(40));
    EXPECT_FALSE(update_mouse(p, pad(), m, t0 + milliseconds(60)).tap_click);
}

// With split on, x of 960 or more gives the right button and 959 the left. Two fingers always give
// the right button, whether split or scroll is on or not. The release report moves to the other
// half under a new id, so the up flag must come from the button that was pressed.
TEST(TouchpadMouse, ClickButtonChoice) {
    struct Case {
        const char* name;
        bool split;
        bool scroll;
        std::uint16_t x;
        bool second_finger;
        std::uint32_t down, up;
    };
    const Case cases[] = {
        {"split right half", true, true, 1500, false, mf::kRightDown, mf::kRightUp},
        {"split left half", true, true, 959, false, mf::kLeftDown, mf::kLeftUp},
        {"split boundary", true, true, 960, false, mf::kRightDown, mf::kRightUp},
        {"no split", false, true, 1500, false, mf::kLeftDown, mf::kLeftUp},
        {"two fingers scrolling", true, true, 100, true, mf::kRightDown, mf::kRightUp},
        {"two fingers without scroll", false, false, 100, true, mf::kRightDown, mf::kRightUp},
    };
    for (const auto& c : cases) {
        auto p = touchpad_profile();
        p.touchpad_split_click = c.split;
        p.touchpad_scroll = c.scroll;
        MouseState m;
        std::optional<protocol::TouchPoint> t2;
        if (c.second_finger) t2 = touch(200, 300, 2);
        MouseOutput out = update_mouse(p, pad(touch(c.x, 300), t2, bit::kTouchpad), m, t0);
        ASSERT_TRUE(out.event) << c.name;
        EXPECT_EQ(*out.event, ev(0, 0, c.down)) << c.name;
        // Held: nothing new while the click stays down.
        EXPECT_TRUE(update_mouse(p, pad(touch(c.x, 300), t2, bit::kTouchpad), m, t0).empty()) << c.name;
        // The release matches the press even when the finger moved to the other half.
        out = update_mouse(p, pad(touch(c.x < 960 ? 1500 : 100, 300, 9), t2), m, t0);
        ASSERT_TRUE(out.event) << c.name;
        EXPECT_EQ(out.event->flags, c.up) << c.name;
    }
}

TEST(TouchpadMouse, ClickFollowsTheRemappedState) {
    const auto p = touchpad_profile();
    MouseState m;
    // A click with no finger on the pad (a button remapped to Touchpad) presses the left button.
    MouseOutput out = update_mouse(p, pad(std::nullopt, std::nullopt, bit::kTouchpad), m, t0);
    ASSERT_TRUE(out.event);
    EXPECT_EQ(out.event->flags, mf::kLeftDown);
    // Clearing the click bit alone releases the button, with no touch involved.
    out = update_mouse(p, pad(), m, t0);
    ASSERT_TRUE(out.event);
    EXPECT_EQ(out.event->flags, mf::kLeftUp);
}

TEST(TouchpadMouse, TwoFingerScroll) {
    const auto p = touchpad_profile();
    MouseState m;
    auto two = [](std::uint16_t y1, std::uint16_t y2) { return pad(touch(300, y1, 1), touch(900, y2, 2)); };
    EXPECT_TRUE(update_mouse(p, two(500, 500), m, t0).empty());  // the first report only records

    MouseOutput out = update_mouse(p, two(600, 600), m, t0);
    ASSERT_TRUE(out.event);
    EXPECT_EQ(*out.event, ev(0, 0, mf::kWheel, -140));

    out = update_mouse(p, two(603, 603), m, t0);
    ASSERT_TRUE(out.event);
    EXPECT_EQ(*out.event, ev(0, 0, mf::kWheel, -4));
    EXPECT_NEAR(m.scroll_pending, -0.2f, 1e-4f);

    // Fingers moving up scroll the other way; the average of both fingers counts (floor).
    out = update_mouse(p, two(596, 601), m, t0);  // average 598: 5 units up
    ASSERT_TRUE(out.event);
    EXPECT_EQ(*out.event, ev(0, 0, mf::kWheel, 6));  // 7 - 0.2 = 6.8

    // The remainder carries into the next gesture.
    update_mouse(p, pad(), m, t0);
    update_mouse(p, two(100, 100), m, t0);
    const float before = m.scroll_pending;
    out = update_mouse(p, two(103, 103), m, t0);
    ASSERT_TRUE(out.event);
    // Comparing with the cast of before minus 4.2 keeps the check independent of the exact
    // remainder the earlier steps left.
    EXPECT_EQ(out.event->wheel, static_cast<std::int32_t>(before - 4.2f));
}

// With a second finger down, both moving sideways is scrolling: their average y stays at 300, so
// there is neither a wheel step nor a pointer move.
TEST(TouchpadMouse, ScrollingDoesNotMoveThePointerOrTap) {
    auto p = touchpad_profile();
    p.touchpad_tap_to_click = true;
    MouseState m;
    update_mouse(p, pad(touch(300, 300, 1)), m, t0);
    update_mouse(p, pad(touch(300, 300, 1), touch(800, 300, 2)), m, t0);
    EXPECT_TRUE(update_mouse(p, pad(touch(400, 300, 1), touch(900, 300, 2)), m, t0).empty());
    // Back to one finger: no jump, and the touch that scrolled cannot become a tap.
    EXPECT_TRUE(update_mouse(p, pad(touch(400, 300, 1)), m, t0).empty());
    EXPECT_FALSE(update_mouse(p, pad(), m, t0 + milliseconds(10)).tap_click);
}

// The default profile splits the pad, so a click at x 1500 holds the right button. Switching
// touchpad_mouse off while the click is held sends one right-up and clears button_down, and after
// that the held click sends nothing.
TEST(TouchpadMouse, SwitchingItOffReleasesTheHeldButton) {
    auto p = touchpad_profile();
    MouseState m;
    update_mouse(p, pad(touch(1500, 300), std::nullopt, bit::kTouchpad), m, t0);
    ASSERT_TRUE(m.button_down);
    p.touchpad_mouse = false;
    const MouseOutput out = update_mouse(p, pad(touch(1500, 300), std::nullopt, bit::kTouchpad), m, t0);
    ASSERT_TRUE(out.event);
    EXPECT_EQ(*out.event, ev(0, 0, mf::kRightUp));
    EXPECT_FALSE(m.button_down);
    EXPECT_TRUE(update_mouse(p, pad(touch(1400, 300), std::nullopt, bit::kTouchpad), m, t0).empty());
}

// An up event comes back only while a button is held, and the call clears it, so a second call
// returns nothing; two fingers make the held button the right one.
TEST(TouchpadMouse, SessionEndReleasesTheHeldButton) {
    const auto p = touchpad_profile();
    MouseState m;
    EXPECT_FALSE(release_touch_button(m));
    update_mouse(p, pad(touch(100, 300), touch(200, 300, 2), bit::kTouchpad), m, t0);
    const auto release = release_touch_button(m);
    ASSERT_TRUE(release);
    EXPECT_EQ(*release, ev(0, 0, mf::kRightUp));
    EXPECT_FALSE(release_touch_button(m));
}

// ---------------------------------------------------------------------------------------------
// Gyro

config::ControllerProfile gyro_profile(config::GyroActivation mode, config::GyroOutput output) {
    // A zero deadzone keeps the small rates used in these tests from being swallowed.
    config::ControllerProfile p;
    p.gyro_mode = mode;
    p.gyro_output = output;
    p.gyro_deadzone = 0.0f;
    return p;
}

// L2 and R2 activate from an analog value of 33 or more; the digital L2 bit with a value of 32 is
// not enough. L1 and R1 use the button bits, TouchpadTouch uses the touch point's active flag, and
// Off ignores everything.
TEST(Gyro, ActivationConditions) {
    using config::GyroActivation;
    struct Case {
        GyroActivation mode;
        std::uint32_t buttons;
        std::uint8_t l2, r2;
        bool touching;
        bool active;
    };
    const Case cases[] = {
        {GyroActivation::Off, ~0u, 255, 255, true, false},
        {GyroActivation::HoldL2, bit::kL2, 32, 0, false, false},  // the game sees L2, the gyro not yet
        {GyroActivation::HoldL2, 0, 33, 0, false, true},
        {GyroActivation::HoldR2, 0, 255, 32, false, false},
        {GyroActivation::HoldR2, 0, 0, 33, false, true},
        {GyroActivation::HoldL1, bit::kL1, 0, 0, false, true},
        {GyroActivation::HoldL1, bit::kR1, 0, 0, false, false},
        {GyroActivation::HoldR1, bit::kR1, 0, 0, false, true},
        {GyroActivation::TouchpadTouch, 0, 0, 0, true, true},
        {GyroActivation::TouchpadTouch, 0, 0, 0, false, false},
        {GyroActivation::AlwaysOn, 0, 0, 0, false, true},
    };
    for (const auto& c : cases) {
        config::ControllerProfile p;
        p.gyro_mode = c.mode;
        protocol::TouchPoint t;
        t.active = c.touching;
        EXPECT_EQ(gyro_active(p, c.buttons, c.l2, c.r2, t), c.active) << static_cast<int>(c.mode);
    }
}

// Raw values are 1024 per degree per second with the sign reversed: the second value feeds h and
// the first feeds v. The deadzone comes off the length of (h, v), so (3, 4) of length 5 keeps its
// direction at length 4, giving 2.4 and 3.2.
TEST(Gyro, RatesDeadzoneAndInversion) {
    auto p = gyro_profile(config::GyroActivation::AlwaysOn, config::GyroOutput::Mouse);
    p.gyro_deadzone = 1.0f;
    // (0.6, 0.6) degrees per second: magnitude 0.85, inside the deadzone.
    GyroRates r = gyro_rates(p, {-614, -614, 0});
    EXPECT_EQ(r.h, 0.0f);
    EXPECT_EQ(r.v, 0.0f);

    // (3, 4): magnitude 5, deadzone 1 leaves 4 in the same direction.
    r = gyro_rates(p, {-4 * 1024, -3 * 1024, 0});
    EXPECT_NEAR(r.h, 2.4f, 1e-5f);
    EXPECT_NEAR(r.v, 3.2f, 1e-5f);

    p.gyro_invert_x = true;
    r = gyro_rates(p, {-4 * 1024, -3 * 1024, 0});
    EXPECT_NEAR(r.h, -2.4f, 1e-5f);
    EXPECT_NEAR(r.v, 3.2f, 1e-5f);
    p.gyro_invert_y = true;
    EXPECT_NEAR(gyro_rates(p, {-4 * 1024, -3 * 1024, 0}).v, -3.2f, 1e-5f);

    // Roll adds to the horizontal rate only when enabled; yaw can be switched off.
    p = gyro_profile(config::GyroActivation::AlwaysOn, config::GyroOutput::Mouse);
    // Roll is the third value; with roll on, 1 of yaw plus 2 of roll make 3, and without yaw only
    // 2 remain.
    EXPECT_EQ(gyro_rates(p, {0, 0, -2048}).h, 0.0f);
    p.gyro_use_roll = true;
    EXPECT_EQ(gyro_rates(p, {0, -1024, -2048}).h, 3.0f);
    p.gyro_use_yaw = false;
    EXPECT_EQ(gyro_rates(p, {0, -1024, -2048}).h, 2.0f);
    // The deadzone is limited to 15 degrees per second.
    p.gyro_deadzone = 100.0f;
    // 20 dps less the 15 dps cap leaves 5.
    EXPECT_NEAR(gyro_rates(p, {0, 0, -20 * 1024}).h, 5.0f, 1e-5f);
}

// All three calls use t0, so the 0.35 px per report does not depend on elapsed time: 0.35, then
// 0.70, then 1.05 sends 1 and keeps 0.05.
TEST(Gyro, MouseMovesPerReportWithRemainders) {
    const auto p = gyro_profile(config::GyroActivation::AlwaysOn, config::GyroOutput::Mouse);
    PadState s;
    s.gyro = {0, -10 * 1024, 0};  // 10 dps to the right: 0.35 px per report
    MouseState m;
    EXPECT_TRUE(update_mouse(p, s, m, t0).empty());
    EXPECT_TRUE(update_mouse(p, s, m, t0).empty());
    const MouseOutput out = update_mouse(p, s, m, t0);
    ASSERT_TRUE(out.event);
    EXPECT_EQ(*out.event, ev(1, 0, mf::kMove));
    EXPECT_NEAR(m.pending_x, 0.05f, 1e-5f);
}

// Activation is read from the buttons in the PadState passed in, so without R1 even 100 dps moves
// nothing.
TEST(Gyro, MouseUsesTheStateAfterTurbo) {
    const auto p = gyro_profile(config::GyroActivation::HoldR1, config::GyroOutput::Mouse);
    PadState s;
    s.gyro = {0, -100 * 1024, 0};
    MouseState m;
    EXPECT_TRUE(update_mouse(p, s, m, t0).empty());  // R1 released by turbo in this state
    s.buttons = bit::kR1;
    EXPECT_TRUE(update_mouse(p, s, m, t0).event);
}

TEST(Gyro, RightStickOutput) {
    auto p = gyro_profile(config::GyroActivation::AlwaysOn, config::GyroOutput::RightStick);
    PadState s;
    s.sticks = {128, 128, 100, 250};
    s.gyro = {-20 * 1024, -10 * 1024, 0};
    gyro_to_right_stick(p, s);
    EXPECT_EQ(s.sticks[kRightX], 114);  // +14
    EXPECT_EQ(s.sticks[kRightY], 255);  // 250 + 28, limited
    // The mouse path ignores a gyro routed to the stick.
    MouseState m;
    EXPECT_TRUE(update_mouse(p, s, m, t0).empty());

    p.gyro_sensitivity = 0.0f;  // acts as 0.1
    s.sticks = {128, 128, 128, 128};
    gyro_to_right_stick(p, s);
    EXPECT_EQ(s.sticks[kRightX], 129);  // 10 * 0.14 = 1.4
    EXPECT_EQ(s.sticks[kRightY], 131);  // 20 * 0.14 = 2.8
}

// With flick stick on, the right stick is centred at 128 before the gyro offset is added, so an
// inactive gyro leaves 128 and an active 10 dps gives 142.
TEST(Gyro, RightStickWithFlickStickStartsFromTheCentre) {
    auto p = gyro_profile(config::GyroActivation::HoldL1, config::GyroOutput::RightStick);
    p.flick_stick_enabled = true;
    PadState s;
    s.sticks = {128, 128, 0, 0};
    s.gyro = {0, -10 * 1024, 0};
    gyro_to_right_stick(p, s);
    EXPECT_EQ(s.sticks[kRightX], 128);  // gyro not active: centred only
    s.sticks = {128, 128, 0, 0};
    s.buttons = bit::kL1;
    gyro_to_right_stick(p, s);
    EXPECT_EQ(s.sticks[kRightX], 142);
    EXPECT_EQ(s.sticks[kRightY], 128);
}

// ---------------------------------------------------------------------------------------------
// Flick stick

config::ControllerProfile flick_profile() {
    config::ControllerProfile p;
    p.flick_stick_enabled = true;  // 8000 px per turn, threshold 0.8, 80 ms
    return p;
}

// The deflection goes only into raw_sticks, which is what the flick reads.
PadState right_stick(std::uint8_t x, std::uint8_t y) {
    PadState s;
    s.raw_sticks = {128, 128, x, y};
    s.sticks = {128, 128, 128, 128};  // what the game sees is irrelevant to the flick
    return s;
}

// Runs reports every 4 ms from `now`; returns the whole pixels sent.
std::int64_t run_flick(const config::ControllerProfile& p, MouseState& m, const PadState& s, Instant& now, int reports,
                       std::vector<std::int32_t>* per_report = nullptr) {
    // Only whole pixels are counted here; callers add m.pending_x to compare with exact turn
    // sizes, and every flick event must have a dy of 0.
    std::int64_t total = 0;
    for (int i = 0; i < reports; ++i) {
        const MouseOutput out = update_mouse(p, s, m, now);
        const std::int32_t dx = out.event ? out.event->dx : 0;
        if (out.event) {
            EXPECT_EQ(out.event->dy, 0);
        }
        total += dx;
        if (per_report) per_report->push_back(dx);
        now += milliseconds(4);
    }
    return total;
}

// Full right is a quarter of the default 8000 px turn, 2000 px, spread over 80 ms or 20 reports,
// with the first step larger than the last. After that, flick_target is back at 0.
TEST(FlickStick, FullyRightTurnsAQuarterEasedOut) {
    const auto p = flick_profile();
    MouseState m;
    Instant now = t0;
    std::vector<std::int32_t> steps;
    const std::int64_t total = run_flick(p, m, right_stick(255, 128), now, 20, &steps);
    EXPECT_NEAR(static_cast<double>(total) + m.pending_x, 2000.0, 0.05);
    EXPECT_GT(steps.front(), steps.back());  // eased out
    EXPECT_EQ(m.flick_target, 0.0f);         // done after 80 ms
    // Holding it there adds nothing more.
    EXPECT_EQ(run_flick(p, m, right_stick(255, 128), now, 20), 0);
}

// Once engaged, moving the stick through down to the left, one report per point, turns with the
// stick angle: 90 degrees round to -90 degrees is half a turn, 4000 px, and going back crosses the
// same seam for -4000.
TEST(FlickStick, RollingThroughDownWhileEngagedAddsHalfATurn) {
    const auto p = flick_profile();
    MouseState m;
    Instant now = t0;
    const double first = static_cast<double>(run_flick(p, m, right_stick(255, 128), now, 30));
    const double after_first = first + m.pending_x;
    double rolled = 0;
    for (auto [x, y] : {std::pair{218, 218}, {128, 255}, {38, 218}, {0, 128}}) {
        rolled += static_cast<double>(run_flick(p, m, right_stick(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)), now, 1));
    }
    // after_first minus first is the pending_x left by the first flick; subtracting it counts only
    // what the roll added.
    EXPECT_NEAR(rolled + m.pending_x - (after_first - first), 4000.0, 0.5);

    // And back the same way: half a turn to the left, across the same ±π seam.
    const double pending_before = m.pending_x;
    rolled = 0;
    for (auto [x, y] : {std::pair{38, 218}, {128, 255}, {218, 218}, {255, 128}}) {
        rolled += static_cast<double>(run_flick(p, m, right_stick(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)), now, 1));
    }
    EXPECT_NEAR(rolled + m.pending_x - pending_before, -4000.0, 0.5);
}

// With the sticks swapped, the game gets the physical right stick as its left one. The flick still
// follows the physical right stick and turns right by 2000 px.
TEST(FlickStick, SwappedSticksStillFlickWithThePhysicalRightStick) {
    auto p = flick_profile();
    p.swap_sticks = true;
    protocol::DecodedInput in;
    in.sticks = {0, 128, 255, 128};  // left pushed left, right pushed right
    const PadState s = shape_pad_state(in, protocol::Calibration{}, p);
    EXPECT_EQ(s.sticks[kRightX], 128);  // the game sees a centred right stick
    EXPECT_EQ(s.sticks[kLeftX], 255);   // the physical right stick reaches the game as the left one
    MouseState m;
    Instant now = t0;
    const double total = static_cast<double>(run_flick(p, m, s, now, 20)) + m.pending_x;
    EXPECT_NEAR(total, 2000.0, 0.05);  // a right turn, from the physical right stick
}

// The flick lets go below 0.75 of the 0.8 threshold, i.e. 0.6: 89 of 127 (0.70) holds, and 70
// (0.55) lets go.
TEST(FlickStick, LetsGoBelowThreeQuartersOfTheThreshold) {
    const auto p = flick_profile();
    MouseState m;
    Instant now = t0;
    run_flick(p, m, right_stick(255, 128), now, 25);
    ASSERT_TRUE(m.flick_engaged);
    // 0.7 of full deflection: above 0.6 (0.75 * 0.8) stays engaged.
    run_flick(p, m, right_stick(128 + 89, 128), now, 1);
    EXPECT_TRUE(m.flick_engaged);
    run_flick(p, m, right_stick(128 + 70, 128), now, 1);  // 0.55
    EXPECT_FALSE(m.flick_engaged);
    // Pushing up from there starts a new flick with angle 0: nothing to animate.
    EXPECT_EQ(run_flick(p, m, right_stick(128, 0), now, 30), 0);
    EXPECT_TRUE(m.flick_engaged);
}

// The first update adds 4 ms to flick_elapsed although no earlier report exists. Disabling the
// flick stick sends nothing and clears engaged, target and the last update time.
TEST(FlickStick, FirstUpdateStepAndDisablingResetIt) {
    auto p = flick_profile();
    p.flick_stick_flick_ms = 0;  // acts as 20 ms: the first 4 ms step is a fifth of the flick
    MouseState m;
    Instant now = t0;
    run_flick(p, m, right_stick(255, 128), now, 1);
    EXPECT_NEAR(m.flick_elapsed, 0.004f, 1e-7f);
    EXPECT_NEAR(m.flick_duration, 0.02f, 1e-7f);

    p.flick_stick_enabled = false;
    EXPECT_TRUE(update_mouse(p, right_stick(255, 128), m, now).empty());
    EXPECT_FALSE(m.flick_engaged);
    EXPECT_EQ(m.flick_target, 0.0f);
    EXPECT_FALSE(m.flick_last_update);
}

// The 250 ms flick is still running after the first report's 0.004 s, and the 5 s gap adds only
// 0.1, giving 0.104.
TEST(FlickStick, LongGapsAreCappedAtATenthOfASecond) {
    auto p = flick_profile();
    p.flick_stick_flick_ms = 250;
    MouseState m;
    Instant now = t0;
    run_flick(p, m, right_stick(255, 128), now, 1);
    update_mouse(p, right_stick(255, 128), m, now + std::chrono::seconds(5));
    EXPECT_NEAR(m.flick_elapsed, 0.104f, 1e-6f);
}

// ---------------------------------------------------------------------------------------------
// Sending

TEST(MouseSending, OneEventBatchThenTheTapClick) {
    // The event goes out as its own batch, and the tap click follows as a second batch of left
    // down and left up. An empty MouseOutput sends no batch.
    fakes::RecordingInjector injector;
    MouseOutput out;
    out.event = ev(3, -2, mf::kMove | mf::kLeftUp);
    out.tap_click = true;
    send_mouse_output(injector, out);
    const auto batches = injector.batches();
    ASSERT_EQ(batches.size(), 2u);
    ASSERT_EQ(batches[0].size(), 1u);
    EXPECT_EQ(std::get<platform::MouseEvent>(batches[0][0]), ev(3, -2, mf::kMove | mf::kLeftUp));
    ASSERT_EQ(batches[1].size(), 2u);
    EXPECT_EQ(std::get<platform::MouseEvent>(batches[1][0]), ev(0, 0, mf::kLeftDown));
    EXPECT_EQ(std::get<platform::MouseEvent>(batches[1][1]), ev(0, 0, mf::kLeftUp));

    injector.clear();
    send_mouse_output(injector, MouseOutput{});
    EXPECT_TRUE(injector.batches().empty());
}

TEST(MouseSending, SessionStageSendsWhatTheUpdateDecides) {
    // This overload runs the update and sends the result. 20 units at 0.65 make 13 px, and because
    // the click is on the left half the left-down goes in the same event as the move.
    fakes::RecordingInjector injector;
    const auto p = touchpad_profile();
    MouseState m;
    update_mouse(p, pad(touch(100, 100)), m, injector);
    EXPECT_TRUE(injector.batches().empty());
    update_mouse(p, pad(touch(120, 100), std::nullopt, bit::kTouchpad), m, injector);
    const auto batches = injector.take();
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].size(), 1u);
    EXPECT_EQ(std::get<platform::MouseEvent>(batches[0][0]), ev(13, 0, mf::kMove | mf::kLeftDown));
}

TEST(MouseSending, AllSourcesAddUpInOneEvent) {
    // Touch and gyro add into one event: 6.5 px from the touch and 3.5 px from 100 dps make
    // exactly 10, while the 0.7 px down stays pending.
    auto p = touchpad_profile();
    p.gyro_mode = config::GyroActivation::AlwaysOn;
    p.gyro_deadzone = 0.0f;
    MouseState m;
    PadState s = pad(touch(100, 100));
    update_mouse(p, s, m, t0);
    s = pad(touch(110, 100));  // 6.5 px
    s.gyro = {-20 * 1024, -100 * 1024, 0};  // 3.5 px right, 0.7 px down
    const MouseOutput out = update_mouse(p, s, m, t0);
    ASSERT_TRUE(out.event);
    EXPECT_EQ(*out.event, ev(10, 0, mf::kMove));
    EXPECT_NEAR(m.pending_y, 0.7f, 1e-5f);
}

}  // namespace
}  // namespace tindrale::engine::session
