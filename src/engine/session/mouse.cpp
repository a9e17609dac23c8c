/*
 * Turns one pad report into mouse output and gyro stick changes. update_mouse runs three sources
 * in a fixed order (touchpad, gyro pointer, flick stick) on a MouseState that carries the button,
 * tap, scroll and flick state plus sub-pixel remainders from report to report, and returns a
 * MouseOutput that send_mouse_output injects. gyro_to_right_stick instead adds the gyro to the pad
 * state's right stick.
 */
#include "engine/session/mouse.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "common/saturate.h"
#include "engine/session/shaping.h"

namespace tindrale::engine::session {

namespace {

namespace flags = platform::mouse_flags;
namespace bit = protocol::button;

constexpr float kTouchPixelsPerUnit = 0.65f;
constexpr float kWheelPerUnit = -1.4f;
constexpr std::uint16_t kSplitClickX = 960;
// A tap must travel fewer than this many touch units, summed across x and y, and last at most
// kTapMaxMs.
constexpr std::uint32_t kTapTravelLimit = 32;  // exclusive
constexpr std::int64_t kTapMaxMs = 220;        // inclusive
constexpr float kGyroUnitsPerDps = 1024.0f;
constexpr float kGyroMousePixels = 0.035f;
constexpr float kGyroStickUnits = 1.4f;
constexpr float kMinGyroRate = 0.000001f;
constexpr std::uint8_t kGyroTriggerActive = 33;  // one above the remap's pressed threshold
constexpr float kFlickReleaseShare = 0.75f;
constexpr float kFlickMinDuration = 0.02f;
constexpr float kFlickMaxStep = 0.1f;
constexpr float kFlickFirstStep = 0.004f;
constexpr float kFlickMinAngle = 0.00001f;
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// Cubic ease-out: fast at first, flat at the end, with ease_out(0)=0 and ease_out(1)=1, so the
// step differences of a flick that runs its course add up to the whole target.
float ease_out(float p) {
    const float q = 1.0f - p;
    return 1.0f - q * q * q;
}

std::uint8_t stick_byte(float v) { return common::saturate_round<std::uint8_t>(v); }

float seconds_between(Instant from, Instant to) {
    return std::chrono::duration<float>(to - from).count();
}

}  // namespace

bool gyro_active(const config::ControllerProfile& profile, std::uint32_t buttons, std::uint8_t l2, std::uint8_t r2,
                 const protocol::TouchPoint& touch1) {
    switch (profile.gyro_mode) {
        case config::GyroActivation::HoldL2: return l2 >= kGyroTriggerActive;
        case config::GyroActivation::HoldR2: return r2 >= kGyroTriggerActive;
        case config::GyroActivation::HoldL1: return (buttons & bit::kL1) != 0;
        case config::GyroActivation::HoldR1: return (buttons & bit::kR1) != 0;
        case config::GyroActivation::TouchpadTouch: return touch1.active;
        case config::GyroActivation::AlwaysOn: return true;
        case config::GyroActivation::Off:
        default: return false;
    }
}

GyroRates gyro_rates(const config::ControllerProfile& profile, const std::array<std::int32_t, 3>& gyro) {
    const float pitch = static_cast<float>(gyro[0]);
    const float yaw = static_cast<float>(gyro[1]);
    const float roll = static_cast<float>(gyro[2]);
    // Raw rates are divided by 1024 units per degree per second; yaw and roll both feed the
    // horizontal rate when enabled, pitch always feeds the vertical, and each is sign-flipped.
    float h = profile.gyro_use_yaw ? -yaw / kGyroUnitsPerDps : 0.0f;
    h += profile.gyro_use_roll ? -roll / kGyroUnitsPerDps : 0.0f;
    float v = -pitch / kGyroUnitsPerDps;

    const float m = std::sqrt(h * h + v * v);
    const float dz = common::limit_setting(profile.gyro_deadzone, 0.0f, 15.0f);
    // The deadzone is cut from the combined magnitude, keeping the direction: with h=10, v=0 and
    // deadzone 2, scale is 0.8 and h becomes 8. Near-zero magnitudes return zero before the
    // division.
    if (m < kMinGyroRate || m <= dz) return {};
    const float scale = (m - dz) / m;
    h *= scale;
    v *= scale;
    if (profile.gyro_invert_x) h = -h;
    if (profile.gyro_invert_y) v = -v;
    return {h, v};
}

void gyro_to_right_stick(const config::ControllerProfile& profile, PadState& state) {
    // With flick stick on, the right stick is centred whatever the gyro output, since flick_step
    // turns the stick into mouse movement from raw_sticks; a gyro set to the right stick then adds
    // to the centre.
    if (profile.flick_stick_enabled) {
        state.sticks[kRightX] = kStickCentre;
        state.sticks[kRightY] = kStickCentre;
    }
    if (profile.gyro_output != config::GyroOutput::RightStick) return;
    if (!gyro_active(profile, state.buttons, state.l2, state.r2, state.touch[0])) return;

    const GyroRates r = gyro_rates(profile, state.gyro);
    const float k = common::limit_setting(profile.gyro_sensitivity, 0.1f, 5.0f) * kGyroStickUnits;
    // The gyro adds to the stick's current value: h=8 at sensitivity 1 gives k=1.4 and 11.2, so
    // 128 becomes 139.2 before stick_byte.
    state.sticks[kRightX] = stick_byte(r.h * k + static_cast<float>(state.sticks[kRightX]));
    state.sticks[kRightY] = stick_byte(r.v * k + static_cast<float>(state.sticks[kRightY]));
}

namespace {

// What the touchpad asks for in one report: pointer movement, button and wheel flags, and a tap.
struct TouchpadResult {
    float dx = 0.0f;
    float dy = 0.0f;
    std::uint32_t event_flags = 0;
    std::int32_t wheel = 0;
    bool tap = false;

