// The view's side of the tray link.

#include "ui/shell/view.h"

namespace tindrale::ui {

void TindraleView::push_tray_state() {
    keep_in_tray->store(config.work_in_background);
    if (!tray) return;
    tray::TrayState state;
    state.controller_count = controller_cells.size();
    const config::NamedProfile* named = active_named_profile();
    state.emulation = static_cast<std::uint8_t>(named ? named->settings.emulation : config::EmulationMode::Xbox360);
    const engine::ControllerSnapshot* shown = selected_snapshot();
    if (!shown && !devices.empty()) shown = &devices.front();
    state.has_controller = shown && shown->battery_state != protocol::BatteryState::Unknown;
    state.charging = shown && shown->battery_state == protocol::BatteryState::Charging;
    state.battery_percent = shown ? shown->battery_percent : 0;
    state.window_visible = !window_hidden->load();
    state.cloak_active = engine ? engine->cloak_enabled() : config.cloak_physical;
    state.hidhide_installed = hidhide_installed;
    tray->push(state);
}

void TindraleView::release_tray() {
    if (tray) tray->close();
    tray.reset();
    // With the tray's sender gone and this one dropped, the command loop's receive ends.
    tray_command_tx.reset();
}

}  // namespace tindrale::ui
