#pragma once
// Slider commits and the root listeners that carry slider and colour-square drags to the release.

#include "ui/shell/view.h"

namespace tindrale::ui {

// What a slider position writes into a profile. `hsv` is the view's edited colour (hue,
// saturation, value), updated by the colour kinds; `on_lighting_page` decides the hue strip's
// saturation and value.
void apply_slider(config::ControllerProfile& profile, SliderKind kind, float fraction, float& hue, float& saturation,
                  float& value, bool on_lighting_page);

void on_root_mouse_move(TindraleView& view, const gui::MouseEvent& event, gui::EventContext& ecx, Cx& cx);
void on_root_mouse_up(TindraleView& view, const gui::MouseEvent& event, gui::EventContext& ecx, Cx& cx);
void on_root_mouse_up_out(TindraleView& view, const gui::MouseEvent& event, gui::EventContext& ecx, Cx& cx);

// The colour square's press (Lighting page): starts its drag and applies the first position.
void press_colour_square(TindraleView& view, gui::Point pointer, Cx& cx);

}  // namespace tindrale::ui
