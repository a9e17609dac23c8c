// The Overview page: quick-settings cards for the triggers and the lightbar, the touchpad and gyro
// switches, and the selected controller's status card.

#include <utility>

#include <fmt/format.h>

#include "ui/pages/first_group_actions.h"
#include "ui/pages/page_helpers.h"
#include "ui/pages/overview_parts.h"
#include "ui/pages/trigger_parts.h"
#include "ui/shell/actions.h"
#include "ui/shell/page_table.h"
#include "ui/widgets/controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/palette.h"
#include "ui/widgets/rows.h"
#include "ui/widgets/slider.h"
#include "ui/widgets/stage_toggle.h"
#include "ui/widgets/tooltip.h"

namespace tindrale::ui {

namespace {

using gui::pct;
using gui::px;
using gui::rem;
using namespace widgets::colour;
using pages::edit_and_save;
using pages::small_text;
using pages::with_value;
using config::LightbarMode;
using config::TriggerPreset;

// A quick-settings card: header and body at the top, the footer below a rule at the bottom.
gui::Element quick_card(gui::Element top, gui::Element footer) {
    // The card is a column with justify_between, so the top block sits at the start and the ruled
    // footer at the end. flex_1 with a 312 px minimum lets the cards share the row's width until
    // the row wraps them.
    return gui::div()
        .flex_col()
        .justify_between()
        .flex_1()
        .min_w(px(312))
        .gap(rem(0.75f))
        .p(rem(1))
        .bg(kCard)
        .border(1, kBorder)
        .rounded(12)
        .child(std::move(top))
        .child(gui::div()
                   .flex_col()
                   .gap(rem(0.5f))
                   .pt(rem(0.75f))
                   .border_t(1)
                   .border_color(kBorder)
                   .child(std::move(footer)));
}

// shrink_0 and the 24 px minimum height keep the title row from being squeezed. The trailing
// element is either an override switch row or a small button.
gui::Element card_header(const char* title, gui::Element trailing) {
    return gui::div()
        .flex_row()
        .shrink_0()
        .min_h(px(24))
        .items_center()
        .justify_between()
        .gap(rem(0.75f))
        .child(gui::text(title).text_size(rem(1)).font_weight(500).text_color(kPrimary))
        .child(std::move(trailing));
}

// A label box in front of a wrapping row of chips.
gui::Element chip_line(const char* label, float label_width, bool mono, gui::Element chips) {
    // The label box has a fixed width and the 32 px height of one chip line, and the outer row
    // aligns items to the start. When the chips wrap, the label stays beside their first line.
    // Callers pass 24 px for the L2/R2 labels and 36 px for "Mode".
    gui::Element box = gui::div()
                           .flex_row()
                           .items_center()
                           .shrink_0()
                           .w(px(label_width))
                           .h(px(32))
                           .text_size(px(widgets::kLabelPx))
                           .text_color(kMuted)
                           .child(gui::text(label));
    // Only the trigger labels ask for the monospace family.
    if (mono) box.font_family(widgets::kMonoFamily);
    return gui::div().flex_row().w_full().items_start().gap(rem(0.5f)).child(std::move(box)).child(std::move(chips));
}

// min_w(0) lets this flex child shrink below its chips' total width, so flex_wrap breaks the chips
// into lines instead of widening the card.
gui::Element chip_row() { return gui::div().flex_row().flex_1().min_w(px(0)).flex_wrap().items_center().gap(rem(0.5f)); }

// A small bordered button of the cards' headers ("Custom", "Details").
gui::Element small_button(const char* id, const char* label, const char* tooltip, gui::MouseListener action) {
    // On hover the background, border and text colour switch to the stronger palette entries. The
    // click action is moved in, and the tooltip wraps the whole button.
    return widgets::with_tooltip(gui::div()
                                     .id(id)
                                     .flex_row()
                                     .items_center()
                                     .py(px(2))
                                     .px(rem(0.5f))
                                     .rounded(6)
                                     .bg(kInset)
                                     .border(1, kBorder)
                                     .text_size(rem(0.75f))
                                     .text_color(kSecondary)
                                     .whitespace_nowrap()
                                     .cursor_pointer()
                                     .hover([](gui::Style& s) {
                                         s.background = gui::Rgba::hex(kControl);
                                         s.border_color = gui::Rgba::hex(kStrongBorder);
                                         s.text.color = gui::Rgba::hex(kPrimary);
                                     })
                                     .child(gui::text(label))
                                     .on_click(std::move(action)),
                                 tooltip);
}

gui::Element switch_row(const char* label, gui::Element toggle) {
    return gui::div()
        .flex_row()
        .h(px(28))
        .items_center()
        .justify_between()
        .child(gui::text(label).text_size(rem(0.875f)).text_color(kSecondary))
        .child(std::move(toggle));
}

// A preset chip is marked selected only while override_triggers is on. With the override off no
// chip looks active, though the stored presets remain.
gui::Element triggers_card(const config::ControllerProfile& p, const engine::ControllerSnapshot* pad, Cx& cx) {
    const bool over = p.override_triggers;
    // Builds one chip per preset label and turns the label index into a TriggerPreset, so the
    // label table must list presets in enum order from 0. Each id joins the prefix and the label,
    // which keeps L2 and R2 chips distinct. A click hands that preset to the given handler through
    // with_value.
    auto chips = [&](const char* prefix, TriggerPreset selected, void (*action)(TindraleView&, TriggerPreset, Cx&)) {
        gui::Element row = chip_row();
        for (std::size_t i = 0; i < kTriggerPresetLabels.size(); ++i) {
            const auto preset = static_cast<TriggerPreset>(i);
            row.child(widgets::chip(fmt::format("{}{}", prefix, kTriggerPresetLabels[i]),
                                    std::string(kTriggerPresetLabels[i]), over && selected == preset)
                          .on_click(with_value(cx, preset, action)));
        }
        return row;
    };
    gui::Element top =
        gui::div()
            .flex_col()
            .gap(rem(0.75f))
            .child(card_header("Adaptive triggers",
                               widgets::override_title_row(over, widgets::toggle_switch("qs-trig-override", over)
                                                                     .on_click(click(cx, on_toggle_trigger_override)))))
            .child(gui::div()
                       .flex_col()
                       .gap(rem(0.5f))
                       .child(small_text(over ? "Independent motorized resistance on L2 and R2"
                                              : "Motors use native controller behavior",
                                         kMuted))
                       .child(gui::div()
                                  .flex_col()
                                  .gap(rem(0.5f))
                                  .child(chip_line("L2", 24, true, chips("qs-l2-", p.left_trigger_preset,
                                                                         on_set_left_trigger_preset)))
                                  .child(chip_line("R2", 24, true, chips("qs-r2-", p.right_trigger_preset,
                                                                         on_set_right_trigger_preset)))));
    // With no controller selected, both meters read 0.
    gui::Element footer = gui::div()
                              .flex_col()
                              .gap(rem(0.5f))
                              .child(widgets::level_meter("L2 pull", 56, pad ? pad->l2 : 0, kBlue))
                              .child(widgets::level_meter("R2 pull", 56, pad ? pad->r2 : 0, kBlue));
    return quick_card(std::move(top), std::move(footer));
}

gui::Element lightbar_card(TindraleView& view, const config::ControllerProfile& p,
                           const engine::ControllerSnapshot* pad, Cx& cx) {
    // Groups the override flag, mode and colour so that colour_status and swatch_selected judge
    // the same three values. The status supplies the dot colour, the text and whether the text is
    // monospace.
    const LightbarSettings lightbar{p.override_lightbar, p.lightbar_mode, p.lightbar_rgb};
    const ColourStatus status = colour_status(lightbar, pad);
    gui::Element status_text = gui::text(status.text.text).text_size(rem(0.75f)).text_color(status.text.colour);
    if (status.text.mono) status_text.font_family(widgets::kMonoFamily);
    gui::Element colour_row =
        gui::div()
            .flex_row()
            .items_center()
            .justify_between()
            .gap(rem(0.5f))
            .child(gui::div()
                       .flex_row()
                       .items_center()
                       .gap(rem(0.5f))
                       .child(small_text("Color", kMuted))
                       .child(gui::div().w(px(12)).h(px(12)).rounded(3).border(1, kStrongBorder).bg(status.dot))
                       .child(std::move(status_text)))
            .child(small_button("qs-open-color-picker", "Custom", "Open full 2D color & RGB picker",
                                nav_click(cx, Page::Lighting)));
    gui::Element swatches = gui::div().flex_row().w_full().items_center().gap(rem(0.5f));
    for (const LightbarSwatch& s : kLightbarSwatches) {
        const bool selected = swatch_selected(lightbar, s.rgb);
        // Packs the swatch bytes as 0xRRGGBB: {255, 128, 0} gives 0xFF8000. A swatch that packs to
        // 0 is drawn with the inset colour instead.
        const std::uint32_t colour = static_cast<std::uint32_t>(s.rgb[0]) << 16 | s.rgb[1] << 8 | s.rgb[2];
        swatches.child(widgets::with_tooltip(
            gui::div()
                .id(fmt::format("qs-rgb-{}", s.name))
                .flex_1()
                .h(px(24))
                .rounded(6)
                .bg(colour == 0 ? kInset : colour)
                .border(2, selected ? kPrimary : kStrongBorder)
                .selected(selected)
                .cursor_pointer()
                .hover([](gui::Style& st) { st.border_color = gui::Rgba::hex(kPrimary); })
                .on_click(with_value(cx, s.rgb, on_set_lightbar_color)),
            fmt::format("Lightbar: {}", s.name)));
    }
    // As with the trigger chips, a mode chip is selected only while the lightbar override is on.
    gui::Element modes = chip_row();
    for (const LightbarModeChip& m : kLightbarModeChips) {
        modes.child(widgets::chip(fmt::format("qs-lb-mode-{}", m.label), std::string(m.label),
                                  p.override_lightbar && p.lightbar_mode == m.mode)
                        .on_click(with_value(cx, m.mode, on_set_lightbar_mode)));
    }
    // The hue strip reads view.hue and the shared slider bounds. Pressing it starts a Hue slider
    // drag through on_slider_mouse_down.
    gui::Element top =
        gui::div()
            .flex_col()
            .gap(rem(0.75f))
            .child(card_header("Lightbar & controls",
                               widgets::override_title_row(
                                   p.override_lightbar, widgets::toggle_switch("qs-lb-override", p.override_lightbar)
                                                            .on_click(click(cx, on_toggle_lightbar_override)))))
            .child(gui::div()
                       .flex_col()
                       .gap(rem(0.75f))
                       .child(gui::div()
                                  .flex_col()
                                  .gap(rem(0.5f))
                                  .child(std::move(colour_row))
                                  .child(std::move(swatches))
                                  .child(widgets::hue_strip(view.hue, view.slider_bounds)
                                             .on_mouse_down(gui::MouseButton::Left,
                                                            widgets::on_slider_mouse_down<TindraleView>(SliderKind::Hue, cx))))
                       .child(chip_line("Mode", 36, false, std::move(modes))));
    // The gyro switch shows on for every activation mode except Off, and its click goes to
    // on_toggle_gyro_aim.
    gui::Element footer =
        gui::div()
            .flex_col()
            .gap(rem(0.5f))
            .child(switch_row("Touchpad mouse", widgets::toggle_switch("qs-tpmouse", p.touchpad_mouse)
                                                     .on_click(click(cx, on_toggle_touchpad_mouse))))
            .child(switch_row("Gyro aim", widgets::toggle_switch("qs-gyro-sw", p.gyro_mode != config::GyroActivation::Off)
                                               .on_click(click(cx, on_toggle_gyro_aim))));
    return quick_card(std::move(top), std::move(footer));
}

gui::Element status_card(const TindraleView& view, const config::ControllerProfile& p,
                         const engine::ControllerSnapshot* pad, Cx& cx) {
    // The battery, polling and tile texts all come from the same snapshot pointer, which may be
    // null.
    const BatteryStatus battery = battery_status(pad);
    const PollingStatus polling = polling_status(pad);
    // Cloak state comes from the running engine when one exists, and from the saved config flag
    // otherwise.
    const bool cloaked = view.engine ? view.engine->cloak_enabled() : view.config.cloak_physical;
    const StatusTiles tiles = status_tiles(pad, p.emulation, cloaked);
    // Sets the monospace family only when the text asks for it, then applies the text's colour and
    // returns the element.
    auto styled = [](const StatusText& t, gui::Element e) {
        if (t.mono) e.font_family(widgets::kMonoFamily);
        return std::move(e.text_color(t.colour));
    };
    // Forwards the label, text, colour and mono flag to overview_detail_row. The four tiles sit in
    // two rows of two.
    auto tile = [](const char* label, const StatusText& t) {
        return overview_detail_row(label, t.text, t.colour, t.mono);
    };
    gui::Element top =
        gui::div()
            .flex_col()
            .gap(rem(0.75f))
            .child(card_header("Controller status",
                               small_button("qs-open-devinfo", "Details", "Open hardware diagnostics & firmware info",
                                            nav_click(cx, Page::DeviceInfo))))
            .child(gui::div()
                       .flex_col()
                       .gap(rem(0.5f))
                       .child(gui::div()
                                  .flex_row()
                                  .items_center()
                                  .justify_between()
                                  .child(small_text("Battery", kSecondary))
                                  .child(styled(battery.text, gui::text(battery.text.text).text_size(px(widgets::kLabelPx)))))
                       .child(gui::div()
                                  .w_full()
                                  .h(px(6))
                                  .rounded(9999)
                                  .bg(kInset)
                                  .border(1, kBorder)
                                  .overflow_hidden()
                                  .child(gui::div().h_full().w(pct(battery.bar_fraction * 100.0f)).rounded(9999).bg(
                                      battery.bar_colour))))
            .child(gui::div()
                       .flex_row()
                       .items_baseline()
                       .justify_between()
                       .child(gui::div()
                                  .flex_col()
                                  .gap(rem(0.25f))
                                  .child(small_text("Polling rate", kMuted))
                                  .child(styled(polling.rate, gui::text(polling.rate.text).text_size(px(24)).font_weight(400))))
                       .child(styled(polling.interval, gui::text(polling.interval.text).text_size(px(widgets::kLabelPx)))))
            .child(gui::div()
                       .flex_col()
                       .gap(rem(0.5f))
                       .child(gui::div().flex_row().gap(rem(0.5f)).child(tile("Emulation", tiles.emulation)).child(
                           tile("Cloak", tiles.cloak)))
                       .child(gui::div().flex_row().gap(rem(0.5f)).child(tile("Audio", tiles.audio)).child(
                           tile("Session", tiles.session))));
    // The footer is the connection line, shown as connected only when a snapshot is selected.
    return quick_card(std::move(top), widgets::status_line(connection_text(pad), pad != nullptr));
}

// Decides which modes a picked swatch colour replaces with Static.
bool shows_changing_colour(LightbarMode mode) { return mode == LightbarMode::Rainbow || mode == LightbarMode::BatteryIndicator; }

}  // namespace

// Falls back to a default-built profile held in a function-local static, so the returned reference
// stays valid after the call. With no active profile, every card shows the default settings.
const config::ControllerProfile& shown_profile(const TindraleView& view) {
    static const config::ControllerProfile kBuiltIn{};
    const config::ControllerProfile* p = view.active_profile();
    return p != nullptr ? *p : kBuiltIn;
}

// The profile and the selected snapshot are looked up once and handed to all three cards, so the
// cards render from the same state.
gui::Element TindraleView::render_overview_page(Cx& cx) {
    const config::ControllerProfile& profile = shown_profile(*this);
    const engine::ControllerSnapshot* pad = selected_snapshot();
    // The header row wraps. It holds the title and, on the right, the stage toggle and a Reset
    // overrides button with a tooltip.
    gui::Element header =
        gui::div()
            .flex_row()
            .flex_wrap()
            .items_center()
            .justify_between()
            .gap(rem(0.75f))
            .child(gui::text("Overview").text_size(px(20)).font_weight(500).text_color(kPrimary))
            .child(gui::div()
                       .flex_row()
                       .items_center()
                       .gap(rem(0.75f))
                       .child(widgets::stage_toggle(*this, cx))
                       .child(widgets::with_tooltip(widgets::button("qs-reset-overrides", "Reset overrides")
                                                        .on_click(click(cx, on_reset_overrides)),
                                                    "Leave adaptive triggers and lightbar untouched")));
    // The cards sit in a wrapping row in the order triggers, lightbar, status.
    return gui::div()
        .flex_col()
        .gap(rem(1))
        .child(std::move(header))
        .child(gui::div()
                   .flex_row()
                   .flex_wrap()
                   .gap(rem(1))
                   .child(triggers_card(profile, pad, cx))
                   .child(lightbar_card(*this, profile, pad, cx))
                   .child(status_card(*this, profile, pad, cx)));
}

// Like the other toggles, this goes through edit_and_save with a lambda that flips one profile
// field.
void on_toggle_touchpad_mouse(TindraleView& view, Cx& cx) {
    edit_and_save(view, cx, [](config::ControllerProfile& p) { p.touchpad_mouse = !p.touchpad_mouse; });
}

// Turning gyro aim on always picks HoldL2, not the mode used before it was turned off. Any mode
// other than Off turns it off.
void on_toggle_gyro_aim(TindraleView& view, Cx& cx) {
    edit_and_save(view, cx, [](config::ControllerProfile& p) {
        p.gyro_mode = p.gyro_mode == config::GyroActivation::Off ? config::GyroActivation::HoldL2 : config::GyroActivation::Off;
    });
}

// Only the two override flags are cleared. The stored presets, mode and colour stay, so turning an
// override back on restores them.
void on_reset_overrides(TindraleView& view, Cx& cx) {
    edit_and_save(view, cx, [](config::ControllerProfile& p) {
        p.override_triggers = false;
        p.override_lightbar = false;
    });
}

// Picking a swatch turns the override on, and switches Rainbow or BatteryIndicator to Static;
// other modes keep running with the new colour. The profile is edited directly so that
// sync_lightbar_hsv runs after the RGB is set and before save_config, keeping the hue strip in
// step with the chosen colour.
void on_set_lightbar_color(TindraleView& view, std::array<std::uint8_t, 3> rgb, Cx& cx) {
    auto& p = view.config.active_profile_mut();
    p.override_lightbar = true;
    if (shows_changing_colour(p.lightbar_mode)) p.lightbar_mode = LightbarMode::Static;
    p.lightbar_rgb = rgb;
    view.sync_lightbar_hsv();
    view.save_config(cx);
}

// Choosing a mode also turns the override on, which the mode chips need in order to show as
// selected.
void on_set_lightbar_mode(TindraleView& view, LightbarMode mode, Cx& cx) {
    edit_and_save(view, cx, [&](config::ControllerProfile& p) {
        p.override_lightbar = true;
        p.lightbar_mode = mode;
    });
}

// Flipping the override leaves the mode and colour unchanged.
void on_toggle_lightbar_override(TindraleView& view, Cx& cx) {
    edit_and_save(view, cx, [](config::ControllerProfile& p) { p.override_lightbar = !p.override_lightbar; });
}

}  // namespace tindrale::ui
