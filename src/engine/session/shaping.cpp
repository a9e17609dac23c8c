/*
 * Turns one decoded controller report into the pad state a profile asks for. shape_pad_state
 * chains the steps in order: calibrated gyro, sticks inverted, deadzoned and curved, triggers
 * rescaled between deadzone and hair-trigger point, buttons and d-pad remapped, then the
 * gyro-to-stick step. Remapping sees the shaped triggers, so a trigger is a pressed source only
 * past its shaped threshold. apply_turbo is separate: it edits an already shaped state and keeps
 * its phase in a TurboTimer that persists between calls.
 */
#include "engine/session/shaping.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "common/saturate.h"
#include "engine/session/mouse.h"

namespace tindrale::engine::session {

namespace {

using config::PadButton;
namespace bit = protocol::button;

// stick_byte inverts stick_axis, so raw 128 becomes 0.0 and maps back to 128, and a centred stick
// survives the round trip unchanged; raw 0 becomes about -1.004.
constexpr float kStickScale = 127.5f;
constexpr float kMinMagnitude = 0.000001f;

float stick_axis(std::uint8_t raw) { return (static_cast<float>(raw) - 128.0f) / kStickScale; }

std::uint8_t stick_byte(float v) { return common::saturate_round<std::uint8_t>(v * kStickScale + 128.0f); }

// n is in 0..1, so every exponent keeps 0 and 1 fixed: exponents above 1 soften small deflections
// (0.5 gives about 0.35 for Quadratic), below 1 strengthen them (0.5 gives about 0.64 for
// Aggressive).
float apply_curve(config::ResponseCurve curve, float n) {
    switch (curve) {
        case config::ResponseCurve::Quadratic: return std::pow(n, 1.5f);
        case config::ResponseCurve::Cubic: return std::pow(n, 2.2f);
        case config::ResponseCurve::Aggressive: return std::pow(n, 0.65f);
        case config::ResponseCurve::Linear:
        default: return n;
    }
}

struct StickShaper {
    float dz;
    float anti;
    float span;
    config::ResponseCurve curve;

    // Output magnitude of a normalised position n past the deadzone.
    float magnitude(float n) const {
        const float c = apply_curve(curve, n);
        // A zero or NaN curve output stays 0, so the anti-deadzone never moves a centred stick;
        // any positive output is lifted to at least anti, e.g. anti 0.2 and c 0.5 give 0.6.
        if (!(c > 0.0f)) return 0.0f;
        return std::min(anti + (1.0f - anti) * c, 1.0f);
    }

