// The Triggers & haptics page, its custom trigger editor, and the trigger and rumble actions.

#include <utility>

#include <fmt/format.h>

#include "ui/pages/first_group_actions.h"
#include "ui/pages/page_helpers.h"
#include "ui/pages/trigger_parts.h"
#include "ui/shell/actions.h"
#include "ui/widgets/controls.h"
#include "ui/widgets/palette.h"
#include "ui/widgets/rows.h"
#include "ui/widgets/slider.h"
#include "ui/widgets/stage_toggle.h"
#include "ui/widgets/tooltip.h"

namespace tindrale::ui {

namespace {

using gui::px;
using gui::rem;
using namespace widgets::colour;
using pages::edit_and_save;
using pages::kSilver;
using pages::small_text;
using pages::with_value;
using config::TriggerPreset;

// The ten preset chips of one trigger, each with its description as tooltip.
gui::Element preset_chips(const char* prefix, TriggerPreset selected, bool override_on,
                          void (*action)(TindraleView&, TriggerPreset, Cx&), Cx& cx) {
    // Chip order follows the preset values, which is also the label table's order.
    gui::Element row = gui::div().flex_row().flex_wrap().gap(rem(0.5f));
    for (std::size_t i = 0; i < kTriggerPresetLabels.size(); ++i) {
        const auto preset = static_cast<TriggerPreset>(i);
        // Chip ids are the prefix plus the label, such as "tp-l2-Bow". A chip shows selected only
        // while the override is on, so in Native mode none is highlighted even though the preset
        // stays stored.
        row.child(widgets::with_tooltip(
            widgets::chip(fmt::format("{}{}", prefix, kTriggerPresetLabels[i]), std::string(kTriggerPresetLabels[i]),
                          override_on && selected == preset)
                .on_click(with_value(cx, preset, action)),
            std::string(kTriggerPresetDescriptions[i])));
    }
    return row;
}

gui::Element trigger_column(const char* title, gui::Element chips, std::string description) {
    return gui::div()
        .flex_col()
        .gap(rem(0.5f))
        .child(gui::text(title).text_size(rem(0.875f)).text_color(kSecondary))
        .child(std::move(chips))
        .child(small_text(std::move(description), kMuted));
}

// A chip is selected only when the stored cap equals its step exactly. A cap such as 200
// highlights none.
gui::Element hair_cap_row(const char* label, const char* prefix, std::uint8_t current,
                          void (*action)(TindraleView&, std::uint8_t, Cx&), Cx& cx) {
    gui::Element chips = gui::div().flex_row().flex_wrap().gap(rem(0.5f));
    for (const HairCapStep& step : kHairCapSteps) {
        chips.child(widgets::chip(fmt::format("{}{}", prefix, step.label), std::string(step.label), current == step.value)
                        .on_click(with_value(cx, step.value, action)));
    }
    return gui::div()
        .flex_row()
        .items_center()
        .justify_between()
        .gap(rem(0.5f))
        .child(small_text(label, kSecondary))
        .child(std::move(chips));
}

gui::Element deadzone_slider(TindraleView& view, const char* label, std::uint8_t deadzone, SliderKind kind, Cx& cx) {
    // The slider gets the raw byte while the text shows its percentage, e.g. 26 shows "10%".
    return widgets::setting_slider(view, label, fmt::format("{}%", raw_percent(deadzone)), deadzone, kBlue, kind, cx);
}

gui::Element motor_test_button(const char* id, const char* label, void (*action)(TindraleView&, Cx&), Cx& cx) {
    return widgets::button(id, label).on_click(click(cx, action));
}

// Does nothing without an engine. Otherwise it publishes the test into the engine's rumble test
// cell.
void motor_test(TindraleView& view, MotorTest test) {
    if (!view.engine) return;
    request_motor_test(*view.engine->cells().rumble_test, test);
}

}  // namespace

gui::Element render_custom_trigger_editor(TindraleView& view, bool left, const config::CustomTriggerConfig& config,
                                          Cx& cx) {
    const char* side = left ? "L2" : "R2";
    gui::Element chips = gui::div().flex_row().flex_wrap().gap(rem(0.25f));
    // Each chip's index is cast to a CustomTriggerMode, so chip order follows the mode values.
    for (std::size_t i = 0; i < kCustomTriggerModeLabels.size(); ++i) {
        const auto mode = static_cast<config::CustomTriggerMode>(i);
        chips.child(widgets::chip(fmt::format("tp-cust-{}-{}", side, kCustomTriggerModeLabels[i]),
                                  std::string(kCustomTriggerModeLabels[i]), config.mode == mode)
                        .on_click(cx.listener([left, mode](TindraleView& v, const gui::MouseEvent&, gui::EventContext&,
                                                           Cx& vcx) { on_set_custom_trigger_mode(v, left, mode, vcx); })));
    }
    const CustomEditorValues values = custom_editor_values(config);
    // Picks the L2 or R2 slider kind for this side. The track's end labels come from that kind's
    // scale, and the text and fraction come from custom_editor_values.
    auto slider = [&](const char* label, const SliderValue& value, std::uint32_t fill, SliderKind l2, SliderKind r2) {
        const SliderKind kind = left ? l2 : r2;
        const widgets::SliderScale& scale = widgets::slider_scale(kind);
        return widgets::slider_row(view, label, value.text, value.fraction, scale.min_label, scale.max_label, fill, kind,
                                   cx);
    };
    return gui::div()
        .flex_col()
        .gap(rem(0.5f))
        .p(rem(0.75f))
        .rounded(8)
        .bg(kInset)
        .border(1, kBorder)
        .child(gui::text(fmt::format("{} custom parameters", side)).text_size(rem(0.75f)).font_weight(500).text_color(kBlue))
        .child(std::move(chips))
        .child(slider("Start zone", values.start, kBlue, SliderKind::L2CustomStart, SliderKind::R2CustomStart))
        .child(slider("End zone", values.end, kBlue, SliderKind::L2CustomEnd, SliderKind::R2CustomEnd))
        .child(slider("Strength", values.strength, kBlue, SliderKind::L2CustomStrength, SliderKind::R2CustomStrength))
        .child(slider("Frequency", values.frequency, kSilver, SliderKind::L2CustomFrequency, SliderKind::R2CustomFrequency));
}

// A missing snapshot shows zero pull and zero motor levels. While linked, R2 displays the shared
// L2 tuning and the right tuning's controls are hidden. With the override off, both bars name the
// mode "Native".
gui::Element TindraleView::render_triggers_page(Cx& cx) {
    const config::ControllerProfile& profile = shown_profile(*this);
    const engine::ControllerSnapshot* pad = selected_snapshot();
    const bool over = profile.override_triggers;
    const bool linked = profile.link_triggers;
    const config::TriggerTuning& l2 = profile.triggers;
    // When linked, R2 reads profile.triggers, so both bars share one deadzone and cap.
    const config::TriggerTuning& r2 = linked ? profile.triggers : profile.right_trigger_tuning;
    auto mode_name = [over](TriggerPreset preset) {
        return over ? std::string(trigger_preset_label(preset)) : std::string("Native");
    };

    gui::Element travel = widgets::section_card("Trigger travel & thresholds");
    travel.child(gui::div()
                     .flex_row()
                     .items_center()
                     .gap(rem(1.5f))
                     .child(trigger_travel_bar("L2 trigger", pad ? pad->l2 : 0, l2.deadzone, l2.hair_trigger,
                                               mode_name(profile.left_trigger_preset), over))
                     .child(gui::div().w(px(1)).h(px(56)).bg(kBorder))
                     .child(trigger_travel_bar("R2 trigger", pad ? pad->r2 : 0, r2.deadzone, r2.hair_trigger,
                                               mode_name(profile.right_trigger_preset), over)));

    gui::Element actuators = widgets::card_with_header(
        "Adaptive trigger actuators",
        widgets::override_title_row(over, widgets::toggle_switch("tp-trig-override", over)
                                              .on_click(click(cx, on_toggle_trigger_override))));
    actuators.flex_1();
    // The description is the selected preset's text while the override is on, otherwise a fixed
    // native note. The R2 column below is set apart with a top border.
    actuators.child(trigger_column(
        "Left trigger (L2)", preset_chips("tp-l2-", profile.left_trigger_preset, over, on_set_left_trigger_preset, cx),
        over ? std::string(trigger_preset_description(profile.left_trigger_preset)) : "Using native L2 resistance"));
    actuators.child(trigger_column("Right trigger (R2)",
                                   preset_chips("tp-r2-", profile.right_trigger_preset, over,
                                                on_set_right_trigger_preset, cx),
                                   over ? std::string(trigger_preset_description(profile.right_trigger_preset))
                                        : "Using native R2 resistance")
                        .pt(rem(0.75f))
                        .border_t(1)
                        .border_color(kBorder));
    // Custom editors appear only with the override on and the preset set to Custom. Both can show
    // at once.
    if (over && profile.left_trigger_preset == TriggerPreset::Custom) {
        actuators.child(render_custom_trigger_editor(*this, true, profile.left_custom_trigger, cx));
    }
    if (over && profile.right_trigger_preset == TriggerPreset::Custom) {
        actuators.child(render_custom_trigger_editor(*this, false, profile.right_custom_trigger, cx));
    }

    gui::Element motors = widgets::card_with_header(
        "Hair trigger & rumble motors",
        gui::div()
            .flex_row()
            .items_center()
            .gap(rem(0.5f))
            .child(small_text("Link L2 & R2", kSecondary))
            .child(widgets::toggle_switch("tp-link-trig", linked).on_click(click(cx, on_toggle_link_triggers))));
    motors.flex_1();
    // Linked, these L2 controls edit the shared tuning and are relabelled as such. The hair-cap
    // chips use the "tp-ht-" ids either way.
    motors.child(deadzone_slider(*this, linked ? "Trigger deadzone" : "L2 deadzone", profile.triggers.deadzone,
                                 SliderKind::L2Deadzone, cx));
    motors.child(hair_cap_row(linked ? "Hair trigger cap" : "L2 hair cap", "tp-ht-", profile.triggers.hair_trigger,
                              on_set_left_hair_trigger, cx));
    // The R2 controls exist only while unlinked. Their chips use a separate "tp-r2-ht-" prefix so
    // their ids differ from the L2 row.
    if (!linked) {
        motors.child(deadzone_slider(*this, "R2 deadzone", profile.right_trigger_tuning.deadzone,
                                     SliderKind::R2Deadzone, cx));
        motors.child(hair_cap_row("R2 hair cap", "tp-r2-ht-", profile.right_trigger_tuning.hair_trigger,
                                  on_set_right_hair_trigger, cx));
    }
    // For example, a strength of 0.8 shows as "80%".
    const std::uint32_t q = rumble_percent(profile.rumble_strength);
    // The rumble block holds the enable toggle, the intensity slider, three test buttons and two
    // meters. The meters read the snapshot's motor bytes, or 0 without a controller.
    motors.child(
        gui::div()
            .flex_col()
            .gap(rem(0.5f))
            .pt(rem(0.75f))
            .border_t(1)
            .border_color(kBorder)
            .child(widgets::setting_row(
                "Rumble feedback", "Enable standard in-game controller vibration",
                widgets::toggle_switch("tp-rumble-sw", profile.enable_rumble).on_click(click(cx, on_toggle_rumble))))
            .child(widgets::setting_slider(*this, "Rumble intensity", fmt::format("{}%", q), profile.rumble_strength,
                                           kAmber, SliderKind::RumbleStrength, cx))
            .child(gui::div()
                       .flex_row()
                       .items_center()
                       .justify_between()
                       .gap(rem(0.5f))
                       .child(small_text("Test motors", kSecondary))
                       .child(gui::div()
                                  .flex_row()
                                  .items_center()
                                  .gap(rem(0.5f))
                                  .child(motor_test_button("tp-test-left", "Left", on_test_left_motor, cx))
                                  .child(motor_test_button("tp-test-right", "Right", on_test_right_motor, cx))
                                  .child(motor_test_button("tp-test-both", "Both", on_test_both_motors, cx))))
            .child(widgets::level_meter("Large motor", 88, pad ? pad->left_motor : 0, kAmber))
            .child(widgets::level_meter("Small motor", 88, pad ? pad->right_motor : 0, kAmber)));

    // The title row comes first, then the travel card across the page, then the actuator and motor
    // cards side by side, each taking flex_1.
    return gui::div()
        .flex_col()
        .gap(rem(1))
        .child(pages::page_title_row(*this, "Triggers & haptics", cx))
        .child(std::move(travel))
        .child(gui::div().flex_row().gap(rem(1)).child(std::move(actuators)).child(std::move(motors)));
}

// Picking a preset also turns the override on, so one click takes effect even from Native.
void on_set_left_trigger_preset(TindraleView& view, TriggerPreset preset, Cx& cx) {
    edit_and_save(view, cx, [&](config::ControllerProfile& p) {
        p.override_triggers = true;
        p.left_trigger_preset = preset;
    });
}

void on_set_right_trigger_preset(TindraleView& view, TriggerPreset preset, Cx& cx) {
    edit_and_save(view, cx, [&](config::ControllerProfile& p) {
        p.override_triggers = true;
        p.right_trigger_preset = preset;
    });
}

// Only the flag flips. The stored presets and custom settings are kept for when it turns back on.
void on_toggle_trigger_override(TindraleView& view, Cx& cx) {
    edit_and_save(view, cx, [](config::ControllerProfile& p) { p.override_triggers = !p.override_triggers; });
}

// While linked, this cap applies to both triggers because R2 reads the same tuning.
void on_set_left_hair_trigger(TindraleView& view, std::uint8_t cap, Cx& cx) {
    edit_and_save(view, cx, [&](config::ControllerProfile& p) { p.triggers.hair_trigger = cap; });
}

void on_set_right_hair_trigger(TindraleView& view, std::uint8_t cap, Cx& cx) {
    edit_and_save(view, cx, [&](config::ControllerProfile& p) { p.right_trigger_tuning.hair_trigger = cap; });
}

// Only the flag flips and nothing is copied, so the right tuning keeps its stored values and shows
// again after unlinking.
void on_toggle_link_triggers(TindraleView& view, Cx& cx) {
    edit_and_save(view, cx, [](config::ControllerProfile& p) { p.link_triggers = !p.link_triggers; });
}

void on_toggle_rumble(TindraleView& view, Cx& cx) {
    edit_and_save(view, cx, [](config::ControllerProfile& p) { p.enable_rumble = !p.enable_rumble; });
}

// Changes one side's custom mode and turns the override on. The preset itself is left as it is.
void on_set_custom_trigger_mode(TindraleView& view, bool left, config::CustomTriggerMode mode, Cx& cx) {
    edit_and_save(view, cx, [&](config::ControllerProfile& p) {
        p.override_triggers = true;
        (left ? p.left_custom_trigger : p.right_custom_trigger).mode = mode;
    });
}

// Each handler ignores its context and goes through motor_test, which needs an engine.
void on_test_left_motor(TindraleView& view, Cx&) { motor_test(view, MotorTest::Left); }
void on_test_right_motor(TindraleView& view, Cx&) { motor_test(view, MotorTest::Right); }
void on_test_both_motors(TindraleView& view, Cx&) { motor_test(view, MotorTest::Both); }

}  // namespace tindrale::ui
