#pragma once
// The controller as a mouse: touchpad pointer with clicks, taps and two-finger scrolling, the
// gyro as a pointer (or added to the right stick), and the flick stick that turns a first-person
// camera by horizontal movement. All three are summed with sub-pixel remainders into at most one
// relative mouse event per report.

#include <array>
#include <cstdint>
#include <optional>

#include "config/model.h"
#include "engine/session/pad_state.h"
#include "platform/input_injection.h"

namespace tindrale::engine {

// One per session, owned by the session thread; kept across profile changes.
struct MouseState {
    // Pointer movement not yet sent (signed sub-pixel remainders).
    float pending_x = 0.0f;
    float pending_y = 0.0f;

    // Touchpad tracking: touch point 1 was followed in the previous report.
    std::uint8_t last_touch_id = 0;
    std::uint16_t last_touch_x = 0;
    std::uint16_t last_touch_y = 0;
    bool touch_tracked = false;

    // Tap detection.
    std::optional<Instant> tap_start;
    std::uint16_t tap_origin_x = 0;
    std::uint16_t tap_origin_y = 0;
    std::uint32_t tap_travel = 0;

    // A mouse button held for the touchpad click, and which one.
    bool button_down = false;
    bool button_right = false;

    // Two-finger scrolling; scroll_pending carries from one gesture to the next.
    bool scroll_active = false;
    std::uint32_t scroll_last_y = 0;
    float scroll_pending = 0.0f;

    // Flick stick (angles in radians, times in seconds).
    bool flick_engaged = false;
    float flick_last_angle = 0.0f;
    float flick_target = 0.0f;
    float flick_elapsed = 0.0f;
    float flick_duration = 0.0f;
    std::optional<Instant> flick_last_update;
};

// What one update asks Windows for: at most one mouse event, then optionally a left click
// (down and up) for a touchpad tap, each sent as its own batch.
struct MouseOutput {
    std::optional<platform::MouseEvent> event;
    bool tap_click = false;

    bool empty() const { return !event && !tap_click; }
};

namespace session {

// Angular rates in degrees per second after the gyro deadzone and inversion: h horizontal
// (positive right), v vertical.
struct GyroRates {
    float h = 0.0f;
    float v = 0.0f;
};

// Whether the profile's gyro activation holds for a remapped state.
bool gyro_active(const config::ControllerProfile& profile, std::uint32_t buttons, std::uint8_t l2, std::uint8_t r2,
                 const protocol::TouchPoint& touch1);

// The calibrated gyro (pitch, yaw, roll in 1/1024 degree per second) as rates for either output.
GyroRates gyro_rates(const config::ControllerProfile& profile, const std::array<std::int32_t, 3>& gyro);

// The gyro-to-stick step of shaping: the output right stick of the remapped, pre-turbo state,
// centred while the flick stick is on, then with the gyro added when it is routed to the right
// stick and active.
void gyro_to_right_stick(const config::ControllerProfile& profile, PadState& state);

// The mouse step after turbo: the touchpad, gyro-mouse and flick-stick steps on the state after
// turbo, at `now`, summed into at most one mouse event.
MouseOutput update_mouse(const config::ControllerProfile& profile, const PadState& state, MouseState& mouse,
                         Instant now);

// The same at the current monotonic instant, with the batches sent to `injector`, as the session
// runs it. Results are not checked.
void update_mouse(const config::ControllerProfile& profile, const PadState& state, MouseState& mouse,
                  platform::InputInjector& injector);

// The release of a mouse button still held for the touchpad click (session end, or the touchpad
// mouse switched off); none when no button is held.
std::optional<platform::MouseEvent> release_touch_button(MouseState& mouse);

// Sends the update's batches: the mouse event, then the tap click. Results are not checked.
void send_mouse_output(platform::InputInjector& injector, const MouseOutput& output);

}  // namespace session
}  // namespace tindrale::engine
