// The stick card of the Sticks page: the live stick ring, the response chart, the three deadzone
// sliders and the shape, inversion and curve chips, with their actions.

#include <utility>

#include <fmt/format.h>

#include "common/saturate.h"
#include "ui/pages/first_group_actions.h"
#include "ui/pages/page_helpers.h"
#include "ui/pages/stick_parts.h"
#include "ui/shell/actions.h"
#include "ui/widgets/controls.h"
#include "ui/widgets/palette.h"
#include "ui/widgets/rows.h"
#include "ui/widgets/slider.h"

namespace tindrale::ui {

namespace {

using gui::px;
using gui::rem;
using namespace widgets::colour;
using pages::edit_and_save;
using pages::kSilver;

// Returns a reference into the profile so callers edit the chosen stick in place; left true picks
// left_stick.
config::StickTuning& stick(config::ControllerProfile& p, bool left) { return left ? p.left_stick : p.right_stick; }

// "{}%" of a setting times 100, negative values shown as 0.
std::string setting_percent(float value) {
    // The value is scaled in float before the saturating round to an unsigned int; e.g. 0.25
    // becomes 25.0 and prints "25%".
    return fmt::format("{}%", common::saturate_round<std::uint32_t>(value * 100.0f));
}

// Wraps a per-stick action as a mouse listener. left and the function pointer are captured by
// value, so nothing from this render is referenced later. The event and event context are ignored,
// and the action gets the listener's own Cx (vcx), not the render's cx.
gui::MouseListener on_stick(Cx& cx, bool left, void (*action)(TindraleView&, bool, Cx&)) {
    return cx.listener([left, action](TindraleView& view, const gui::MouseEvent&, gui::EventContext&, Cx& vcx) {
        action(view, left, vcx);
    });
}

// Like on_stick, but it also captures one chosen value, so each chip's listener carries its own
// shape or curve.
template <class T>
gui::MouseListener on_stick_value(Cx& cx, bool left, T value, void (*action)(TindraleView&, bool, T, Cx&)) {
    return cx.listener([left, value, action](TindraleView& view, const gui::MouseEvent&, gui::EventContext&, Cx& vcx) {
        action(view, left, value, vcx);
    });
}

gui::Element label(const char* text) {
    return gui::text(text).text_size(px(widgets::kLabelPx)).text_color(kSecondary);
}

// The label sits on the left, and justify_between pushes the chips to the far end of the row.
gui::Element labelled_chips(const char* text, gui::Element chips) {
    return gui::div()
        .flex_row()
        .items_center()
        .justify_between()
        .gap(rem(0.5f))
        .child(label(text))
        .child(std::move(chips));
}

}  // namespace

// Rebuilt from the args on each render. A preview row (ring with readout, chart with curve name)
// sits above the sliders and chip groups, under a header with a Reset button. Every click goes
// through one of the on_* handlers below.
gui::Element TindraleView::render_stick_card(const StickCardArgs& a, Cx& cx) {
    const config::StickTuning& t = a.tuning;
    const bool left = a.is_left;
    // The prefix goes into every chip and button id, so the left and right cards' ids differ as
    // long as their prefixes do.
    const std::string& prefix = a.prefix;

    gui::Element readout =
        gui::text(stick_readout(a.raw_xy, a.out_xy, a.live)).text_size(rem(0.75f)).text_color(kSecondary);
    if (a.live) readout.font_family(widgets::kMonoFamily);
    // Chart parameters are computed once from the tuning and the raw position, then captured by
    // value into the paint lambda, so painting never reads t, which is a reference into a.
    const StickPreviewParams chart = stick_preview_params(t, a.raw_xy);
    // The curve name under the chart indexes kResponseCurveNames with the curve value modulo 4;
    // e.g. a value of 5 shows the name at index 1.
    gui::Element preview =
        gui::div()
            .flex_row()
            .items_center()
            .justify_around()
            .gap(rem(1))
            .py(rem(0.25f))
            .child(gui::div()
                       .flex_col()
                       .w(px(144))
                       .shrink_0()
                       .items_center()
                       .gap(rem(0.5f))
                       .child(stick_ring(t, a.raw_xy, a.out_xy))
                       .child(gui::div().whitespace_nowrap().child(std::move(readout))))
            .child(gui::div()
                       .flex_col()
                       .shrink_0()
                       .items_center()
                       .gap(rem(0.5f))
                       .child(gui::div()
                                  .w(px(128))
                                  .h(px(128))
                                  .rounded(8)
                                  .bg(kInset)
                                  .border(1, kStrongBorder)
                                  .overflow_hidden()
                                  .child(gui::canvas([](const gui::Rect&) {},
                                                     [chart](const gui::Rect& bounds, gui::Painter& painter) {
                                                         // The canvas's first callback does nothing; all
                                                         // drawing happens in this second one, from the
                                                         // captured chart.
                                                         paint_stick_preview(chart, bounds, painter);
                                                     })
                                             .size_full()))
                       .child(gui::div()
                                  .flex_row()
                                  .w(px(128))
                                  .items_center()
                                  .justify_between()
                                  .child(gui::text("In → Out").text_size(rem(0.75f)).text_color(kMuted))
                                  .child(gui::text(kResponseCurveNames[static_cast<std::size_t>(t.curve) % 4])
                                             .text_size(rem(0.75f))
                                             .font_weight(500)
                                             .text_color(kSecondary))));

    // Picks the left or right SliderKind, so one card body serves both sticks.
    auto kind = [left](SliderKind l, SliderKind r) { return left ? l : r; };
    gui::Element shapes = gui::div().flex_row().flex_wrap().items_center().gap(rem(0.5f));
    // Chip i casts i to DeadzoneShape, so name order must match enum order. A chip is marked
    // selected when that shape equals t.shape, and its id is prefix, "-sh-" and the name.
    for (std::size_t i = 0; i < kDeadzoneShapeNames.size(); ++i) {
        const auto shape = static_cast<config::DeadzoneShape>(i);
        shapes.child(widgets::chip(fmt::format("{}-sh-{}", prefix, kDeadzoneShapeNames[i]), kDeadzoneShapeNames[i],
                                   t.shape == shape)
                         .on_click(on_stick_value(cx, left, shape, on_set_stick_shape)));
    }
    gui::Element curves = gui::div().flex_row().flex_wrap().items_center().gap(rem(0.5f));
    // Same scheme for curves, with "-cv-" in the id and on_set_stick_curve as the action.
    for (std::size_t i = 0; i < kResponseCurveNames.size(); ++i) {
        const auto curve = static_cast<config::ResponseCurve>(i);
        curves.child(widgets::chip(fmt::format("{}-cv-{}", prefix, kResponseCurveNames[i]), kResponseCurveNames[i],
                                   t.curve == curve)
                         .on_click(on_stick_value(cx, left, curve, on_set_stick_curve)));
    }
    // Each slider gets the formatted percent, the raw value, a colour and the stick's SliderKind;
    // e.g. a deadzone of 0.1 shows "10%".
    gui::Element controls =
        gui::div()
            .flex_col()
            .gap(rem(0.75f))
            .pt(rem(0.75f))
            .border_t(1)
            .border_color(kBorder)
            .child(widgets::setting_slider(*this, "Radial deadzone", setting_percent(t.deadzone), t.deadzone, kBlue,
                                           kind(SliderKind::LeftDeadzone, SliderKind::RightDeadzone), cx))
            .child(widgets::setting_slider(*this, "Outer deadzone", setting_percent(t.outer_deadzone), t.outer_deadzone,
                                           kGreen, kind(SliderKind::LeftOuterDeadzone, SliderKind::RightOuterDeadzone), cx))
            .child(widgets::setting_slider(*this, "Anti-deadzone", setting_percent(t.anti_deadzone), t.anti_deadzone,
                                           kSilver, kind(SliderKind::LeftAntiDeadzone, SliderKind::RightAntiDeadzone), cx))
            .child(labelled_chips("Deadzone shape", std::move(shapes)))
            .child(labelled_chips(
                "Axis inversion",
                gui::div()
                    .flex_row()
                    .items_center()
                    .gap(rem(0.5f))
                    .child(widgets::chip(prefix + "-invx", "Invert X", t.invert_x)
                               .on_click(on_stick(cx, left, on_toggle_stick_invert_x)))
                    .child(widgets::chip(prefix + "-invy", "Invert Y", t.invert_y)
                               .on_click(on_stick(cx, left, on_toggle_stick_invert_y)))))
            .child(gui::div().flex_col().gap(rem(0.5f)).child(label("Response curve")).child(std::move(curves)));

    // Reset replaces the whole StickTuning of this stick with a default-built one through
    // on_reset_stick_tuning.
    gui::Element card = widgets::card_with_header(
        a.title, widgets::button(prefix + "-reset", "Reset").on_click(on_stick(cx, left, on_reset_stick_tuning)));
    // card is a named local, so it is moved out after the chained calls add flex_1 and the two
    // sections.
    return std::move(card.flex_1().child(std::move(preview)).child(std::move(controls)));
}

// Writes only the shape field of the chosen stick; every other tuning value and the other stick
// stay as they are.
void on_set_stick_shape(TindraleView& view, bool left, config::DeadzoneShape shape, Cx& cx) {
    edit_and_save(view, cx, [&](config::ControllerProfile& p) { stick(p, left).shape = shape; });
}

void on_set_stick_curve(TindraleView& view, bool left, config::ResponseCurve curve, Cx& cx) {
    edit_and_save(view, cx, [&](config::ControllerProfile& p) { stick(p, left).curve = curve; });
}

// The toggle flips the value stored in the profile when the edit runs, not the state shown at
// render time.
void on_toggle_stick_invert_x(TindraleView& view, bool left, Cx& cx) {
    edit_and_save(view, cx, [&](config::ControllerProfile& p) { stick(p, left).invert_x = !stick(p, left).invert_x; });
}

void on_toggle_stick_invert_y(TindraleView& view, bool left, Cx& cx) {
    edit_and_save(view, cx, [&](config::ControllerProfile& p) { stick(p, left).invert_y = !stick(p, left).invert_y; });
}

// Restores every field of this stick only; the other stick's tuning is untouched.
void on_reset_stick_tuning(TindraleView& view, bool left, Cx& cx) {
    edit_and_save(view, cx, [&](config::ControllerProfile& p) { stick(p, left) = config::StickTuning{}; });
}

}  // namespace tindrale::ui