    // Maps distance past the inner deadzone onto 0..1 over span; e.g. dz 0.1, span 0.8: distance
    // 0.5 gives 0.5, and 0.9 or more gives 1, which is how the outer deadzone saturates.
    float position(float distance) const { return common::limit_setting((distance - dz) / span, 0.0f, 1.0f); }
};

// The output bit of a button target; 0 for None, the triggers and the d-pad.
std::uint32_t button_bit(PadButton b) {
    switch (b) {
        case PadButton::Cross: return bit::kCross;
        case PadButton::Circle: return bit::kCircle;
        case PadButton::Square: return bit::kSquare;
        case PadButton::Triangle: return bit::kTriangle;
        case PadButton::L1: return bit::kL1;
        case PadButton::R1: return bit::kR1;
        case PadButton::L3: return bit::kL3;
        case PadButton::R3: return bit::kR3;
        case PadButton::Options: return bit::kOptions;
        case PadButton::Create: return bit::kCreate;
        case PadButton::Touchpad: return bit::kTouchpad;
        case PadButton::MicMute: return bit::kMute;
        default: return 0;
    }
}

bool is_dpad(PadButton b) {
    return b == PadButton::DpadUp || b == PadButton::DpadDown || b == PadButton::DpadLeft ||
           b == PadButton::DpadRight;
}

bool dpad_held(const protocol::HatDirections& d, PadButton b) {
    switch (b) {
        case PadButton::DpadUp: return d.up;
        case PadButton::DpadDown: return d.down;
        case PadButton::DpadLeft: return d.left;
        case PadButton::DpadRight: return d.right;
        default: return false;
    }
}

// Triggers count as held by the pressed threshold, d-pad targets through the hat, other targets by
// their output bit; a target with no bit is never held.
bool turbo_target_held(const PadState& s, PadButton target) {
    if (target == PadButton::L2) return s.l2 >= kTriggerPressed;
    if (target == PadButton::R2) return s.r2 >= kTriggerPressed;
    if (is_dpad(target)) return dpad_held(protocol::directions_of_hat(s.hat), target);
    const std::uint32_t b = button_bit(target);
    return b != 0 && (s.buttons & b) != 0;
}

}  // namespace

StickBytes shape_stick(std::uint8_t raw_x, std::uint8_t raw_y, const config::StickTuning& tuning) {
    float x = stick_axis(raw_x);
    float y = stick_axis(raw_y);
    if (tuning.invert_x) x = -x;
    if (tuning.invert_y) y = -y;

    const float dz = common::limit_setting(tuning.deadzone, 0.0f, 0.49f);
    const float outer = common::limit_setting(tuning.outer_deadzone, 0.0f, 0.40f);
    const float anti = common::limit_setting(tuning.anti_deadzone, 0.0f, 0.45f);
    // span is the travel between the inner and outer deadzones, e.g. dz 0.1 and outer 0.1 give
    // 0.8; the 0.05 floor keeps the division in position away from zero.
    const StickShaper shaper{dz, anti, std::max(1.0f - dz - outer, 0.05f), tuning.curve};

    switch (tuning.shape) {
        case config::DeadzoneShape::Axial: {
            // Each axis is shaped on its own, so a diagonal can lose one axis to the deadzone
            // while the other passes; copysign restores the direction after shaping the magnitude.
            for (float* v : {&x, &y}) {
                const float a = std::fabs(*v);
                if (a < kMinMagnitude || a <= dz) {
                    *v = 0.0f;
                } else {
                    const float out = shaper.magnitude(shaper.position(a));
                    *v = std::copysign(out, *v);
                }
            }
            break;
        }
        case config::DeadzoneShape::Passthrough:
            // Passthrough skips deadzone and curve; the clamp only trims the -1.004 that raw 0
            // produces.
            x = std::clamp(x, -1.0f, 1.0f);
            y = std::clamp(y, -1.0f, 1.0f);
            break;
        case config::DeadzoneShape::Radial:
        default: {
            // The vector's length is shaped and both axes scaled by out/m, keeping the direction;
            // e.g. x 0.6, y 0.8 give m 1.0, and out 0.9 scales both by 0.9.
            const float m = std::sqrt(x * x + y * y);
            if (m <= dz || m < kMinMagnitude) {
                x = 0.0f;
                y = 0.0f;
            } else {
                const float out = shaper.magnitude(shaper.position(m));
                const float scale = out / m;
                x *= scale;
                y *= scale;
            }
            break;
        }
    }
    return {stick_byte(x), stick_byte(y)};
}

std::uint8_t shape_trigger(std::uint8_t raw, const config::TriggerTuning& tuning) {
    const int v = raw;
    const int dz = tuning.deadzone;
    if (v <= dz) return 0;
    // end is where output reaches full, kept above dz so the division below never divides by zero;
    // e.g. dz 10, hair 200: raw 105 gives 95*255/190 = 127.
    const int end = std::max<int>(tuning.hair_trigger, dz + 1);
    if (v >= end) return 255;
    return static_cast<std::uint8_t>(std::min((v - dz) * 255 / (end - dz), 255));
}

std::uint8_t hat_from_directions(bool up, bool down, bool left, bool right) {
    const int vertical = (up && !down) ? 1 : (down && !up) ? -1 : 0;
    const int horizontal = (right && !left) ? 1 : (left && !right) ? -1 : 0;
    // Opposite directions cancel first; hat values then run clockwise from up 0 to up-left 7, with
    // kHatNone when nothing is left.
    if (horizontal == 0) return vertical > 0 ? 0 : vertical < 0 ? 4 : protocol::kHatNone;
    if (horizontal > 0) return vertical > 0 ? 1 : vertical < 0 ? 3 : 2;
    return vertical > 0 ? 7 : vertical < 0 ? 5 : 6;
}

RemapResult remap_buttons(std::uint32_t buttons, std::uint8_t hat, std::uint8_t shaped_l2, std::uint8_t shaped_r2,
                          const config::ControllerProfile& profile) {
    const config::ButtonMap& map = profile.button_map;
    const protocol::HatDirections dirs = protocol::directions_of_hat(hat);

    // Sources indexed by PadButton value (1..18); index 0 stays unused.
    std::array<bool, config::kButtonCount + 1> pressed{};
    auto src = [&](PadButton b) -> bool& { return pressed[static_cast<std::size_t>(b)]; };
    for (PadButton b : {PadButton::Cross, PadButton::Circle, PadButton::Square, PadButton::Triangle, PadButton::L1,
                        PadButton::R1, PadButton::L3, PadButton::R3, PadButton::Options, PadButton::Create,
                        PadButton::Touchpad}) {
        src(b) = (buttons & button_bit(b)) != 0;
    }
    // Trigger sources use the shaped values, so a press inside the trigger deadzone never fires a
    // remapped target.
    src(PadButton::L2) = shaped_l2 >= kTriggerPressed;
    src(PadButton::R2) = shaped_r2 >= kTriggerPressed;
    // With the Windows microphone option the Mute button belongs to the microphone, not the game.
    src(PadButton::MicMute) = (buttons & bit::kMute) != 0 && !profile.mic_button_controls_windows_mic;
    src(PadButton::DpadUp) = dirs.up;
    src(PadButton::DpadDown) = dirs.down;
    src(PadButton::DpadLeft) = dirs.left;
    src(PadButton::DpadRight) = dirs.right;

    RemapResult out;
    // PS and the extra Edge bits pass straight through unmapped; every other output bit is rebuilt
    // from the map below.
    out.buttons = buttons & (bit::kPs | bit::kEdgeExtra);
    // The analog value carries over only when the trigger stays mapped to itself; otherwise the
    // trigger outputs 0 unless some pressed source targets it.
    out.l2 = map.l2 == PadButton::L2 ? shaped_l2 : 0;
    out.r2 = map.r2 == PadButton::R2 ? shaped_r2 : 0;
    protocol::HatDirections od;

    for (std::size_t n = 1; n <= config::kButtonCount; ++n) {
        if (!pressed[n]) continue;
        const auto source = static_cast<PadButton>(n);
        const PadButton target = map[n - 1];
        switch (target) {
            case PadButton::None: break;
            case PadButton::L2:
                // Another source mapped to a trigger drives it fully to 255; the trigger's own
                // source is skipped because its analog value was already kept.
                if (source != PadButton::L2) out.l2 = 255;
                break;
            case PadButton::R2:
                if (source != PadButton::R2) out.r2 = 255;
                break;
            case PadButton::DpadUp: od.up = true; break;
            case PadButton::DpadDown: od.down = true; break;
            case PadButton::DpadLeft: od.left = true; break;
            case PadButton::DpadRight: od.right = true; break;
            // Several sources may share a target; their bits or directions simply combine.
            default: out.buttons |= button_bit(target); break;
        }
    }

    out.hat = hat_from_directions(od.up, od.down, od.left, od.right);
    // The digital L2 and R2 bits are derived from the final analog values, so they always agree
    // with out.l2 and out.r2.
    out.buttons &= ~(bit::kL2 | bit::kR2);
    if (out.l2 >= kTriggerPressed) out.buttons |= bit::kL2;
    if (out.r2 >= kTriggerPressed) out.buttons |= bit::kR2;
    return out;
}

void apply_turbo(PadState& state, const config::TurboConfig& turbo, TurboTimer& timer, Instant now) {
    // Disabling turbo, changing its target or releasing the target drops the running phase, so the
    // next hold starts a fresh cycle in the pressed phase.
    if (!turbo.enabled || turbo.target == PadButton::None) {
        timer.started.reset();
        return;
    }
    if (turbo.target != timer.last_target) {
        timer.started.reset();
        timer.last_target = turbo.target;
    }
    if (!turbo_target_held(state, turbo.target)) {
        timer.started.reset();
        return;
    }
    if (!timer.started) timer.started = now;

    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    // A clock reading earlier than the start counts as 0 elapsed instead of wrapping the unsigned
    // value.
    const std::uint64_t elapsed =
        now > *timer.started ? static_cast<std::uint64_t>(duration_cast<milliseconds>(now - *timer.started).count()) : 0;
    const std::uint64_t rate = std::clamp<std::uint64_t>(turbo.rate_hz, 2, 30);
    // Each phase lasts 500/rate ms and odd phases mask the target; e.g. rate 10: 0..49 ms pressed,
    // 50..99 released, 100..149 pressed.
    const std::uint64_t phase = elapsed * rate / 500;
    if (phase % 2 == 0) return;

    protocol::HatDirections d = protocol::directions_of_hat(state.hat);
    switch (turbo.target) {
        case PadButton::L2:
            state.buttons &= ~bit::kL2;
            state.l2 = 0;
            break;
        case PadButton::R2:
            state.buttons &= ~bit::kR2;
            state.r2 = 0;
            break;
        case PadButton::DpadUp: d.up = false; break;
        case PadButton::DpadDown: d.down = false; break;
        case PadButton::DpadLeft: d.left = false; break;
        case PadButton::DpadRight: d.right = false; break;
        default: state.buttons &= ~button_bit(turbo.target); break;
    }
    state.hat = hat_from_directions(d.up, d.down, d.left, d.right);
}

PadState shape_pad_state(const protocol::DecodedInput& input, const protocol::Calibration& calibration,
                         const config::ControllerProfile& profile) {
    PadState state = pad_state_from(input, calibration.apply(input.gyro_raw));

    StickBytes left = shape_stick(input.sticks[kLeftX], input.sticks[kLeftY], profile.left_stick);
    StickBytes right = shape_stick(input.sticks[kRightX], input.sticks[kRightY], profile.right_stick);
    // The swap comes after each stick is shaped with its own tuning, so tuning follows the
    // physical stick, not the output side.
    if (profile.swap_sticks) std::swap(left, right);
    state.sticks = {left.x, left.y, right.x, right.y};

    const std::uint8_t l2 = shape_trigger(input.l2, profile.triggers);
    // With link_triggers the right trigger reuses the left trigger's tuning.
    const std::uint8_t r2 =
        shape_trigger(input.r2, profile.link_triggers ? profile.triggers : profile.right_trigger_tuning);

    const RemapResult remapped = remap_buttons(input.buttons, input.hat, l2, r2, profile);
    state.buttons = remapped.buttons;
    state.l2 = remapped.l2;
    state.r2 = remapped.r2;
    state.hat = remapped.hat;

    gyro_to_right_stick(profile, state);
    return state;
}

}  // namespace tindrale::engine::session
