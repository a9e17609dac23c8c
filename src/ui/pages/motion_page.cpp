// Pages: Motion & remap. The remap card (source grid, editor with the action and macro editors,
// turbo) and the motion card (touchpad, gyro, flick stick), and their listeners.

#include <fmt/format.h>

#include "engine/session/keyboard.h"
#include "ui/action_label.h"
#include "ui/pages/confirm_click.h"
#include "ui/pages/first_group_actions.h"
#include "ui/pages/motion_actions.h"
#include "ui/pages/motion_parts.h"
#include "ui/pages/page_helpers.h"
#include "ui/shell/actions.h"
#include "ui/widgets/controls.h"
#include "ui/widgets/palette.h"
#include "ui/widgets/rows.h"
#include "ui/widgets/slider.h"
#include "ui/widgets/stage_toggle.h"

namespace tindrale::ui {

using config::PadButton;
using gui::div;
using gui::px;
using gui::rem;
using gui::text;
using namespace widgets::colour;

namespace {

// A click listener running `f(view, cx)`.
template <class F>
gui::MouseListener on(Cx& cx, F f) {
    // The wrapped function gets the view and the Cx that the listener is called with (vcx), not
    // the cx of the render that built the element; the mouse event and event context are dropped,
    // so these listeners cannot tell one click from another.
    return cx.listener([f = std::move(f)](TindraleView& view, const gui::MouseEvent&, gui::EventContext&, Cx& vcx) {
        f(view, vcx);
    });
}

// Buttons are numbered from 1 (the grid and destination loops run 1..kButtonCount), so the button
// with value 1 maps to index 0 of button_map and action_map, value 2 to index 1, and so on.
std::size_t slot(PadButton button) { return static_cast<std::size_t>(button) - 1; }
// Round-trips the raw value through pad_button and accepts the button only when that does not
// yield PadButton::None; the listeners that write through slot() check this first, so a value with
// no button never becomes an index.
bool valid(PadButton button) { return pad_button(static_cast<std::uint8_t>(button)) != PadButton::None; }

using pages::edit_and_save;

// A block separated from what sits above it by a one-pixel top border and top padding, with its
// children stacked in a column; the macro block, action editor, turbo and gyro sections are built
// on it.
gui::Element section(gui::Px top_space, gui::Px gap) {
    return div().flex_col().gap(gap).border_t(1).border_color(kBorder).pt(top_space);
}

// Small caption text, 0.75rem in the given colour; used for sub-headings such as "Macro sequence"
// and the flick-stick row labels.
gui::Element small_label(std::string label, std::uint32_t colour) {
    return text(std::move(label)).text_size(rem(0.75)).text_color(colour);
}

// Same size as small_label but in the widgets' monospace family, so values such as cell states,
// macro steps and sensor readouts line up character by character.
gui::Element mono_text(std::string value, std::uint32_t colour) {
    return text(std::move(value)).font_family(widgets::kMonoFamily).text_size(rem(0.75)).text_color(colour);
}

// Row that pushes its first child to the left edge and the rest to the right; used for a label on
// one side and its chips on the other.
gui::Element spread_row() { return div().flex_row().items_center().justify_between().gap(rem(0.5)); }

// Wrapping row for chip groups, so long lists such as the destination chips flow onto further
// lines instead of overflowing the card.
gui::Element chip_row(gui::Px gap) { return div().flex_row().flex_wrap().items_center().gap(gap); }

// The amber box under the flick-stick controls.
gui::Element warning_box(std::string_view message) {
    // Fixed dark-amber border and background with kAmber text; shown only when flick_warning
    // returns a message.
    return div()
        .rounded(8)
        .border(1, 0x4D4026)
        .bg(0x272219)
        .py(rem(0.5))
        .px(rem(0.75))
        .child(text(std::string(message)).text_size(rem(0.75)).text_color(kAmber));
}

}  // namespace

// ---- remap grid listeners ----

void on_select_remap_source(TindraleView& view, Cx& cx, PadButton button) {
    // Picking or unpicking a source ends any key or macro-step capture, so a capture never
    // outlives the editor it was started from.
    view.recording = RecordTarget::None;
    const auto value = static_cast<std::uint8_t>(button);
    // Clicking the selected cell again deselects it (kNone8); clicking another cell moves the
    // selection. Example: selected 3, click 3 → kNone8; selected 3, click 5 → 5.
    view.remap_selected_button = view.remap_selected_button == value ? kNone8 : value;
    // Only view state changed, so a redraw is requested and nothing is saved.
    cx.notify();
}

ConfirmTarget reset_all_remaps_target(const TindraleView& view) {
    // The target names the profile by its position and name, so confirm_click can tell whether the
    // second click still refers to the profile that was active at the first.
    const config::NamedProfile* active = view.active_named_profile();
    // With no active profile the target falls back to card 0 and an empty name.
    if (!active) return ConfirmTarget{ConfirmAction::ResetAllRemaps, 0, {}};
    // Pointer difference from the start of config.profiles gives the index, so active must point
    // into that vector's storage; the third profile yields card 2.
    const auto card = static_cast<std::size_t>(active - view.config.profiles.data());
    return ConfirmTarget{ConfirmAction::ResetAllRemaps, card, active->name};
}

void on_reset_all_remaps(TindraleView& view, Cx& cx) {
    // The first click only arms the control and returns here; the profile is changed only when
    // confirm_click reports the confirming click.
    if (!confirm_click(view, reset_all_remaps_target(view), cx)) return;
    config::ControllerProfile& profile = view.config.active_profile_mut();
    // Both maps are replaced by default-constructed ones; the header treats macros as part of this
    // reset, and they are held in action_map entries.
    profile.button_map = config::ButtonMap{};
    profile.action_map = config::ActionMap{};
    // The editor is closed and any capture stopped, because the selected button's remap and action
    // have just been wiped.
    view.remap_selected_button = kNone8;
    view.recording = RecordTarget::None;
    view.save_config(cx);
}

void on_toggle_windows_mic_control(TindraleView& view, Cx& cx) {
    config::ControllerProfile& profile = view.config.active_profile_mut();
    // Flips the flag in the stored profile itself, not the page's copy, so the new value is what
    // gets saved.
    profile.mic_button_controls_windows_mic = !profile.mic_button_controls_windows_mic;
    // Only when switching the flag on: remap_card then shows a note in place of the Mic Mute
    // editor, so a key or macro capture running for Mic Mute is stopped. Turning it off leaves any
    // capture alone.
    if (profile.mic_button_controls_windows_mic && view.recording != RecordTarget::None &&
        view.recording_button == static_cast<std::uint8_t>(PadButton::MicMute)) {
        view.recording = RecordTarget::None;
    }
    view.save_config(cx);
}

// "Off" is stored as a destination of PadButton::None, the same value editor_panel tests to
// highlight the Off chip.
void on_remap_off(TindraleView& view, Cx& cx, PadButton source) { on_remap_destination(view, cx, source, PadButton::None); }

void on_remap_destination(TindraleView& view, Cx& cx, PadButton source, PadButton destination) {
    // An invalid source returns before slot() would compute an index from it; the destination is
    // stored as given, with None meaning Off.
    if (!valid(source)) return;
    // edit_and_save runs the edit on the active profile at click time and saves it.
    edit_and_save(view, cx, [&](config::ControllerProfile& p) { p.button_map[slot(source)] = destination; });
}

// Resetting maps a button to itself. Example: Cross → Cross, which also lets editor_panel hide the
// Swap button because target == source.
void on_remap_reset_one(TindraleView& view, Cx& cx, PadButton source) { on_remap_destination(view, cx, source, source); }

void on_remap_swap(TindraleView& view, Cx& cx, PadButton source, PadButton target) {
    // The swap itself is done by swap_remap on the active profile's map; editor_panel only offers
    // it when the source has a destination that is neither None nor the source.
    edit_and_save(view, cx, [&](config::ControllerProfile& p) { swap_remap(p.button_map, source, target); });
}

// ---- action and macro editor listeners ----

namespace {
// Clicking the control that started the running capture stops it; any other combination of target
// and button starts a new one. Example: recording Key on button 4, "Record hotkey" on 4 stops it,
// while "+ Record step" on 4 switches to a MacroStep capture.
void toggle_recording(TindraleView& view, Cx& cx, RecordTarget target, PadButton button) {
    const auto value = static_cast<std::uint8_t>(button);
    // Both the kind of capture and its button must match; a Key capture on 4 is not stopped by the
    // Key control of button 5.
    if (view.recording == target && view.recording_button == value) {
        view.recording = RecordTarget::None;
    } else {
        view.start_recording(target, value);
    }
    // Recording state lives only in the view, so a redraw suffices and nothing is saved.
    cx.notify();
}

void set_action(TindraleView& view, Cx& cx, PadButton button, config::ButtonAction action) {
    // An invalid button leaves the profile untouched and nothing is saved.
    if (!valid(button)) return;
    // The action, taken by value, is moved into the button's entry of the active profile,
    // replacing whatever kind of action was there.
    edit_and_save(view, cx, [&](config::ControllerProfile& p) { p.action_map[slot(button)] = std::move(action); });
}
}  // namespace

void on_record_hotkey(TindraleView& view, Cx& cx, PadButton button) {
    toggle_recording(view, cx, RecordTarget::Key, button);
}

void on_toggle_action_hold(TindraleView& view, Cx& cx, PadButton button) {
    // The button's current entry is read at click time; if it is no longer a key action (cleared
    // or changed since the page was drawn), nothing happens.
    if (!valid(button)) return;
    config::ControllerProfile& profile = view.config.active_profile_mut();
    auto* key = profile.action_map[slot(button)].as_key();
    if (key == nullptr) return;  // the active profile has no key on this button (any more)
    // Flips between Tap and Hold, the two labels the hold chip shows.
    key->hold = !key->hold;
    view.save_config(cx);
}

// Fires the key once via the keyboard module and ignores its result; it touches neither the view
// nor the profile, and gets the key and modifiers the Test button captured when it was drawn.
void on_test_action(std::uint16_t vk, std::uint8_t modifiers) { (void)engine::keyboard::tap_key(vk, modifiers); }

void on_clear_action(TindraleView& view, Cx& cx, PadButton button) {
    // Any running capture is stopped before the entry is replaced, so the capture state is reset
    // along with the action.
    view.recording = RecordTarget::None;
    // A default ButtonAction takes the place of the key, media key or macro; after the save,
    // action_editor hides the Clear button again once is_none() holds.
    set_action(view, cx, button, config::ButtonAction{});
}

void on_quick_hotkey(TindraleView& view, Cx& cx, PadButton button, std::uint16_t vk, std::uint8_t modifiers) {
    view.recording = RecordTarget::None;
    // A quick hotkey is always stored in Tap mode (hold false), whatever mode the button's
    // previous key had.
    set_action(view, cx, button, config::ButtonAction::Key{vk, modifiers, false});
}

void on_media_key(TindraleView& view, Cx& cx, PadButton button, config::MediaKey key) {
    view.recording = RecordTarget::None;
    // Binding a media key replaces any key or macro on the button.
    set_action(view, cx, button, config::ButtonAction::Media{key});
}

void on_record_macro_step(TindraleView& view, Cx& cx, PadButton button) {
    toggle_recording(view, cx, RecordTarget::MacroStep, button);
}

void on_macro_step_delay(TindraleView& view, Cx& cx, std::uint16_t delay_ms) {
    // The delay is view state only: no profile change and no save. The delay chips in macro_block
    // highlight the one equal to this value.
    view.macro_step_delay_ms = delay_ms;
    cx.notify();
}

void on_undo_macro_step(TindraleView& view, Cx& cx, PadButton button) {
    // An invalid button returns before slot() would compute an index from it.
    if (!valid(button)) return;
    config::ControllerProfile& profile = view.config.active_profile_mut();
    // undo_macro_step gives the new action for this entry, or nothing when there is no step to
    // remove; only a returned value is written back and saved.
    auto undone = undo_macro_step(profile.action_map[slot(button)]);
    if (!undone) return;  // the active profile has no steps on this button (any more)
    profile.action_map[slot(button)] = std::move(*undone);
    view.save_config(cx);
}

// ---- turbo, touchpad, gyro and flick-stick listeners ----

void on_toggle_turbo(TindraleView& view, Cx& cx) {
    // Toggles turbo in the active profile; target and rate are kept.
    edit_and_save(view, cx, [](config::ControllerProfile& p) { p.turbo.enabled = !p.turbo.enabled; });
}
void on_turbo_target(TindraleView& view, Cx& cx, PadButton target) {
    edit_and_save(view, cx, [&](config::ControllerProfile& p) { p.turbo.target = target; });
}
void on_turbo_rate(TindraleView& view, Cx& cx, std::uint8_t rate_hz) {
    edit_and_save(view, cx, [&](config::ControllerProfile& p) {
        // Picking a rate also switches turbo on, so choosing a chip on a disabled section makes it
        // take effect.
        p.turbo.enabled = true;
        p.turbo.rate_hz = rate_hz;
    });
}
void on_touchpad_sensitivity(TindraleView& view, Cx& cx, float factor) {
    edit_and_save(view, cx, [&](config::ControllerProfile& p) {
        // Picking a sensitivity also turns the touchpad mouse on; the dimmed chips remain
        // clickable for this reason.
        p.touchpad_mouse = true;
        p.touchpad_sensitivity = factor;
    });
}
void on_toggle_touchpad_scroll(TindraleView& view, Cx& cx) {
    edit_and_save(view, cx, [](config::ControllerProfile& p) { p.touchpad_scroll = !p.touchpad_scroll; });
}
void on_toggle_tap_to_click(TindraleView& view, Cx& cx) {
    edit_and_save(view, cx, [](config::ControllerProfile& p) { p.touchpad_tap_to_click = !p.touchpad_tap_to_click; });
}
void on_toggle_split_click(TindraleView& view, Cx& cx) {
    edit_and_save(view, cx, [](config::ControllerProfile& p) { p.touchpad_split_click = !p.touchpad_split_click; });
}
void on_gyro_output(TindraleView& view, Cx& cx, config::GyroOutput output) {
    edit_and_save(view, cx, [&](config::ControllerProfile& p) { p.gyro_output = output; });
}
void on_gyro_activation(TindraleView& view, Cx& cx, config::GyroActivation mode) {
    edit_and_save(view, cx, [&](config::ControllerProfile& p) { p.gyro_mode = mode; });
}
void on_gyro_sensitivity(TindraleView& view, Cx& cx, float factor) {
    edit_and_save(view, cx, [&](config::ControllerProfile& p) {
        // Only an Off activation is changed, to HoldL2, so the chosen sensitivity has something to
        // act on; any other activation mode is left as it was.
        if (p.gyro_mode == config::GyroActivation::Off) p.gyro_mode = config::GyroActivation::HoldL2;
        p.gyro_sensitivity = factor;
    });
}
void on_toggle_gyro_yaw(TindraleView& view, Cx& cx) {
    edit_and_save(view, cx, [](config::ControllerProfile& p) { p.gyro_use_yaw = !p.gyro_use_yaw; });
}
void on_toggle_gyro_roll(TindraleView& view, Cx& cx) {
    edit_and_save(view, cx, [](config::ControllerProfile& p) { p.gyro_use_roll = !p.gyro_use_roll; });
}
void on_toggle_gyro_invert_x(TindraleView& view, Cx& cx) {
    edit_and_save(view, cx, [](config::ControllerProfile& p) { p.gyro_invert_x = !p.gyro_invert_x; });
}
void on_toggle_gyro_invert_y(TindraleView& view, Cx& cx) {
    edit_and_save(view, cx, [](config::ControllerProfile& p) { p.gyro_invert_y = !p.gyro_invert_y; });
}
void on_toggle_flick_stick(TindraleView& view, Cx& cx) {
    // Toggles flick stick without changing counts, speed or threshold.
    edit_and_save(view, cx, [](config::ControllerProfile& p) { p.flick_stick_enabled = !p.flick_stick_enabled; });
}
void on_flick_counts_preset(TindraleView& view, Cx& cx, float counts) {
    edit_and_save(view, cx, [&](config::ControllerProfile& p) {
        // Choosing a preset enables flick stick along with the new count.
        p.flick_stick_enabled = true;
        p.flick_stick_pixels_per_turn = counts;
    });
}
void on_flick_counts_down(TindraleView& view, Cx& cx) {
    edit_and_save(view, cx, [](config::ControllerProfile& p) {
        // Unlike the preset chips, stepping down does not enable flick stick; the new count comes
        // from flick_counts_down applied to the current value.
        p.flick_stick_pixels_per_turn = flick_counts_down(p.flick_stick_pixels_per_turn);
    });
}
void on_flick_counts_up(TindraleView& view, Cx& cx) {
    edit_and_save(view, cx, [](config::ControllerProfile& p) {
        // Stepping up also leaves flick stick's enabled flag as it is; flick_counts_up computes
        // the new value.
        p.flick_stick_pixels_per_turn = flick_counts_up(p.flick_stick_pixels_per_turn);
    });
}
void on_flick_speed(TindraleView& view, Cx& cx, std::uint16_t ms) {
    edit_and_save(view, cx, [&](config::ControllerProfile& p) {
        // Choosing a speed enables flick stick, like the presets and thresholds.
        p.flick_stick_enabled = true;
        p.flick_stick_flick_ms = ms;
    });
}
void on_flick_threshold(TindraleView& view, Cx& cx, float fraction) {
    edit_and_save(view, cx, [&](config::ControllerProfile& p) {
        p.flick_stick_enabled = true;
        p.flick_stick_threshold = fraction;
    });
}

// ---- render ----

namespace {

gui::Element source_cell(const config::ControllerProfile& profile, PadButton button, bool selected, Cx& cx) {
    // The cell's state text and colours come from the profile copy taken at render time; a
    // customised button gets a distinct look from source_cell_look.
    const ColouredText state = source_state_label(profile, button);
    const CellLook look = source_cell_look(selected, is_customized(profile, button));
    const std::string name(button_display_name(button));
    // The element id is built from the button's display name, e.g. "mr-src-Cross", so ids stay
    // unique as long as display names are.
    return div()
        .id(fmt::format("mr-src-{}", name))
        .flex_row()
        .items_center()
        .justify_between()
        .gap(rem(0.5))
        .w(px(148))
        .min_w(px(136))
        .flex_1()
        .py(rem(0.5))
        .px(rem(0.75))
        .rounded(8)
        .border(1, look.border)
        .bg(look.background)
        .cursor_pointer()
        .hover([](gui::Style& s) { s.border_color = gui::Rgba::hex(kStrongBorder); })
        .on_click(on(cx, [button](TindraleView& v, Cx& c) { on_select_remap_source(v, c, button); }))
        .child(text(name).text_size(rem(0.75)).font_weight(500).text_color(kPrimary))
        .child(mono_text(state.text, state.colour));
}

gui::Element macro_block(const TindraleView& view, const config::ButtonAction& action, PadButton button, Cx& cx) {
    // The chip shows its capturing label only while a MacroStep capture runs for this very button;
    // a Key capture on it does not count.
    const bool capturing = view.recording == RecordTarget::MacroStep &&
                           view.recording_button == static_cast<std::uint8_t>(button);
    auto row = chip_row(rem(0.5)).child(
        widgets::chip("mr-macro-add", capturing ? "Press step key… (Esc cancels)" : "+ Record step", capturing)
            .on_click(on(cx, [button](TindraleView& v, Cx& c) { on_record_macro_step(v, c, button); })));
    auto delays = div().flex_row().items_center().gap(rem(0.25));
    // One chip per entry of kMacroDelays, ids like "mr-mdel-100"; the selected chip is the one
    // equal to the view's macro_step_delay_ms, so at most one is highlighted.
    for (const std::uint16_t ms : kMacroDelays) {
        delays.child(widgets::chip(fmt::format("mr-mdel-{}", ms), fmt::format("{}ms", ms), view.macro_step_delay_ms == ms)
                         .on_click(on(cx, [ms](TindraleView& v, Cx& c) { on_macro_step_delay(v, c, ms); })));
    }
    row.child(std::move(delays));
    // Undo is offered only when the entry is a macro with at least one step; on_undo_macro_step
    // rechecks at click time.
    if (const auto* macro = action.as_macro(); macro != nullptr && macro->len >= 1) {
        row.child(widgets::button("mr-macro-pop", "Undo step")
                      .on_click(on(cx, [button](TindraleView& v, Cx& c) { on_undo_macro_step(v, c, button); })));
    }
    return section(rem(0.5), rem(0.25))
        .child(small_label("Macro sequence", kMuted))
        .child(mono_text(macro_step_line(action), kSecondary))
        .child(std::move(row));
}

gui::Element action_editor(const TindraleView& view, const config::ButtonAction& action, PadButton button, Cx& cx) {
    // Capturing is true only for a Key capture on this button.
    const bool capturing = view.recording == RecordTarget::Key && view.recording_button == static_cast<std::uint8_t>(button);
    auto actions = chip_row(rem(0.5)).child(
        widgets::chip("mr-act-rec", capturing ? "Press any key… (Esc cancels)" : "Record hotkey", capturing)
            .on_click(on(cx, [button](TindraleView& v, Cx& c) { on_record_hotkey(v, c, button); })));
    if (const auto* key = action.as_key()) {
        // The key and modifiers are copied out because the Test listener does not go through on()
        // and gets no view, so it tests the key as drawn.
        const std::uint16_t vk = key->vk;
        const std::uint8_t modifiers = key->modifiers;
        actions.child(widgets::chip("mr-act-hold", key->hold ? "Mode: Hold" : "Mode: Tap", key->hold)
                          .on_click(on(cx, [button](TindraleView& v, Cx& c) { on_toggle_action_hold(v, c, button); })));
        actions.child(widgets::button("mr-act-test", "Test").on_click([vk, modifiers](const gui::MouseEvent&, gui::EventContext&) {
            on_test_action(vk, modifiers);
        }));
    }
    // Clear is shown for any bound action, key, media or macro, and hidden when the entry is none.
    if (!action.is_none()) {
        actions.child(widgets::button("mr-act-clear", "Clear")
                          .on_click(on(cx, [button](TindraleView& v, Cx& c) { on_clear_action(v, c, button); })));
    }
    auto quick = chip_row(rem(0.25));
    // Each quick-hotkey chip captures its vk and modifiers; quick_hotkey_selected decides which
    // chip, if any, matches the current action.
    for (const QuickHotkey& row : kQuickHotkeys) {
        const std::uint16_t vk = row.vk;
        const std::uint8_t modifiers = row.modifiers;
        quick.child(widgets::chip(fmt::format("mr-qhk-{}", row.label), std::string(row.label), quick_hotkey_selected(action, row))
                        .on_click(on(cx, [button, vk, modifiers](TindraleView& v, Cx& c) {
                            on_quick_hotkey(v, c, button, vk, modifiers);
                        })));
    }
    auto media = chip_row(rem(0.25));
    for (const config::MediaKey key : kMediaChips) {
        // The bound media key is looked up for every chip; a chip is selected only when the action
        // is a media action with that same key.
        const auto* bound = action.as_media();
        media.child(widgets::chip(fmt::format("mr-mk-{}", media_key_label(key)), std::string(media_key_label(key)),
                                  bound != nullptr && bound->key == key)
                        .on_click(on(cx, [button, key](TindraleView& v, Cx& c) { on_media_key(v, c, button, key); })));
    }
    return section(rem(0.5), rem(0.5))
        .child(text(fmt::format("Keyboard / Media / Macro: {}", action_label(action))).font_weight(500).text_color(kPrimary))
        .child(std::move(actions))
        .child(small_label("Quick hotkeys (Discord mute/deafen, F13–F16, capture)", kMuted))
        .child(std::move(quick))
        .child(small_label("Media keys", kMuted))
        .child(std::move(media))
        .child(macro_block(view, action, button, cx));
}

gui::Element editor_panel(const TindraleView& view, const config::ControllerProfile& profile, PadButton source, Cx& cx) {
    // The current destination of the source, read from the render-time copy; None means Off.
    const PadButton target = profile.button_map[slot(source)];
    auto buttons = div().flex_row().items_center().gap(rem(0.5)).child(
        widgets::button("mr-dst-reset-one", "Reset")
            .on_click(on(cx, [source](TindraleView& v, Cx& c) { on_remap_reset_one(v, c, source); })));
    // Swap is offered only when the source is sent to some other button; with Off or an identity
    // mapping there is nothing to swap.
    if (target != PadButton::None && target != source) {
        buttons.child(widgets::button("mr-dst-swap", fmt::format("Swap with {}", button_display_name(target)))
                          .on_click(on(cx, [source, target](TindraleView& v, Cx& c) { on_remap_swap(v, c, source, target); })));
    }
    // The Off chip is selected when the destination is None.
    auto destinations = chip_row(rem(0.25)).child(
        widgets::chip("mr-dst-off", "Off", target == PadButton::None)
            .on_click(on(cx, [source](TindraleView& v, Cx& c) { on_remap_off(v, c, source); })));
    // One destination chip for each button 1..kButtonCount, including the source itself, which has
    // the same effect as Reset.
    for (std::uint8_t value = 1; value <= config::kButtonCount; ++value) {
        const PadButton destination = pad_button(value);
        const std::string name(button_display_name(destination));
        destinations.child(widgets::chip(fmt::format("mr-dst-{}", name), name, target == destination)
                               .on_click(on(cx, [source, destination](TindraleView& v, Cx& c) {
                                   on_remap_destination(v, c, source, destination);
                               })));
    }
    return div()
        .flex_col()
        .gap(rem(0.5))
        .p(rem(0.75))
        .rounded(8)
        .bg(kInset)
        .border(1, kStrongBorder)
        .child(spread_row()
                   .child(text(remap_heading(source, target)).text_size(rem(0.875)).font_weight(500).text_color(kBlue))
                   .child(std::move(buttons)))
        .child(std::move(destinations))
        .child(action_editor(view, profile.action_map[slot(source)], source, cx));
}

gui::Element turbo_section(const config::ControllerProfile& profile, Cx& cx) {
    auto targets = chip_row(rem(0.25));
    // Target chips come from kTurboTargets; the selected one matches profile.turbo.target exactly.
    for (const PadButton target : kTurboTargets) {
        const std::string name(button_display_name(target));
        targets.child(widgets::chip(fmt::format("mr-tb-{}", name), name, profile.turbo.target == target)
                          .on_click(on(cx, [target](TindraleView& v, Cx& c) { on_turbo_target(v, c, target); })));
    }
    auto rates = chip_row(rem(0.5));
    for (const std::uint8_t rate : kTurboRates) {
        // Rate chips show "N Hz" and match turbo.rate_hz exactly; clicking one also enables turbo
        // through on_turbo_rate.
        rates.child(widgets::chip(fmt::format("mr-tbr-{}", rate), fmt::format("{} Hz", rate), profile.turbo.rate_hz == rate)
                        .on_click(on(cx, [rate](TindraleView& v, Cx& c) { on_turbo_rate(v, c, rate); })));
    }
    auto turbo = section(rem(0.75), rem(0.5))
                     .child(widgets::setting_row("Turbo rapid-fire", "Pulse the selected button at a fixed rate while held",
                                                 widgets::toggle_switch("mr-turbo-sw", profile.turbo.enabled)
                                                     .on_click(on(cx, on_toggle_turbo))))
                     .child(std::move(targets))
                     .child(spread_row()
                                .child(text("Turbo rate").text_size(px(13)).text_color(kSecondary))
                                .child(std::move(rates)));
    // The note appears only when turbo is on and the profile has no controller emulation.
    if (profile.turbo.enabled && profile.emulation == config::EmulationMode::None) {
        turbo.child(widgets::note_box("Enable Xbox 360, DualShock 4, or DualSense emulation for games to receive Turbo pulses"));
    }
    return turbo;
}

gui::Element reset_all_button(bool armed, Cx& cx) {
    // The armed flag switches the button's look and adds the "Click again" hint; the click always
    // goes to on_reset_all_remaps, which decides through confirm_click.
    return two_click_control(
        widgets::two_click_button("mr-map-reset-all", "Reset all", armed).on_click(on(cx, on_reset_all_remaps)), armed,
        std::nullopt, "Click again to reset all remaps", cx);
}

gui::Element remap_card(const TindraleView& view, const config::ControllerProfile& profile, Cx& cx) {
    auto header_trailing = div()
                               .flex_row()
                               .items_center()
                               .gap(rem(0.5))
                               .child(text(customized_text(profile)).text_size(rem(0.75)).text_color(kMuted))
                               .child(reset_all_button(is_armed(view, reset_all_remaps_target(view)), cx));
    auto grid = div().flex_row().flex_wrap().gap(rem(0.5));
    // Grid cells for buttons 1..kButtonCount; a cell is selected when its raw value equals
    // remap_selected_button.
    for (std::uint8_t value = 1; value <= config::kButtonCount; ++value) {
        grid.child(source_cell(profile, pad_button(value), view.remap_selected_button == value, cx));
    }
    auto card = widgets::card_with_header("Button remapping & hotkeys", std::move(header_trailing))
                    .child(div().pb(rem(0.5)).border_b(1).border_color(kBorder).child(widgets::setting_row(
                        "Mic button controls Windows mic",
                        "Toggle default Windows microphone mute & sync the orange Mic LED (disables custom Mic Mute remap)",
                        widgets::toggle_switch("mr-win-mic-sw", profile.mic_button_controls_windows_mic)
                            .on_click(on(cx, on_toggle_windows_mic_control)))))
                    .child(text("Click any button (e.g. Mic Mute) to remap or bind a keyboard hotkey, media key, or macro")
                               .text_size(px(13))
                               .text_color(kMuted))
                    .child(std::move(grid));
    // The stored selection is mapped back through pad_button; the editor appears only when that
    // gives a button other than None.
    const PadButton selected = pad_button(view.remap_selected_button);
    if (selected != PadButton::None) {
        // While the Windows mic option is on, Mic Mute gets a note instead of the editor, matching
        // on_toggle_windows_mic_control stopping a Mic Mute capture.
        if (selected == PadButton::MicMute && profile.mic_button_controls_windows_mic) {
            card.child(widgets::note_box("Mic Mute is currently controlling your Windows microphone — turn off \"Mic button "
                                         "controls Windows mic\" above to customize its remap or hotkey"));
        } else {
            card.child(editor_panel(view, profile, selected, cx));
        }
    }
    card.child(turbo_section(profile, cx));
    return card;
}

// Full opacity when the feature is on, kDimmedOpacity otherwise; dimmed chips still take clicks,
// and those listeners switch the feature on.
float dim(bool on) { return on ? 1.0f : kDimmedOpacity; }

gui::Element touchpad_rows(const config::ControllerProfile& profile, Cx& cx) {
    // Trailing underscore keeps the flag distinct from the on() helper used in the same function.
    const bool on_ = profile.touchpad_mouse;
    auto chips = chip_row(rem(0.5)).opacity(dim(on_));
    for (const FactorChip& chip : kSensitivityChips) {
        const float factor = chip.factor;
        chips.child(widgets::chip(fmt::format("mr-tps-{}", chip.label), std::string(chip.label),
                                  on_ && within_tolerance(profile.touchpad_sensitivity, factor, kSensitivityTolerance))
                        .on_click(on(cx, [factor](TindraleView& v, Cx& c) { on_touchpad_sensitivity(v, c, factor); })));
    }
    return div()
        .flex_col()
        .gap(rem(0.5))
        .child(widgets::setting_row("Touchpad mouse", "Use the DualSense touchpad as a desktop pointer",
                                    widgets::toggle_switch("mr-tp-sw", on_).on_click(click(cx, on_toggle_touchpad_mouse))))
        .child(spread_row()
                   .child(text("Touchpad sensitivity").text_size(rem(0.875)).text_color(on_ ? kSecondary : kMuted))
                   .child(std::move(chips)))
        .child(chip_row(rem(0.5))
                   .child(widgets::chip("mr-tp-scroll", "2-finger scroll", profile.touchpad_scroll)
                              .on_click(on(cx, on_toggle_touchpad_scroll)))
                   .child(widgets::chip("mr-tp-tap", "Tap to click", profile.touchpad_tap_to_click)
                              .on_click(on(cx, on_toggle_tap_to_click)))
                   .child(widgets::chip("mr-tp-split", "Split L/R click", profile.touchpad_split_click)
                              .on_click(on(cx, on_toggle_split_click))));
}

gui::Element gyro_section(TindraleView& view, const config::ControllerProfile& profile, Cx& cx) {
    // Gyro counts as on for any activation mode but Off; only the sensitivity chips and labels are
    // dimmed by it.
    const bool on_ = profile.gyro_mode != config::GyroActivation::Off;
    auto outputs = div().flex_row().items_center().gap(rem(0.5));
    for (const GyroOutputChip& chip : kGyroOutputChips) {
        const config::GyroOutput output = chip.output;
        outputs.child(widgets::chip(fmt::format("mr-go-{}", chip.label), std::string(chip.label), profile.gyro_output == output)
                          .on_click(on(cx, [output](TindraleView& v, Cx& c) { on_gyro_output(v, c, output); })));
    }
    auto modes = chip_row(rem(0.25));
    for (const GyroModeChip& chip : kGyroModeChips) {
        const config::GyroActivation mode = chip.mode;
        modes.child(widgets::chip(fmt::format("mr-gm-{}", chip.label), std::string(chip.label), profile.gyro_mode == mode)
                        .on_click(on(cx, [mode](TindraleView& v, Cx& c) { on_gyro_activation(v, c, mode); })));
    }
    auto sensitivity = div().flex_row().items_center().gap(rem(0.5)).opacity(dim(on_));
    for (const FactorChip& chip : kSensitivityChips) {
        const float factor = chip.factor;
        sensitivity.child(widgets::chip(fmt::format("mr-gs-{}", chip.label), std::string(chip.label),
                                        on_ && within_tolerance(profile.gyro_sensitivity, factor, kSensitivityTolerance))
                              .on_click(on(cx, [factor](TindraleView& v, Cx& c) { on_gyro_sensitivity(v, c, factor); })));
    }
    // The readout shows the selected device's latest snapshot as formatted by motion_readout, gyro
    // line over accelerometer line.
    const MotionReadout readout = motion_readout(view.selected_snapshot());
    const auto heading = [](std::string label) {
        return text(std::move(label)).text_size(rem(0.875)).font_weight(500).text_color(kPrimary);
    };
    return section(rem(0.75), rem(0.75))
        .child(spread_row().child(heading("Gyro output")).child(std::move(outputs)))
        .child(div().flex_col().gap(rem(0.5)).child(heading("Gyro aim activation")).child(std::move(modes)))
        .child(spread_row()
                   .child(text("Gyro sensitivity").text_size(rem(0.875)).text_color(on_ ? kSecondary : kMuted))
                   .child(std::move(sensitivity)))
        .child(widgets::setting_slider(view, "Gyro deadzone", gyro_deadzone_text(profile.gyro_deadzone),
                                       profile.gyro_deadzone, kBlue, SliderKind::GyroDeadzone, cx))
        .child(chip_row(rem(0.5))
                   .child(widgets::chip("mr-gy-yaw", "Yaw", profile.gyro_use_yaw).on_click(on(cx, on_toggle_gyro_yaw)))
                   .child(widgets::chip("mr-gy-roll", "Roll", profile.gyro_use_roll).on_click(on(cx, on_toggle_gyro_roll)))
                   .child(widgets::chip("mr-gy-invx", "Invert X", profile.gyro_invert_x)
                              .on_click(on(cx, on_toggle_gyro_invert_x)))
                   .child(widgets::chip("mr-gy-invy", "Invert Y", profile.gyro_invert_y)
                              .on_click(on(cx, on_toggle_gyro_invert_y))))
        .child(div()
                   .id("mr-gyro-readout")
                   .flex_col()
                   .gap(rem(0.25))
                   .rounded(8)
                   .border(1, kBorder)
                   .bg(kInset)
                   .py(rem(0.5))
                   .px(rem(0.75))
                   .child(mono_text(readout.gyro, kSecondary))
                   .child(mono_text(readout.accel, kMuted)));
}

gui::Element flick_section(const config::ControllerProfile& profile, Cx& cx) {
    const bool on_ = profile.flick_stick_enabled;
    const std::uint32_t label_colour = on_ ? kSecondary : kMuted;
    auto counts = chip_row(rem(0.25)).opacity(dim(on_));
    for (const FlickPreset& preset : kFlickPresets) {
        const float value = preset.counts;
        // The chip id truncates the count to an integer, so a preset of 2000.0 gets
        // "mr-fs-ppt-2000"; presets closer than one count would share an id.
        counts.child(widgets::chip(fmt::format("mr-fs-ppt-{}", static_cast<unsigned>(value)), std::string(preset.label),
                                   on_ && within_tolerance(profile.flick_stick_pixels_per_turn, value, kFlickPresetTolerance))
                         .on_click(on(cx, [value](TindraleView& v, Cx& c) { on_flick_counts_preset(v, c, value); })));
    }
    // These buttons call on_flick_counts_down and on_flick_counts_up, which do not enable flick
    // stick, unlike the preset chips next to them.
    counts.child(widgets::button("mr-fs-dec", "-500").on_click(on(cx, on_flick_counts_down)));
    counts.child(widgets::button("mr-fs-inc", "+500").on_click(on(cx, on_flick_counts_up)));
    auto speeds = chip_row(rem(0.25)).opacity(dim(on_));
    for (const FlickSpeed& speed : kFlickSpeeds) {
        const std::uint16_t ms = speed.ms;
        // Speeds are integers, so this match is exact rather than within a tolerance.
        speeds.child(widgets::chip(fmt::format("mr-fs-ms-{}", ms), std::string(speed.label), on_ && profile.flick_stick_flick_ms == ms)
                         .on_click(on(cx, [ms](TindraleView& v, Cx& c) { on_flick_speed(v, c, ms); })));
    }
    auto thresholds = chip_row(rem(0.25)).opacity(dim(on_));
    for (const FactorChip& chip : kFlickThresholds) {
        const float fraction = chip.factor;
        thresholds.child(widgets::chip(fmt::format("mr-fs-th-{}", chip.label), std::string(chip.label),
                                       on_ && within_tolerance(profile.flick_stick_threshold, fraction, kFlickThresholdTolerance))
                             .on_click(on(cx, [fraction](TindraleView& v, Cx& c) { on_flick_threshold(v, c, fraction); })));
    }
    auto flick = section(rem(0.75), rem(0.5))
                     .child(widgets::setting_row(
                         "Flick Stick (right stick)",
                         "Snap-turn camera to stick angle & sweep smoothly via mouse (centers virtual R-stick)",
                         widgets::toggle_switch("mr-fs-sw", on_).on_click(on(cx, on_toggle_flick_stick))))
                     .child(spread_row()
                                .child(mono_text(flick_counts_text(profile.flick_stick_pixels_per_turn), label_colour))
                                .child(std::move(counts)))
                     .child(spread_row().child(small_label("Flick speed", label_colour)).child(std::move(speeds)))
                     .child(spread_row().child(small_label("Engage threshold", label_colour)).child(std::move(thresholds)));
    // The amber box is added only when flick_warning returns a message for the profile.
    if (const auto warning = flick_warning(profile)) flick.child(warning_box(*warning));
    return flick;
}

}  // namespace

gui::Element TindraleView::render_motion_page(Cx& cx) {
    // A copy: listeners may change the configuration while this tree lives.
    const config::NamedProfile* named = active_named_profile();
    // With no active profile the page draws ControllerProfile::defaults(), while the listeners
    // still act on whatever active_profile_mut returns.
    const config::ControllerProfile profile = named != nullptr ? named->settings : config::ControllerProfile::defaults();
    // Touchpad, gyro and flick sections all read the same copy, so one render never mixes two
    // profile states.
    auto motion_card = widgets::section_card("Touchpad, gyro & Flick Stick")
                           .child(touchpad_rows(profile, cx))
                           .child(gyro_section(*this, profile, cx))
                           .child(flick_section(profile, cx));
    return div()
        .id("mr-page")
        .flex_col()
        .gap(rem(1))
        .child(div()
                   .flex_row()
                   .items_center()
                   .justify_between()
                   .child(text("Motion & button remap").text_size(px(20)).font_weight(500).text_color(kPrimary))
                   .child(widgets::stage_toggle(*this, cx)))
        .child(div()
                   .flex_row()
                   .gap(rem(1))
                   .child(remap_card(*this, profile, cx).flex_1())
                   .child(std::move(motion_card).flex_1()));
}

}  // namespace tindrale::ui