    // The release always matches the button that was pressed.
    void release(MouseState& mouse) {
        event_flags |= mouse.button_right ? flags::kRightUp : flags::kLeftUp;
        mouse.button_down = false;
    }
    void press(MouseState& mouse, bool right) {
        event_flags |= right ? flags::kRightDown : flags::kLeftDown;
        mouse.button_down = true;
        mouse.button_right = right;
    }
    // Holds the button while the pad is clicked; `right` picks the button of a new press.
    void follow_click(MouseState& mouse, bool click, bool right) {
        // Only edges emit flags: a held click or a held release sends nothing more, and a new
        // press keeps its side until release.
        if (click && !mouse.button_down) {
            press(mouse, right);
        } else if (!click && mouse.button_down) {
            release(mouse);
        }
    }
};

// The touchpad mouse is off: let go of everything it held.
void touchpad_off(MouseState& mouse, TouchpadResult& out) {
    if (mouse.button_down) out.release(mouse);
    mouse.tap_start.reset();
    mouse.scroll_active = false;
    mouse.touch_tracked = false;
}

// Two fingers: the wheel follows their mean height; a click is the right button.
void two_finger_scroll(const PadState& state, float sensitivity, bool click, MouseState& mouse, TouchpadResult& out) {
    const protocol::TouchPoint& t1 = state.touch[0];
    const protocol::TouchPoint& t2 = state.touch[1];
    const std::uint32_t y = (static_cast<std::uint32_t>(t1.y) + t2.y) / 2;
    // The first report of a scroll only records the height, so the wheel starts from zero instead
    // of jumping.
    if (mouse.scroll_active) {
        const auto delta = static_cast<float>(static_cast<std::int64_t>(y) - mouse.scroll_last_y);
        // kWheelPerUnit is negative, so fingers moving down (y growing) scroll negative: a rise of
        // 3 at sensitivity 1 adds -4.2 to scroll_pending; the whole amount saturate_cast yields is
        // sent and subtracted, so fractions carry into later reports.
        mouse.scroll_pending += delta * sensitivity * kWheelPerUnit;
        const auto w = common::saturate_cast<std::int32_t>(mouse.scroll_pending);
        if (w != 0) {
            mouse.scroll_pending -= static_cast<float>(w);
            out.event_flags |= flags::kWheel;
            out.wheel = w;
        }
    }
    mouse.scroll_last_y = y;
    mouse.scroll_active = true;
    mouse.tap_start.reset();
    mouse.touch_tracked = false;
    out.follow_click(mouse, click, true);
}

// One finger: the pointer follows it; a click presses (right with a second finger or on the right
// half when split), and a short touch without a click may become a tap.
void one_finger_pointer(const config::ControllerProfile& profile, const PadState& state, float sensitivity, bool click,
                        Instant now, MouseState& mouse, TouchpadResult& out) {
    const protocol::TouchPoint& t1 = state.touch[0];
    const protocol::TouchPoint& t2 = state.touch[1];
    mouse.scroll_active = false;
    // Movement happens only when the same touch id was tracked last report, so a new finger
    // placement moves nothing; going from x 500 to 520 at sensitivity 1 gives 20 * 0.65 = 13
    // pixels.
    const bool same = t1.id == mouse.last_touch_id;
    if (mouse.touch_tracked && same) {
        out.dx = static_cast<float>(int{t1.x} - int{mouse.last_touch_x}) * sensitivity * kTouchPixelsPerUnit;
        out.dy = static_cast<float>(int{t1.y} - int{mouse.last_touch_y}) * sensitivity * kTouchPixelsPerUnit;
    }
    if (click) {
        mouse.tap_start.reset();  // a press is never a tap
        if (!mouse.button_down) out.press(mouse, t2.active || (profile.touchpad_split_click && t1.x >= kSplitClickX));
    } else {
        if (mouse.button_down) out.release(mouse);
        if (profile.touchpad_tap_to_click) {
            if (mouse.tap_start) {
                // Travel is the x plus y distance from where the touch started, and its maximum is
                // kept, so a finger that wanders and returns still counts its furthest point.
                const auto travel = static_cast<std::uint32_t>(std::abs(int{t1.x} - int{mouse.tap_origin_x}) +
                                                               std::abs(int{t1.y} - int{mouse.tap_origin_y}));
                mouse.tap_travel = std::max(mouse.tap_travel, travel);
            } else if (!same) {
                mouse.tap_start = now;
                mouse.tap_origin_x = t1.x;
                mouse.tap_origin_y = t1.y;
                mouse.tap_travel = 0;
            }
        }
    }
    mouse.last_touch_id = t1.id;
    mouse.last_touch_x = t1.x;
    mouse.last_touch_y = t1.y;
    mouse.touch_tracked = true;
}

// No finger on the first touch point: a touch that just ended may be a tap; a click still
// presses (right with the second finger).
void no_finger(const config::ControllerProfile& profile, const PadState& state, bool click, Instant now,
               MouseState& mouse, TouchpadResult& out) {
    if (profile.touchpad_tap_to_click && mouse.tap_start) {
        // A clock reading before the start counts as 0 ms. Example: 10 units of travel, 150 ms, no
        // button held gives a tap; 40 units or 250 ms gives none.
        const auto held_ms = now > *mouse.tap_start
                                 ? std::chrono::duration_cast<std::chrono::milliseconds>(now - *mouse.tap_start).count()
                                 : 0;
        out.tap = mouse.tap_travel < kTapTravelLimit && !mouse.button_down && held_ms <= kTapMaxMs;
    }
    mouse.tap_start.reset();
    mouse.scroll_active = false;
    mouse.touch_tracked = false;
    out.follow_click(mouse, click, state.touch[1].active);
}

TouchpadResult touchpad_step(const config::ControllerProfile& profile, const PadState& state, MouseState& mouse,
                             Instant now) {
    TouchpadResult out;
    const bool click = (state.buttons & bit::kTouchpad) != 0;
    const float sensitivity = common::limit_setting(profile.touchpad_sensitivity, 0.1f, 5.0f);
    // Branch order matters: with touchpad_scroll off, two fingers take the one-finger path, where
    // the second finger turns a click into the right button.
    if (!profile.touchpad_mouse) {
        touchpad_off(mouse, out);
    } else if (profile.touchpad_scroll && state.touch[0].active && state.touch[1].active) {
        two_finger_scroll(state, sensitivity, click, mouse, out);
    } else if (state.touch[0].active) {
        one_finger_pointer(profile, state, sensitivity, click, now, mouse, out);
    } else {
        no_finger(profile, state, click, now, mouse, out);
    }
    return out;
}

struct PointerMove {
    float dx = 0.0f;
    float dy = 0.0f;
};

// The gyro as a pointer, on the state the game receives (after turbo).
PointerMove gyro_mouse_step(const config::ControllerProfile& profile, const PadState& state) {
    if (profile.gyro_output != config::GyroOutput::Mouse ||
        !gyro_active(profile, state.buttons, state.l2, state.r2, state.touch[0]))
        return {};
    const GyroRates r = gyro_rates(profile, state.gyro);
    const float k = common::limit_setting(profile.gyro_sensitivity, 0.1f, 5.0f) * kGyroMousePixels;
    return {r.h * k, r.v * k};
}

// The flick stick's horizontal pixels, from the physical right stick (neither shaped nor
// swapped): a push past the threshold starts an eased turn towards the stick's angle, turning the
// held stick rotates with it, and letting go releases it.
float flick_step(const config::ControllerProfile& profile, const PadState& state, MouseState& mouse, Instant now) {
    // Turning flick off drops any eased turn in progress and the engaged state, so turning it on
    // later does not resume an old flick.
    if (!profile.flick_stick_enabled) {
        mouse.flick_target = 0.0f;
        mouse.flick_engaged = false;
        mouse.flick_last_update.reset();
        return 0.0f;
    }
    // The first step after enabling counts as 4 ms; a clock that went back gives no time, and a
    // gap counts at most 0.1 s.
    float dt = kFlickFirstStep;
    if (mouse.flick_last_update) {
        dt = now < *mouse.flick_last_update ? 0.0f
                                            : std::min(seconds_between(*mouse.flick_last_update, now), kFlickMaxStep);
    }
    const float x = (static_cast<float>(state.raw_sticks[kRightX]) - 128.0f) / 127.5f;
    // Stick bytes map to about -1..1 with y inverted so up is positive; atan2(x, y) then gives 0
    // for up and pi/2 for full right.
    const float y = (static_cast<float>(state.raw_sticks[kRightY]) - 128.0f) / -127.5f;
    const float m = std::sqrt(x * x + y * y);
    const float thr = common::limit_setting(profile.flick_stick_threshold, 0.45f, 0.95f);
    const float angle = std::atan2(x, y);  // 0 up, clockwise positive

    float rotation = 0.0f;
    // Crossing the threshold while disengaged starts a flick to the stick's angle, e.g. full right
    // aims a quarter turn; its duration is flick_stick_flick_ms held to 20..250 ms.
    if (!mouse.flick_engaged && m >= thr) {
        mouse.flick_target = angle;
        mouse.flick_duration =
            static_cast<float>(std::clamp<std::uint16_t>(profile.flick_stick_flick_ms, 20, 250)) / 1000.0f;
        mouse.flick_elapsed = 0.0f;
        mouse.flick_last_angle = angle;
        mouse.flick_engaged = true;
    } else if (mouse.flick_engaged && m >= kFlickReleaseShare * thr) {
        float turn = angle - mouse.flick_last_angle;
        if (turn > kPi) {
            turn -= kTwoPi;
        } else if (turn < -kPi) {
            turn += kTwoPi;
        }
        rotation = turn;
        mouse.flick_last_angle = angle;
    } else {
        mouse.flick_engaged = false;
    }

    // Each step adds the share of the target the eased curve covers between old and new progress:
    // with 100 ms and a 4 ms step, progress goes 0 to 0.04, about 11.5% of the target. At progress
    // 1 the target is dropped.
    if (std::fabs(mouse.flick_target) > kFlickMinAngle) {
        const float t = std::max(mouse.flick_duration, kFlickMinDuration);
        const float p0 = std::clamp(mouse.flick_elapsed / t, 0.0f, 1.0f);
        const float p1 = std::clamp((mouse.flick_elapsed + dt) / t, 0.0f, 1.0f);
        rotation += mouse.flick_target * (ease_out(p1) - ease_out(p0));
        mouse.flick_elapsed += dt;
        if (p1 >= 1.0f) mouse.flick_target = 0.0f;
    }

    // One full turn (2*pi) maps to pixels_per_turn pixels: a quarter turn at 4000 gives 1000
    // pixels over the flick.
    const float pixels_per_turn = common::limit_setting(profile.flick_stick_pixels_per_turn, 200.0f, 40000.0f);
    mouse.flick_last_update = now;
    return rotation * pixels_per_turn / kTwoPi;
}

}  // namespace

MouseOutput update_mouse(const config::ControllerProfile& profile, const PadState& state, MouseState& mouse,
                         Instant now) {
    const TouchpadResult touch = touchpad_step(profile, state, mouse, now);
    const PointerMove gyro = gyro_mouse_step(profile, state);
    const float flick_x = flick_step(profile, state, mouse, now);

    // Whole pixels go out, the remainders stay for the next report.
    mouse.pending_x += touch.dx + gyro.dx + flick_x;
    mouse.pending_y += touch.dy + gyro.dy;
    const auto dx = common::saturate_cast<std::int32_t>(mouse.pending_x);
    const auto dy = common::saturate_cast<std::int32_t>(mouse.pending_y);

    MouseOutput out;
    // An event goes out only for whole-pixel movement or a button or wheel flag; kMove is set only
    // with movement, so a pure click carries no move.
    if (dx != 0 || dy != 0 || touch.event_flags != 0) {
        platform::MouseEvent ev;
        ev.dx = dx;
        ev.dy = dy;
        ev.wheel = touch.wheel;
        ev.flags = touch.event_flags | ((dx != 0 || dy != 0) ? flags::kMove : 0u);
        out.event = ev;
    }
    mouse.pending_x -= static_cast<float>(dx);
    mouse.pending_y -= static_cast<float>(dy);
    out.tap_click = touch.tap;
    return out;
}

void update_mouse(const config::ControllerProfile& profile, const PadState& state, MouseState& mouse,
                  platform::InputInjector& injector) {
    send_mouse_output(injector, update_mouse(profile, state, mouse, std::chrono::steady_clock::now()));
}

std::optional<platform::MouseEvent> release_touch_button(MouseState& mouse) {
    if (!mouse.button_down) return std::nullopt;
    platform::MouseEvent ev;
    ev.flags = mouse.button_right ? flags::kRightUp : flags::kLeftUp;
    mouse.button_down = false;
    return ev;
}

void send_mouse_output(platform::InputInjector& injector, const MouseOutput& output) {
    // Movement and touchpad buttons go first; the tap's down and up follow together in one send.
    if (output.event) {
        const platform::InputEvent batch[] = {*output.event};
        injector.send(batch);
    }
    if (output.tap_click) {
        platform::MouseEvent down;
        down.flags = flags::kLeftDown;
        platform::MouseEvent up;
        up.flags = flags::kLeftUp;
        const platform::InputEvent batch[] = {down, up};
        injector.send(batch);
    }
}

}  // namespace tindrale::engine::session
