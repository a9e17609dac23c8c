// The Lighting & player LEDs page: the lightbar colour box, presets and effects, the LED card,
// and their click actions.

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "ui/pages/device_actions.h"
#include "ui/pages/device_parts.h"
#include "ui/pages/first_group_actions.h"
#include "ui/pages/page_helpers.h"
#include "ui/shell/actions.h"
#include "ui/shell/drags.h"
#include "ui/widgets/colour.h"
#include "ui/widgets/controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/palette.h"
#include "ui/widgets/rows.h"
#include "ui/widgets/slider.h"

namespace tindrale::ui {

namespace {

using namespace widgets::colour;
using config::LightbarMode;
using gui::div;
using gui::pct;
using gui::px;
using gui::rem;
using gui::text;
using pages::edit_and_save;
using pages::page_title_row;
using pages::small_text;
using pages::with_value;
using widgets::SliderKind;

// Left edge of the saturation gradient and the ring around both the square's marker and each RGB
// thumb.
constexpr std::uint32_t kWhite = 0xFFFFFF;

// Narrow page areas: the fixed sizes below stay, and what no longer fits beside its neighbour
// wraps under it. Each flex basis is the width its part needs on one line, so the line breaks
// exactly where the part would otherwise be squeezed.
constexpr float kSwatchMin = 124;
constexpr float kSwatchGap = rem(0.5).value;
// Two swatches side by side; a row of four breaks into two such pairs, a pair into single tiles.
constexpr float kSwatchPair = 2 * kSwatchMin + kSwatchGap;
// The colour card stays beside the LED card while it holds a row of four swatches (with the
// card's padding and border), so no inner part wraps while the cards stand side by side.
constexpr float kColourCardBasis = 2 * kSwatchPair + kSwatchGap + 2 * (rem(1.25).value + 1);
// The picker's side column stays beside the square while its header fits on one line and the
// R, G and B tracks keep 186 px.
constexpr float kPickerColumnBasis = 264;

// Label at the left, wrapping chips at the right.
gui::Element chip_line(const char* label, gui::Element chips) {
    // justify_between pushes the chips container to the right edge; the chips themselves wrap
    // inside that container, which the callers build with flex_wrap.
    return div()
        .flex_row()
        .items_center()
        .justify_between()
        .gap(rem(0.75))
        .child(small_text(label, kSecondary))
        .child(std::move(chips));
}

// ---------------------------------------------------------------- Lighting: colour box

gui::Element colour_square(TindraleView& view, const Rgb& rgb, Cx& cx) {
    // Brings any finite hue into [0, 360); fmod keeps the sign, so -30 gives -30 and then 330. NaN
    // and infinity give 0.
    float h = std::isfinite(view.hue) ? std::fmod(view.hue, 360.0f) : 0.0f;
    if (h < 0) h += 360.0f;
    // hsv_to_rgb packs red in the low byte, so it is unpacked with rgb_from_low_red before
    // rgb_hex; passing the packed value straight to rgb_hex would swap red and blue.
    const std::uint32_t pure = rgb_hex(rgb_from_low_red(widgets::hsv_to_rgb(h, 1, 1)));
    // Both axes are clamped, so the marker never leaves the square, whatever the view's saturation
    // and value hold.
    const float s = unit_position(view.saturation);
    const float v = unit_position(view.value);
    // Layers from bottom to top: white-to-hue gradient, transparent-to-black overlay, an empty
    // canvas whose only job is to record the square's bounds into view.picker_bounds for the drag
    // code, then the marker. Saturation 0.25 and value 0.8 place the marker at left 25% and top
    // 20%, since value 1 is the top edge; the -7 px margins centre the 14 px marker on that point.
    return div()
        .id("lp-sv-square")
        .relative()
        .w(px(192))
        .h(px(148))
        .shrink_0()
        .cursor_pointer()
        .on_mouse_down(gui::MouseButton::Left,
                       cx.listener([](TindraleView& vw, const gui::MouseEvent& e, gui::EventContext&, Cx& vcx) {
                           // The press goes to on_begin_color_square_drag with the pointer
                           // position.
                           on_begin_color_square_drag(vw, e.position, vcx);
                       }))
        .child(div()
                   .absolute()
                   .inset(px(0))
                   .rounded(8)
                   .border(1, kStrongBorder)
                   .overflow_hidden()
                   .child(div().absolute().inset(px(0)).bg_gradient(90, kWhite, pure))
                   .child(div().absolute().inset(px(0)).bg_gradient(180, gui::rgba(0, 0), gui::rgba(0, 1))))
        .child(div().absolute().inset(px(0)).child(
            gui::canvas(widgets::record_picker_bounds(view.picker_bounds), [](const gui::Rect&, gui::Painter&) {})
                .paint_key(0)
                .size_full()))
        .child(div()
                   .id("lp-sv-marker")
                   .absolute()
                   .left(pct(s * 100.0f))
                   .top(pct((1.0f - v) * 100.0f))
                   .ml(px(-7))
                   .mt(px(-7))
                   .size(px(14))
                   .rounded(9999)
                   .border(2, kWhite)
                   .bg(rgb_hex(rgb))
                   .shadow({widgets::alpha255(0x000000, 72), {0, 4}, 12, 0}));
}

// Draws one channel's track as a gradient from that channel at 0 to 255 with the other two held at
// their current values, so the track previews every colour this slider can reach. The canvas
// records the track bounds per SliderKind into view.slider_bounds, which on_slider_mouse_down
// uses; the number box shows the raw channel value.
gui::Element render_rgb_slider(TindraleView& view, const Rgb& rgb, const char* label, std::size_t channel, SliderKind kind,
                               Cx& cx) {
    Rgb start = rgb;
    Rgb end = rgb;
    // Example: rgb {200, 40, 10} on the G channel gives a track from {200, 0, 10} to {200, 255,
    // 10}.
    start[channel] = 0;
    end[channel] = 255;
    // The slider's own scale turns the channel value into the thumb's left percentage.
    const float f = widgets::slider_scale(kind).to_fraction(rgb[channel]) * 100.0f;
    // The thumb layer is inset 7 px at each side, so a 14 px thumb centred at 0% or 100% stays
    // inside the track.
    return div()
        .flex_row()
        .items_center()
        .gap(rem(0.75))
        .child(text(label).w(px(14)).shrink_0().font_family(widgets::kMonoFamily).text_size(rem(0.75)).text_color(kMuted))
        .child(div()
                   .id(fmt::format("lp-rgb-track-{}", label))
                   .relative()
                   .flex_1()
                   .min_w(px(0))
                   .h(px(20))
                   .flex_row()
                   .items_center()
                   .cursor_pointer()
                   .on_mouse_down(gui::MouseButton::Left, widgets::on_slider_mouse_down<TindraleView>(kind, cx))
                   .child(div().absolute().inset(px(0)).child(
                       gui::canvas(widgets::record_slider_bounds(kind, view.slider_bounds),
                                   [](const gui::Rect&, gui::Painter&) {})
                           .paint_key(0)
                           .size_full()))
                   .child(div().w_full().h(px(8)).rounded(9999).border(1, kStrongBorder).bg_gradient(90, rgb_hex(start),
                                                                                                     rgb_hex(end)))
                   .child(div().absolute().top(px(0)).bottom(px(0)).left(px(7)).right(px(7)).flex_row().items_center().child(
                       div()
                           .absolute()
                           .left(pct(f))
                           .ml(px(-7))
                           .size(px(14))
                           .rounded(9999)
                           .border(2, kWhite)
                           .bg(rgb_hex(rgb)))))
        .child(div()
                   .w(px(40))
                   .h(px(24))
                   .shrink_0()
                   .rounded(6)
                   .bg(kCard)
                   .border(1, kBorder)
                   .flex_row()
                   .items_center()
                   .justify_center()
                   .font_family(widgets::kMonoFamily)
                   .text_size(rem(0.75))
                   .text_color(kPrimary)
                   .child(text(fmt::format("{}", rgb[channel]))));
}

// The status and preview swatch come from picker_status with the selected controller, while the
// square and the RGB sliders always use the profile's colour s.rgb, so the preview can show the
// controller's lit colour while the marker shows the profile's.
gui::Element colour_box(TindraleView& view, const LightbarSettings& s, Cx& cx) {
    const PickerStatus status = picker_status(s, view.selected_snapshot());
    gui::Element status_text = text(status.text.text).id("lp-colour-status").text_size(px(13)).text_color(status.text.colour);
    // Only the hex caption asks for monospace, so a changing caption does not shift its width.
    if (status.text.mono) status_text.font_family(widgets::kMonoFamily);
    gui::Element header =
        div()
            .flex_row()
            .items_center()
            .justify_between()
            .gap(rem(0.75))
            .child(div()
                       .flex_row()
                       .items_center()
                       .gap(rem(0.75))
                       .child(div().id("lp-preview").size(px(28)).shrink_0().rounded(6).border(1, kStrongBorder).bg(status.swatch))
                       .child(div()
                                  .flex_col()
                                  .child(text("Custom color").text_size(px(13)).font_weight(500).text_color(kPrimary))
                                  .child(std::move(status_text))))
            .child(text(hue_readout(view.hue))
                       .id("lp-hue-readout")
                       .font_family(widgets::kMonoFamily)
                       .text_size(rem(0.75))
                       .text_color(kMuted));
    // Wraps: the side column grows from a kPickerColumnBasis basis, so when the box is narrower
    // than the square plus that basis, the column moves under the square instead of squeezing its
    // header and tracks.
    return div()
        .flex_row()
        .flex_wrap()
        .p(rem(1))
        .rounded(8)
        .bg(kInset)
        .border(1, kBorder)
        .gap(rem(1.25))
        .child(colour_square(view, s.rgb, cx))
        .child(div()
                   .id("lp-picker-side")
                   .flex_col()
                   .grow(1)
                   .shrink(1)
                   .basis(px(kPickerColumnBasis))
                   .min_w(px(0))
                   .justify_between()
                   .gap(rem(0.75))
                   .child(std::move(header))
                   .child(div().id("lp-hue-strip").w_full().child(
                       widgets::hue_strip(view.hue, view.slider_bounds)
                           .on_mouse_down(gui::MouseButton::Left,
                                          widgets::on_slider_mouse_down<TindraleView>(SliderKind::Hue, cx))))
                   .child(div()
                              .flex_col()
                              .gap(rem(0.25))
                              .child(render_rgb_slider(view, s.rgb, "R", 0, SliderKind::Red, cx))
                              .child(render_rgb_slider(view, s.rgb, "G", 1, SliderKind::Green, cx))
                              .child(render_rgb_slider(view, s.rgb, "B", 2, SliderKind::Blue, cx))));
}

// ---------------------------------------------------------------- Lighting: presets and effects

gui::Element render_color_preset(const LightbarSettings& s, std::string_view name, const Rgb& swatch, Cx& cx) {
    // Selection is decided by swatch_selected against the profile's settings.
    const bool selected = swatch_selected(s, swatch);
    // flex_1 shares the row between tiles, while the kSwatchMin minimum width forces wrapping
    // before a tile gets narrower.
    return div()
        .id(fmt::format("lp-rgb-{}", name))
        .flex_row()
        .flex_1()
        .min_w(px(kSwatchMin))
        .items_center()
        .justify_between()
        .gap(rem(0.5))
        .py(rem(0.5))
        .px(rem(0.75))
        .rounded(8)
        .border(1, selected ? kStrongBorder : kBorder)
        .bg(selected ? kControl : kInset)
        .selected(selected)
        .cursor_pointer()
        .hover([](gui::Style& st) { st.border_color = gui::Rgba::hex(kStrongBorder); })
        .on_click(with_value(cx, swatch, on_set_lightbar_color))
        .child(div()
                   .flex_row()
                   .items_center()
                   .gap(rem(0.5))
                   .child(div().size(px(20)).shrink_0().rounded(5).border(1, kStrongBorder).bg(dot_fill(swatch)))
                   .child(div()
                              .flex_col()
                              .child(text(std::string(name)).text_size(px(13)).font_weight(500).text_color(kPrimary))
                              .child(text(rgb_caption(swatch))
                                         .text_size(rem(0.75))
                                         .font_family(widgets::kMonoFamily)
                                         .text_color(kMuted))))
        .child(selected ? widgets::check_icon(14, kBlue, 1.6f) : div());
}

// Takes the first eight entries of kLightbarSwatches, as two rows of four built from pairs; row 1
// holds pairs (4, 5) and (6, 7). Each pair has a kSwatchPair basis, so a narrow row first breaks
// between pairs and only then inside a pair.
gui::Element quick_presets(const LightbarSettings& s, Cx& cx) {
    gui::Element block = div().flex_col().gap(rem(0.5)).child(text("Quick presets").text_size(rem(0.75)).text_color(kMuted));
    for (std::size_t row = 0; row < 2; ++row) {
        gui::Element line = div().flex_row().flex_wrap().gap(px(kSwatchGap));
        for (std::size_t pair = row * 4; pair < row * 4 + 4; pair += 2) {
            gui::Element two = div().flex_row().flex_wrap().grow(1).shrink(1).basis(px(kSwatchPair)).min_w(px(0)).gap(
                px(kSwatchGap));
            for (std::size_t i = pair; i < pair + 2; ++i) {
                two.child(render_color_preset(s, kLightbarSwatches[i].name, kLightbarSwatches[i].rgb, cx));
            }
            line.child(std::move(two));
        }
        block.child(std::move(line));
    }
    return block;
}

// A mode chip looks selected only while the override is on and its mode matches, so with the
// override off no mode chip is highlighted.
gui::Element effect_section(TindraleView& view, const config::ControllerProfile& p, Cx& cx) {
    gui::Element modes = div().flex_row().flex_wrap().gap(rem(0.5));
    for (const auto& m : kLightbarModeChips) {
        modes.child(widgets::chip(fmt::format("lp-mode-{}", m.label), std::string(m.label),
                                  p.override_lightbar && p.lightbar_mode == m.mode)
                        .on_click(with_value(cx, m.mode, on_set_lightbar_mode)));
    }
    return section(0.75)
        .gap(rem(0.75))
        .child(chip_line("Effect mode", std::move(modes)))
        .child(widgets::setting_slider(view, "Lightbar brightness", percent_text(p.lightbar_brightness),
                                       p.lightbar_brightness, kBlue, SliderKind::LightbarBrightness, cx));
}

// Each chip is compared with the stored speed through speed_selected's tolerance, and a click
// stores the chip's exact speed.
gui::Element speed_row(const config::ControllerProfile& p, Cx& cx) {
    gui::Element chips = div().flex_row().flex_wrap().gap(rem(0.5));
    for (const auto& c : kSpeedChips) {
        chips.child(widgets::chip(fmt::format("lp-spd-{}", c.label), std::string(c.label),
                                  speed_selected(p.lightbar_speed, c.speed))
                        .on_click(with_value(cx, c.speed, on_set_lightbar_speed)));
    }
    return chip_line("Animation speed", std::move(chips));
}

// ---------------------------------------------------------------- Lighting: LED card

gui::Element pattern_chip(const PatternChip& chip, bool selected, Cx& cx) {
    // Bar n is lit when bit n of the mask is set, bit 0 first: mask 0b00101 lights the first and
    // third bars. Lit bars turn blue on the selected chip.
    gui::Element leds = div().flex_row().items_center().gap(rem(0.5));
    for (int bit = 0; bit < 5; ++bit) {
        const bool lit = (chip.mask >> bit) & 1;
        leds.child(div().w(px(12)).h(px(4)).rounded(9999).bg(lit ? (selected ? kBlue : kPrimary) : kStrongBorder));
    }
    return div()
        .id(fmt::format("lp-led-{}", chip.label))
        .flex_row()
        .items_center()
        .justify_between()
        .h(px(40))
        .px(rem(0.75))
        .rounded(8)
        .border(1, selected ? kStrongBorder : kBorder)
        .bg(selected ? kControl : kInset)
        .selected(selected)
        .cursor_pointer()
        .on_click(with_value(cx, chip.mask, on_set_player_leds))
        .child(text(pattern_caption(chip.label))
                   .text_size(rem(0.875))
                   .font_weight(selected ? 500 : 400)
                   .text_color(selected ? kPrimary : kSecondary))
        .child(std::move(leds));
}

// The pattern selection needs the override, like the mode chips; brightness, mute LED, threshold
// and idle chips compare their values whether the override is on or off.
gui::Element led_card(const config::ControllerProfile& p, Cx& cx) {
    gui::Element patterns = div().flex_col().gap(rem(0.5));
    for (const auto& c : kPatternChips) patterns.child(pattern_chip(c, p.override_lightbar && p.player_leds == c.mask, cx));

    gui::Element brightness = chip_row();
    for (const auto& c : kLedBrightnessChips) {
        brightness.child(equal_chip(fmt::format("lp-bright-{}", c.label), c.label, p.player_led_brightness == c.value)
                             .on_click(with_value(cx, c.value, on_set_player_led_brightness)));
    }
    gui::Element mute = chip_row();
    for (const auto& c : kMuteLedChips) {
        mute.child(equal_chip(fmt::format("lp-mute-{}", c.label), c.label, p.mic_mute_led == c.value)
                       .on_click(with_value(cx, c.value, on_set_mic_mute_led)));
    }
    gui::Element thresholds = chip_row();
    for (const std::uint8_t t : kThresholdChips) {
        thresholds.child(equal_chip(fmt::format("lp-bth-{}", t), fmt::format("{}%", t), p.low_battery_threshold == t)
                             .on_click(with_value(cx, t, on_set_low_battery_threshold)));
    }
    gui::Element idle = chip_row();
    for (const auto& c : kIdleDimChips) {
        idle.child(equal_chip(fmt::format("lp-idle-{}", c.label), c.label, p.idle_dim_secs == c.value)
                       .on_click(with_value(cx, c.value, on_set_idle_dim_timeout)));
    }
    // A fixed 360 px that never shrinks, so when the row is too narrow the LED card wraps under
    // the colour card.
    return widgets::section_card("Player, mute & power LEDs")
        .id("lp-led-card")
        .w(px(360))
        .shrink_0()
        .child(text("Select the 5-LED bar pattern beneath the touchpad").text_size(px(13)).text_color(kMuted))
        .child(std::move(patterns))
        .child(section(1)
                   .gap(rem(0.75))
                   .child(labelled_group("LED brightness", std::move(brightness)))
                   .child(labelled_group("Mic mute LED", std::move(mute))))
        .child(section(1)
                   .gap(rem(0.75))
                   .child(widgets::setting_row("Low-battery flash", "Pulse red lightbar when battery drops below threshold",
                                               widgets::toggle_switch("lp-lowbatt-sw", p.low_battery_alert)
                                                   .on_click(click(cx, on_toggle_low_battery_alert))))
                   .child(labelled_group("Alert threshold", std::move(thresholds)))
                   .child(labelled_group("Idle dim timeout", std::move(idle))));
}

}  // namespace

// shown_profile supplies the built-in settings when there is no profile, so the page always has
// values to show.
gui::Element TindraleView::render_lighting_page(Cx& cx) {
    const config::ControllerProfile& p = shown_profile(*this);
    // Aggregate order is override, mode, colour and must follow LightbarSettings' field order.
    const LightbarSettings s{p.override_lightbar, p.lightbar_mode, p.lightbar_rgb};
    const bool override_on = p.override_lightbar;
    gui::Element card =
        widgets::card_with_header(
            "Lightbar color",
            widgets::override_title_row(override_on, widgets::toggle_switch("lp-lb-override", override_on)
                                                          .on_click(click(cx, on_toggle_lightbar_override))))
            .id("lp-colour-card")
            .grow(1)
            .shrink(1)
            .basis(px(kColourCardBasis))
            .min_w(px(0))
            .child(colour_box(*this, s, cx))
            .child(quick_presets(s, cx))
            .child(effect_section(*this, p, cx));
    // Appended after the effect section, so the speed row sits at the card's end only for the
    // modes that use it.
    if (shows_speed_row(p.lightbar_mode)) card.child(speed_row(p, cx));
    // Both cards share a wrapping row; the colour card's kColourCardBasis decides when the LED
    // card drops below it.
    return div()
        .id("lp-page")
        .flex_col()
        .gap(rem(1))
        .child(page_title_row(*this, "Lighting & player LEDs", cx))
        .child(div().flex_row().flex_wrap().gap(rem(1)).child(std::move(card)).child(led_card(p, cx)));
}

// Choosing a speed also turns the override on, so the choice takes effect.
void on_set_lightbar_speed(TindraleView& view, float speed, Cx& cx) {
    edit_and_save(view, cx, [&](config::ControllerProfile& p) {
        p.override_lightbar = true;
        p.lightbar_speed = speed;
    });
}

// Turning the override on here makes the clicked pattern show as selected, since led_card selects
// patterns only with the override on.
void on_set_player_leds(TindraleView& view, std::uint8_t mask, Cx& cx) {
    edit_and_save(view, cx, [&](config::ControllerProfile& p) {
        p.override_lightbar = true;
        p.player_leds = mask;
    });
}

// Also turns the override on.
void on_set_player_led_brightness(TindraleView& view, config::PlayerLedBrightness level, Cx& cx) {
    edit_and_save(view, cx, [&](config::ControllerProfile& p) {
        p.override_lightbar = true;
        p.player_led_brightness = level;
    });
}

// Leaves the override as it is.
void on_set_mic_mute_led(TindraleView& view, config::MicMuteLedMode mode, Cx& cx) {
    edit_and_save(view, cx, [&](config::ControllerProfile& p) { p.mic_mute_led = mode; });
}

// Flips the stored switch; the threshold chips keep their value.
void on_toggle_low_battery_alert(TindraleView& view, Cx& cx) {
    edit_and_save(view, cx, [](config::ControllerProfile& p) { p.low_battery_alert = !p.low_battery_alert; });
}

// Picking a threshold also switches the alert on.
void on_set_low_battery_threshold(TindraleView& view, std::uint8_t percent, Cx& cx) {
    edit_and_save(view, cx, [&](config::ControllerProfile& p) {
        p.low_battery_alert = true;
        p.low_battery_threshold = percent;
    });
}

// 0 is the "Off" chip; the other chips store whole minutes as seconds.
void on_set_idle_dim_timeout(TindraleView& view, std::uint16_t seconds, Cx& cx) {
    edit_and_save(view, cx, [&](config::ControllerProfile& p) { p.idle_dim_secs = seconds; });
}

// Clears any active slider drag first, so a slider and the square are never dragged at once, then
// press_colour_square handles the pressed point.
void on_begin_color_square_drag(TindraleView& view, gui::Point pointer, Cx& cx) {
    view.dragging_slider = widgets::kNoSlider;
    press_colour_square(view, pointer, cx);
}

}  // namespace tindrale::ui
