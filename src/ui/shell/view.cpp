/*
 * Holds the view's shared helpers: page switching, toasts, copying controller cells into
 * `devices`, and syncing the colour picker from the lighting profile. A notice or error toast gets
 * a deadline from `now()`, `show_progress` drops the deadline so the toast stays until replaced,
 * and `clear_toast` drops both.
 */
#include "ui/shell/view.h"

#include <cmath>

#include "common/clip.h"

#include "ui/shell/colour_state.h"
#include "ui/shell/page_table.h"

namespace tindrale::ui {

std::string shown_name(std::string_view name) { return common::clip_line(name, kMostNameCharacters); }

// A function-local static, built on first call and kept to program exit, so the `clock` pointer
// each view takes from it stays valid.
const gui::Clock& steady_clock() {
    static const gui::SteadyClock clock;
    return clock;
}

const config::ControllerProfile* TindraleView::active_profile() const {
    const config::NamedProfile* named = active_named_profile();
    return named ? &named->settings : nullptr;
}

// An empty `devices`, or a `selected_device` left past its end after controllers go away, gives
// null, not an out-of-range read.
const engine::ControllerSnapshot* TindraleView::selected_snapshot() const {
    return selected_device < devices.size() ? &devices[selected_device] : nullptr;
}

bool TindraleView::on_page_with_sidebar() const { return page_facts(page).sidebar; }

void TindraleView::open_page(Page target) {
    // The page area's one scroll state is shared by every page; where the Profiles grid lay and
    // its card in view go with it.
    if (target != page) {
        page_scroll.set_offset({});
        profile_grid.reset();
    }
    page = target;
}

void TindraleView::show_notice(std::string text) {
    toast = std::move(text);
    toast_until = now() + kNoticeLifetime;
}

void TindraleView::show_error(std::string text) {
    toast = std::move(text);
    toast_until = now() + kErrorLifetime;
}

void TindraleView::show_progress(std::string text) {
    toast = std::move(text);
    toast_until.reset();
}

void TindraleView::clear_toast() {
    toast.reset();
    toast_until.reset();
}

// Rebuilt from scratch in cell order, so `devices[i]` is the copy of `controller_cells[i]` and
// `selected_device` indexes both.
void TindraleView::reload_devices() {
    devices.clear();
    devices.reserve(controller_cells.size());
    for (const auto& cell : controller_cells) devices.push_back(cell->load());
}

// With no active profile the picker shows `kDefaultLightbar`; the current hue is passed along with
// the colour and the result replaces all three components.
void TindraleView::sync_lightbar_hsv() {
    const config::ControllerProfile* profile = active_profile();
    const auto rgb = profile ? profile->lightbar_rgb : kDefaultLightbar;
    const Hsv hsv = rgb_to_hsv(rgb[0], rgb[1], rgb[2], hue);
    hue = hsv.h;
    saturation = hsv.s;
    value = hsv.v;
}

}  // namespace tindrale::ui
