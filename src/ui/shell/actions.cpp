/*
 * The view's configuration actions. Each edit lands in `config`, and save_config lays it out once.
 * It then either hands the edit to the engine and writes it through write_accepted, or refuses it
 * and puts the accepted configuration back. The free listener functions edit the active profile
 * and then call save_config or set_emulation. toggle_cloak checks the size before it asks the
 * engine to switch. refresh_from_engine copies sessions and the active profile name whenever the
 * engine's generation counter has moved.
 */
#include "ui/shell/actions.h"

#include <fmt/format.h>

#include "config/store.h"
#include "ui/shell/page_table.h"

namespace tindrale::ui {

// Returns false only when the layout is too large. A layout that fails for another reason still
// reaches write_accepted, which shows the save error, and save_config then returns true.
bool TindraleView::save_config(Cx& cx) {
    clear_toast();
    // Laid out once: the size decides, and the same text is written.
    auto text = config::settings_file_text(config);
    if (!text && text.error().too_large()) {
        refuse_oversized_edit();
        push_tray_state();
        cx.notify();
        return false;
    }
    // The engine takes the edit before the file is written, so a failed write still leaves the
    // engine running the new configuration.
    if (engine) engine->apply_config(config);
    write_accepted(text);
    push_tray_state();
    cx.notify();
    return true;
}

void TindraleView::toggle_cloak(Cx& cx) {
    if (!hidhide_installed) {
        show_error(texts::kHidHideMissing);
        cx.notify();
        return;
    }
    if (engine) {
        const bool wanted = !config.cloak_physical;
        // Checked before the cloak changes, so a refused flag leaves the devices as they were;
        // the flag is turned only for the layout, as a copy would cost as much as every profile.
        config.cloak_physical = wanted;
        auto text = config::settings_file_text(config);
        config.cloak_physical = !wanted;
        if (!text && text.error().too_large()) {
            show_error(texts::kSettingsTooLarge);
        } else if (auto switched = engine->set_cloak(wanted); switched) {
            config.cloak_physical = wanted;
            clear_toast();
            // A failed write would otherwise vanish: it is shown like every other save failure.
            write_accepted(text);
        } else {
            show_error(fmt::format(fmt::runtime(texts::kHidHideError), switched.error().to_string()));
        }
    }
    push_tray_state();
    cx.notify();
}

// Keeps each driver's presence for set_emulation's warnings and toggle_cloak's guard, and returns
// the same result.
DriverPresence TindraleView::refresh_driver_status() {
    const DriverPresence found = services->detect_drivers();
    vigem_installed = found.vigem;
    hidhide_installed = found.hidhide;
    usbip_installed = found.usbip;
    return found;
}

// Returns true only when the engine's generation differs from the last one seen. Without an engine
// it returns false.
bool TindraleView::refresh_from_engine() {
    if (!engine) return false;
    const std::uint64_t generation = engine->generation();
    if (generation == engine_generation) return false;
    engine_generation = generation;
    // Sessions that ended leave the map here; their threads are over, so the handles go at once.
    (void)engine->sessions()->take_ended();
    controller_cells = engine->sessions()->cells();
    // A shorter session list sends the selection back to the first cell rather than keeping an
    // index past the end.
    if (selected_device >= controller_cells.size()) selected_device = 0;
    const std::string name = engine->settings().active_profile;
    // The engine's active profile is copied into both configurations, so a later refusal cannot
    // roll the name back. The cached size is dropped because accepted_config has changed.
    if (name != config.active_profile) {
        config.active_profile = name;
        accepted_config.active_profile = name;
        accepted_text_size.reset();
        sync_lightbar_hsv();
    }
    return true;
}

// The mode is saved first, and a refused save returns before any driver warning. The warning needs
// its own notify because save_config has already notified.
void TindraleView::set_emulation(config::EmulationMode mode, Cx& cx) {
    config.active_profile_mut().emulation = mode;
    if (!save_config(cx)) return;
    const char* warning = nullptr;
    switch (mode) {
        case config::EmulationMode::None: break;
        case config::EmulationMode::DualSense:
            if (!usbip_installed) warning = texts::kUsbipMissing;
            break;
        case config::EmulationMode::Xbox360:
        case config::EmulationMode::DualShock4:
            if (!vigem_installed) warning = texts::kVigemMissing;
            break;
    }
    if (warning) {
        show_error(warning);
        cx.notify();
    }
}

// Wraps a plain function pointer in a listener that ignores the mouse event and its context.
gui::MouseListener click(Cx& cx, void (*action)(TindraleView&, Cx&)) {
    return cx.listener([action](TindraleView& view, const gui::MouseEvent&, gui::EventContext&, Cx& vcx) {
        action(view, vcx);
    });
}

// From a page without a sidebar the Overview page is opened first, so the sidebar always opens
// where it can show.
void on_rail_controller(TindraleView& view, Cx& cx) {
    if (!view.on_page_with_sidebar()) view.open_page(Page::Overview);
    view.sidebar_open = true;
    cx.notify();
}

void on_open_profiles(TindraleView& view, Cx& cx) { on_nav(view, Page::Profiles, cx); }

void on_open_settings(TindraleView& view, Cx& cx) { on_nav(view, Page::Settings, cx); }

void on_swap_sticks(TindraleView& view, Cx& cx) {
    auto& profile = view.config.active_profile_mut();
    profile.swap_sticks = !profile.swap_sticks;
    view.save_config(cx);
}

void on_dismiss_update_banner(TindraleView& view, Cx& cx) {
    view.update_banner_dismissed = true;
    cx.notify();
}

void on_expand_sidebar(TindraleView& view, Cx& cx) {
    view.sidebar_open = true;
    cx.notify();
}

// Moves to the profile after the active one and wraps at the end: with 3 profiles and the active
// one at index 2, next = (2+1)%3 = 0. With fewer than two profiles nothing happens. If no name
// matches, next stays 1 and the second profile is picked.
void on_cycle_profile(TindraleView& view, Cx& cx) {
    auto& profiles = view.config.profiles;
    const std::size_t n = profiles.size();
    if (n < 2) return;
    std::size_t next = 1;
    for (std::size_t i = 0; i < n; ++i) {
        if (profiles[i].name == view.config.active_profile) {
            next = (i + 1) % n;
            break;
        }
    }
    view.config.active_profile = profiles[next].name;
    view.sync_lightbar_hsv();
    view.save_config(cx);
}

// Passthrough goes straight to save_config because set_emulation would raise no warning for None.
void on_emulation_passthrough(TindraleView& view, Cx& cx) {
    view.config.active_profile_mut().emulation = config::EmulationMode::None;
    view.save_config(cx);
}

void on_emulation_x360(TindraleView& view, Cx& cx) { view.set_emulation(config::EmulationMode::Xbox360, cx); }
void on_emulation_ds4(TindraleView& view, Cx& cx) { view.set_emulation(config::EmulationMode::DualShock4, cx); }
void on_emulation_dualsense(TindraleView& view, Cx& cx) { view.set_emulation(config::EmulationMode::DualSense, cx); }
void on_toggle_cloak(TindraleView& view, Cx& cx) { view.toggle_cloak(cx); }

}  // namespace tindrale::ui
