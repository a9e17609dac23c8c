#pragma once
// The custom trigger editor and the click actions of the Overview, the stick cards and the Triggers & haptics page. Actions that
// edit the active profile never compare with the current value and always end with a save; the
// motor tests only write the engine's rumble request.

#include <array>
#include <cstdint>

#include "config/model.h"
#include "ui/shell/view.h"

namespace tindrale::ui {

// The active profile as the pages show it; the built-in settings while there is no profile.
const config::ControllerProfile& shown_profile(const TindraleView& view);

// The editor of one trigger's custom effect (left: L2).
gui::Element render_custom_trigger_editor(TindraleView& view, bool left, const config::CustomTriggerConfig& config,
                                          Cx& cx);

// Trigger presets, overrides, hair caps, link and rumble.
void on_set_left_trigger_preset(TindraleView& view, config::TriggerPreset preset, Cx& cx);
void on_set_right_trigger_preset(TindraleView& view, config::TriggerPreset preset, Cx& cx);
void on_toggle_trigger_override(TindraleView& view, Cx& cx);
void on_set_left_hair_trigger(TindraleView& view, std::uint8_t cap, Cx& cx);
void on_set_right_hair_trigger(TindraleView& view, std::uint8_t cap, Cx& cx);
void on_toggle_link_triggers(TindraleView& view, Cx& cx);
void on_toggle_rumble(TindraleView& view, Cx& cx);
void on_set_custom_trigger_mode(TindraleView& view, bool left, config::CustomTriggerMode mode, Cx& cx);

// Motor tests: left 200, right 200 or both for 400 ms; nothing without an engine.
void on_test_left_motor(TindraleView& view, Cx& cx);
void on_test_right_motor(TindraleView& view, Cx& cx);
void on_test_both_motors(TindraleView& view, Cx& cx);

// Overview switches and the override reset.
void on_toggle_touchpad_mouse(TindraleView& view, Cx& cx);
void on_toggle_gyro_aim(TindraleView& view, Cx& cx);
void on_reset_overrides(TindraleView& view, Cx& cx);

// Lightbar swatches, mode chips and the override switch (also the Lighting page's).
void on_set_lightbar_color(TindraleView& view, std::array<std::uint8_t, 3> rgb, Cx& cx);
void on_set_lightbar_mode(TindraleView& view, config::LightbarMode mode, Cx& cx);
void on_toggle_lightbar_override(TindraleView& view, Cx& cx);

// Stick card controls; `left` picks left_stick or right_stick.
void on_set_stick_shape(TindraleView& view, bool left, config::DeadzoneShape shape, Cx& cx);
void on_set_stick_curve(TindraleView& view, bool left, config::ResponseCurve curve, Cx& cx);
void on_toggle_stick_invert_x(TindraleView& view, bool left, Cx& cx);
void on_toggle_stick_invert_y(TindraleView& view, bool left, Cx& cx);
void on_reset_stick_tuning(TindraleView& view, bool left, Cx& cx);

}  // namespace tindrale::ui
