#pragma once
// The listeners of the Motion & remap page. Each runs on the UI thread inside an update of the
// view; those that change the profile take it through active_profile_mut and save, the others
// change view state and redraw. Listeners that write an action read the button's entry of the
// active profile when they run, never a copy from when the page was drawn.

#include <cstdint>

#include "config/model.h"
#include "ui/shell/view.h"

namespace tindrale::ui {

// Remap grid.
void on_select_remap_source(TindraleView& view, Cx& cx, config::PadButton button);
// Reset all asks twice (ui/pages/confirm_click.h): the second click clears the active profile's
// remaps, actions and macros, and confirms only while the profile active at the first click still is.
void on_reset_all_remaps(TindraleView& view, Cx& cx);
ConfirmTarget reset_all_remaps_target(const TindraleView& view);
void on_toggle_windows_mic_control(TindraleView& view, Cx& cx);
void on_remap_off(TindraleView& view, Cx& cx, config::PadButton source);
void on_remap_destination(TindraleView& view, Cx& cx, config::PadButton source, config::PadButton destination);
void on_remap_reset_one(TindraleView& view, Cx& cx, config::PadButton source);
void on_remap_swap(TindraleView& view, Cx& cx, config::PadButton source, config::PadButton target);

// Action and macro editor.
void on_record_hotkey(TindraleView& view, Cx& cx, config::PadButton button);
void on_toggle_action_hold(TindraleView& view, Cx& cx, config::PadButton button);
void on_test_action(std::uint16_t vk, std::uint8_t modifiers);
void on_clear_action(TindraleView& view, Cx& cx, config::PadButton button);
void on_quick_hotkey(TindraleView& view, Cx& cx, config::PadButton button, std::uint16_t vk, std::uint8_t modifiers);
void on_media_key(TindraleView& view, Cx& cx, config::PadButton button, config::MediaKey key);
void on_record_macro_step(TindraleView& view, Cx& cx, config::PadButton button);
void on_macro_step_delay(TindraleView& view, Cx& cx, std::uint16_t delay_ms);
void on_undo_macro_step(TindraleView& view, Cx& cx, config::PadButton button);

// Turbo.
void on_toggle_turbo(TindraleView& view, Cx& cx);
void on_turbo_target(TindraleView& view, Cx& cx, config::PadButton target);
void on_turbo_rate(TindraleView& view, Cx& cx, std::uint8_t rate_hz);

// Touchpad, gyro and flick stick.
void on_touchpad_sensitivity(TindraleView& view, Cx& cx, float factor);
void on_toggle_touchpad_scroll(TindraleView& view, Cx& cx);
void on_toggle_tap_to_click(TindraleView& view, Cx& cx);
void on_toggle_split_click(TindraleView& view, Cx& cx);
void on_gyro_output(TindraleView& view, Cx& cx, config::GyroOutput output);
void on_gyro_activation(TindraleView& view, Cx& cx, config::GyroActivation mode);
void on_gyro_sensitivity(TindraleView& view, Cx& cx, float factor);
void on_toggle_gyro_yaw(TindraleView& view, Cx& cx);
void on_toggle_gyro_roll(TindraleView& view, Cx& cx);
void on_toggle_gyro_invert_x(TindraleView& view, Cx& cx);
void on_toggle_gyro_invert_y(TindraleView& view, Cx& cx);
void on_toggle_flick_stick(TindraleView& view, Cx& cx);
void on_flick_counts_preset(TindraleView& view, Cx& cx, float counts);
void on_flick_counts_down(TindraleView& view, Cx& cx);
void on_flick_counts_up(TindraleView& view, Cx& cx);
void on_flick_speed(TindraleView& view, Cx& cx, std::uint16_t ms);
void on_flick_threshold(TindraleView& view, Cx& cx, float fraction);

}  // namespace tindrale::ui
