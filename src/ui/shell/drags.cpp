/*
 * Turns slider and colour-square drags into edits of the active profile. A press records what is
 * being dragged. Each mouse move maps the pointer to a fraction, and apply_slider or apply_square
 * writes the profile together with the shared hue, saturation and value. apply_live_edit then
 * hands the edit to the engine without saving. Letting go ends the drag and saves once through
 * save_config, whether it arrives as a mouse-up or as a move without the left button.
 */
#include "ui/shell/drags.h"

#include <algorithm>
#include <cmath>

#include "ui/shell/colour_state.h"
#include "ui/widgets/colour.h"
#include "ui/widgets/slider_scale.h"

namespace tindrale::ui {

namespace {

float clamp01(float x) { return std::min(std::max(x, 0.0f), 1.0f); }

// The scales hand byte settings back as whole numbers within the byte's range.
std::uint8_t byte(float whole) { return static_cast<std::uint8_t>(whole); }

// Any colour edit turns on the lightbar override. Rainbow and BatteryIndicator are switched to
// Static, and every other mode is kept.
void take_lightbar(config::ControllerProfile& profile) {
    profile.override_lightbar = true;
    if (profile.lightbar_mode == config::LightbarMode::Rainbow ||
        profile.lightbar_mode == config::LightbarMode::BatteryIndicator) {
        profile.lightbar_mode = config::LightbarMode::Static;
    }
}

// The low byte is red, then green, then blue: 0x0080FF gives {255, 128, 0}.
void set_packed_colour(config::ControllerProfile& profile, std::uint32_t packed) {
    profile.lightbar_rgb = {static_cast<std::uint8_t>(packed & 0xFF), static_cast<std::uint8_t>((packed >> 8) & 0xFF),
                            static_cast<std::uint8_t>((packed >> 16) & 0xFF)};
}

// Zones keep start < end: moving one edge past the other pushes the other along.
void set_start(config::CustomTriggerConfig& t, std::uint8_t start) {
    t.start_position = start;
    // For example, start 4 with end 3 pushes end to 5.
    if (t.end_position <= t.start_position) t.end_position = static_cast<std::uint8_t>(std::min(t.start_position + 1, 9));
}

void set_end(config::CustomTriggerConfig& t, std::uint8_t end) {
    t.end_position = end;
    // For example, end 2 with start 5 pulls start to 1.
    if (t.start_position >= t.end_position) t.start_position = static_cast<std::uint8_t>(t.end_position - 1);
}

}  // namespace

// Maps the clamped fraction through the kind's scale and writes the one field the kind names. Hue
// and the three channel kinds also update the caller's hue, saturation and value, so the picker
// stays in step with the stored colour.
void apply_slider(config::ControllerProfile& p, SliderKind kind, float fraction, float& hue, float& saturation,
                  float& value, bool on_lighting_page) {
    // NaN counts as 0, like every other float that reaches a setting.
    const float x = std::isnan(fraction) ? 0.0f : clamp01(fraction);
    const float v = widgets::slider_scale(kind).to_value(x);
    using K = SliderKind;
    switch (kind) {
        case K::LeftDeadzone: p.left_stick.deadzone = v; break;
        case K::LeftAntiDeadzone: p.left_stick.anti_deadzone = v; break;
        case K::RightDeadzone: p.right_stick.deadzone = v; break;
        case K::RightAntiDeadzone: p.right_stick.anti_deadzone = v; break;
        case K::LeftOuterDeadzone: p.left_stick.outer_deadzone = v; break;
        case K::RightOuterDeadzone: p.right_stick.outer_deadzone = v; break;
        case K::L2Deadzone: p.triggers.deadzone = byte(v); break;
        case K::R2Deadzone: p.right_trigger_tuning.deadzone = byte(v); break;
        case K::Hue: {
            float s = 1.0f;
            float b = 1.0f;
            // Off the Lighting page a hue drag gives a fully saturated, full-value colour. On that
            // page the current saturation and value are kept unless they fall below 0.2 and 0.15.
            if (on_lighting_page) {
                if (!(saturation < 0.2f)) s = saturation;
                if (!(value < 0.15f)) b = value;
            }
            hue = v;
            saturation = s;
            value = b;
            set_packed_colour(p, widgets::hsv_to_rgb(v, s, b));
            take_lightbar(p);
            break;
        }
        case K::Red:
        case K::Green:
        case K::Blue: {
            // This relies on Red, Green and Blue being consecutive in SliderKind, which gives
            // channels 0, 1 and 2.
            const std::size_t channel = static_cast<std::size_t>(kind) - static_cast<std::size_t>(K::Red);
            p.lightbar_rgb[channel] = byte(v);
            take_lightbar(p);
            // The current hue is passed in, so a channel drag that turns the colour grey keeps the
            // hue instead of resetting it.
            const Hsv hsv = rgb_to_hsv(p.lightbar_rgb[0], p.lightbar_rgb[1], p.lightbar_rgb[2], hue);
            hue = hsv.h;
            saturation = hsv.s;
            value = hsv.v;
            break;
        }
        case K::RumbleStrength: p.rumble_strength = v; break;
        case K::LightbarBrightness:
            p.lightbar_brightness = v;
            p.override_lightbar = true;
            break;
        case K::GyroDeadzone: p.gyro_deadzone = v; break;
        case K::L2CustomStart: set_start(p.left_custom_trigger, byte(v)); break;
        case K::L2CustomEnd: set_end(p.left_custom_trigger, byte(v)); break;
        case K::L2CustomStrength: p.left_custom_trigger.strength = byte(v); break;
        case K::L2CustomFrequency: p.left_custom_trigger.frequency = byte(v); break;
        case K::R2CustomStart: set_start(p.right_custom_trigger, byte(v)); break;
        case K::R2CustomEnd: set_end(p.right_custom_trigger, byte(v)); break;
        case K::R2CustomStrength: p.right_custom_trigger.strength = byte(v); break;
        case K::R2CustomFrequency: p.right_custom_trigger.frequency = byte(v); break;
        case K::SpeakerVolume: p.bt_speaker_volume = v; break;
        case K::HapticsGain: p.bt_haptics_gain = v; break;
        case K::MicGain: p.bt_mic_gain = v; break;
    }
    // Every custom-trigger kind also sets override_triggers, so the flag is handled in one place
    // after the field is written.
    switch (kind) {
        case K::L2CustomStart:
        case K::L2CustomEnd:
        case K::L2CustomStrength:
        case K::L2CustomFrequency:
        case K::R2CustomStart:
        case K::R2CustomEnd:
        case K::R2CustomStrength:
        case K::R2CustomFrequency: p.override_triggers = true; break;
        default: break;
    }
}

// Applies the edit and hands it to the engine only; the file is written when the drag ends. The
// result of apply_live_edit is not needed, because on refusal it has already restored the
// configuration and shown the error.
void TindraleView::commit_slider(SliderKind kind, float fraction, Cx& cx) {
    apply_slider(config.active_profile_mut(), kind, fraction, hue, saturation, value, page == Page::Lighting);
    apply_live_edit();
    cx.notify();
}

namespace {

// Saturation runs left to right across the square and value runs bottom to top, so a pointer at
// the centre gives s = v = 0.5. The bounds are those captured at the press, so a re-layout during
// the drag does not shift the mapping.
void apply_square(TindraleView& view, gui::Point pointer) {
    const gui::Rect& b = view.picker_drag_bounds;
    const float s = clamp01((pointer.x - b.x) / b.width);
    const float v = clamp01(1.0f - (pointer.y - b.y) / b.height);
    view.saturation = std::isnan(s) ? 0.0f : s;
    view.value = std::isnan(v) ? 0.0f : v;
    auto& profile = view.config.active_profile_mut();
    set_packed_colour(profile, widgets::hsv_to_rgb(view.hue, view.saturation, view.value));
    take_lightbar(profile);
    view.apply_live_edit();
}

void end_drags(TindraleView& view, Cx& cx) {
    // Saves only when a drag was active, so a move without the button followed by a mouse-up saves
    // once, not twice.
    const bool was_active = view.dragging_slider != kNone8 || view.picker_dragging;
    view.dragging_slider = kNone8;
    view.picker_dragging = false;
    if (was_active) view.save_config(cx);
}

}  // namespace

void press_colour_square(TindraleView& view, gui::Point pointer, Cx& cx) {
    const gui::Rect square = *view.picker_bounds;
    // Squares one pixel wide or high or smaller, and NaN sizes, are ignored, which keeps
    // apply_square from dividing by zero.
    if (!(square.width > 1.0f && square.height > 1.0f)) return;
    // Starting a picker drag ends any slider drag, so at most one drag drives edits at a time.
    view.dragging_slider = kNone8;
    view.picker_dragging = true;
    view.picker_drag_bounds = square;
    apply_square(view, pointer);
    cx.notify();
}

void on_root_mouse_move(TindraleView& view, const gui::MouseEvent& event, gui::EventContext&, Cx& cx) {
    if (view.dragging_slider != kNone8) {
        // A move without the left button is treated as the release, in the same way as a mouse-up.
        if (!event.left_down) {
            end_drags(view, cx);
            return;
        }
        // The fraction is measured from the origin and width recorded at the press: origin 100,
        // width 200 and pointer 150 give 0.25. Values outside 0..1 are clamped in apply_slider.
        const float x = (event.position.x - view.slider_drag_origin_x) / view.slider_drag_width;
        view.commit_slider(static_cast<SliderKind>(view.dragging_slider), x, cx);
    } else if (view.picker_dragging) {
        if (!event.left_down) {
            end_drags(view, cx);
            return;
        }
        apply_square(view, event.position);
        cx.notify();
    }
}

void on_root_mouse_up(TindraleView& view, const gui::MouseEvent&, gui::EventContext&, Cx& cx) { end_drags(view, cx); }

// A release outside the root element ends a drag just as a release inside it does.
void on_root_mouse_up_out(TindraleView& view, const gui::MouseEvent&, gui::EventContext&, Cx& cx) { end_drags(view, cx); }

}  // namespace tindrale::ui
