// The controller zone map: the live illustration of the selected controller.

#include "ui/shell/zone_map.h"

#include <cmath>

#include <fmt/format.h>

#include "ui/shell/actions.h"
#include "ui/shell/page_table.h"
#include "ui/widgets/palette.h"
#include "ui/widgets/tooltip.h"

namespace tindrale::ui {

namespace {

using namespace widgets::colour;
using gui::div;
using gui::pct;
using gui::px;
using gui::rem;
using gui::text;

}  // namespace

// Compact is 164 px high and full is 288 px. The width keeps one aspect ratio: 164 × 1.8859649 ≈
// 309.3 px and 288 × 1.8859649 ≈ 543.2 px.
float zone_box_height(bool compact) { return compact ? 164.0f : 288.0f; }
float zone_box_width(bool compact) { return zone_box_height(compact) * 1.8859649f; }

// Maps 0..255 onto 0..100. For example, 128 → 50.196 → 50, 1 → 0.39 → 0, and 255 → 100.
unsigned trigger_percent(std::uint8_t value) {
    const float percent = static_cast<float>(value) / 255.0f * 100.0f;
    return static_cast<unsigned>(std::round(percent));
}

std::string zone_readout(const engine::ControllerSnapshot& snapshot, bool raw) {
    // The `raw` flag picks the unprocessed or the processed sticks. Entries 0..3 fill LS x,y then
    // RS x,y in the text.
    const auto& sticks = raw ? snapshot.raw_sticks : snapshot.sticks;
    return fmt::format("LS {},{} · RS {},{} · L2 {}% · R2 {}%", sticks[0], sticks[1], sticks[2], sticks[3],
                       trigger_percent(snapshot.l2), trigger_percent(snapshot.r2));
}

widgets::IllustrationState illustration_state(const TindraleView& view) {
    widgets::IllustrationState state;
    const auto* snapshot = view.selected_snapshot();
    // Without a selected snapshot the drawing uses a neutral pose, so it still draws with no
    // controller or a stale index.
    state.snapshot = snapshot ? *snapshot : widgets::neutral_snapshot();
    // With no active profile the lightbar, player LEDs and override keep the state's defaults.
    if (const auto* profile = view.active_profile()) {
        state.lightbar_rgb = profile->lightbar_rgb;
        state.player_leds = profile->player_leds;
        state.override_lightbar = profile->override_lightbar;
    }
    state.zone = page_facts(view.page).zone;
    state.show_raw_input = view.show_raw_input;
    // Read from the cells, not from `devices`, so it matches what the readout row below checks.
    state.any_controller = !view.controller_cells.empty();
    return state;
}

namespace {

// One canvas per part of the drawing, stacked, each keyed by what it shows: a frame where the
// controller moves repaints only the parts that moved.
gui::Element illustration_layers(const widgets::IllustrationState& state,
                                 const std::shared_ptr<widgets::IllustrationCache>& cache, float h) {
    // The layers are drawn in `kIllustrationParts` order at the same origin and size, so later
    // parts sit over earlier ones.
    auto layers = div().relative().w_full().h(px(h));
    for (widgets::IllustrationPart part : widgets::kIllustrationParts) {
        auto layer = gui::canvas(nullptr, widgets::paint_illustration_part_canvas(state, part, cache))
                         .paint_key(widgets::illustration_part_key(state, part))
                         .absolute()
                         .left(px(0))
                         .top(px(0))
                         .size_full();
        layers.child(std::move(layer));
    }
    return layers;
}

}  // namespace

gui::Element TindraleView::render_zone_map(bool compact, Cx& cx) {
    const float h = zone_box_height(compact);
    // The trigger captions light with the trigger zone.
    const std::uint32_t caption = page_facts(page).zone == widgets::IllustrationZone::Triggers ? kBlue : kMuted;
    // The box has a fixed size and does not shrink, so the percentage-placed captions and hotspots
    // stay over the same spots of the drawing in both sizes.
    auto box = div()
                   .relative()
                   .w(px(zone_box_width(compact)))
                   .h(px(h))
                   .shrink_0()
                   .child(illustration_layers(illustration_state(*this), illustration_cache, h))
                   .child(text("L2").absolute().top(pct(4.5f)).left(pct(3.6f)).font_family(widgets::kMonoFamily)
                              .text_size(rem(0.75)).text_color(caption))
                   .child(text("R2").absolute().top(pct(4.5f)).right(pct(3.4f)).font_family(widgets::kMonoFamily)
                              .text_size(rem(0.75)).text_color(caption));
    // Each hotspot is placed in percent of the box, so one table serves compact and full. A click
    // opens the hotspot's page, and the tooltip is that page's title.
    for (const ZoneHotspot& spot : kZoneHotspots) {
        box.child(widgets::with_tooltip(div()
                                            .id(spot.id)
                                            .absolute()
                                            .left(pct(spot.left))
                                            .top(pct(spot.top))
                                            .w(pct(spot.width))
                                            .h(pct(spot.height))
                                            .rounded(8)
                                            .cursor_pointer()
                                            .hover([](gui::Style& s) { s.background = widgets::alpha255(kPrimary, 18); })
                                            .on_click(nav_click(cx, spot.opens)),
                                        page_facts(spot.opens).title));
    }
    auto row = div().flex_row().items_center().justify_center();
    // When controllers exist but none is selected, the readout shows the neutral snapshot's values
    // rather than disappearing.
    if (!controller_cells.empty()) {
        const auto* snapshot = selected_snapshot();
        const engine::ControllerSnapshot shown = snapshot ? *snapshot : widgets::neutral_snapshot();
        row.gap(rem(1))
            .child(text("Select a zone to configure").text_size(px(13)).text_color(kMuted))
            .child(text(zone_readout(shown, show_raw_input)).font_family(widgets::kMonoFamily).text_size(px(13)).text_color(kSecondary));
    } else {
        row.child(text("Connect a DualSense over USB or Bluetooth").text_size(px(13)).text_color(kMuted));
    }
    // The illustration sits above the readout or the connect hint, both centred in a full-width
    // column.
    return div().flex_col().w_full().items_center().gap(rem(0.5)).child(std::move(box)).child(std::move(row));
}

}  // namespace tindrale::ui
