// The controller zone map: the live illustration of the selected controller.

#include "ui/shell/sidebar.h"
#include "ui/shell/view.h"
#include "ui/shell/zone_map.h"

namespace tindrale::ui {

namespace {

widgets::IllustrationZone zone_for(Page page) {
    switch (page) {
        case Page::Sticks: return widgets::IllustrationZone::Sticks;
        case Page::Triggers: return widgets::IllustrationZone::Triggers;
        case Page::Lighting: return widgets::IllustrationZone::Lighting;
        case Page::Motion: return widgets::IllustrationZone::Buttons;
        default: return widgets::IllustrationZone::None;
    }
}

}  // namespace

widgets::IllustrationState illustration_state(const TindraleView& view) {
    widgets::IllustrationState state;
    const auto* snapshot = view.selected_snapshot();
    state.snapshot = snapshot ? *snapshot : widgets::neutral_snapshot();
    if (const auto* profile = view.active_profile()) {
        state.lightbar_rgb = profile->lightbar_rgb;
        state.player_leds = profile->player_leds;
        state.override_lightbar = profile->override_lightbar;
    }
    state.zone = zone_for(view.page);
    state.show_raw_input = view.show_raw_input;
    state.any_controller = !view.controller_cells.empty();
    return state;
}

gui::Element TindraleView::render_zone_map(bool compact, Cx& cx) {
    (void)cx;
    const float h = compact ? 164.0f : 288.0f;
    const float w = h * 430.0f / 228.0f;
    return gui::div().id("zone-map").w(gui::px(w)).h(gui::px(h)).shrink_0().child(
        gui::canvas(nullptr, widgets::paint_controller_canvas(illustration_state(*this))).size_full());
}

}  // namespace tindrale::ui
