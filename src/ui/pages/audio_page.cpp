// The Audio & mic page: the virtual speaker and microphone, their routes and levels, the
// cloaking hint, Bluetooth HD haptics, and their click actions.

#include <optional>
#include <string>

#include <fmt/format.h>

#include "ui/pages/device_actions.h"
#include "ui/pages/device_parts.h"
#include "ui/pages/first_group_actions.h"
#include "ui/pages/page_helpers.h"
#include "ui/shell/actions.h"
#include "ui/widgets/controls.h"
#include "ui/widgets/palette.h"
#include "ui/widgets/rows.h"
#include "ui/widgets/slider.h"

namespace tindrale::ui {

namespace {

using namespace widgets::colour;
using gui::div;
using gui::px;
using gui::rem;
using gui::text;
using pages::edit_and_save;
using pages::page_title_row;
using pages::with_value;
using widgets::SliderKind;

// Background and border of the cloaking hint box, whose text is drawn in kAmber.
constexpr std::uint32_t kHintBg = 0x272219;
constexpr std::uint32_t kHintBorder = 0x4D4026;

// A rounded, bordered row that pushes its children to both ends: the note text on the left and its
// button, if any, on the right. The driver note and the cloaking hint both use it.
gui::Element inset_box(std::uint32_t bg, std::uint32_t border) {
    return div()
        .flex_row()
        .items_center()
        .justify_between()
        .gap(rem(0.75))
        .p(rem(0.75))
        .rounded(8)
        .bg(bg)
        .border(1, border);
}

// Gathers the inputs the cloaking helpers decide from: the mic switch, whether a controller is
// emulated, whether HidHide is installed, whether the engine runs, and whether cloaking is on. The
// last one is tested only while an engine exists, so a null engine is never dereferenced.
CloakFacts cloak_facts(const TindraleView& view, const config::ControllerProfile& p) {
    const bool running = view.engine != nullptr;
    return {p.virtual_mic_device, p.emulation != config::EmulationMode::None, view.hidhide_installed, running,
            running && view.engine->cloak_enabled()};
}

// One of the two columns of the audio device card; they share the width equally.
gui::Element audio_column() { return div().flex_col().flex_1().min_w(px(0)).gap(rem(0.75)); }

// Wraps an element in a row that places it at the right edge of its column.
gui::Element right_aligned(gui::Element e) { return div().flex_row().justify_end().child(std::move(e)); }

// The switch's setting row, with space and a rule under it.
gui::Element column_head(const char* title, const char* description, gui::Element toggle) {
    return div().flex_col().pb(rem(0.75)).border_b(1).border_color(kBorder).child(
        widgets::setting_row(title, description, std::move(toggle)));
}

// Builds a labelled row of three equal chips from a table. The chip whose value equals `stored` is
// drawn selected, and a click on a chip runs `action` with that chip's value. The label fills
// id_template, so "bt-route-{}" with label X gives the id "bt-route-X".
template <class E>
gui::Element route_chips(const char* label, const char* id_template, const std::array<LabelledChip<E>, 3>& chips,
                         E stored, void (*action)(TindraleView&, E, Cx&), Cx& cx) {
    gui::Element row = chip_row();
    for (const auto& c : chips) {
        // fmt::runtime is needed here because the id template is a pointer passed at run time, not
        // a compile-time format string.
        row.child(equal_chip(fmt::format(fmt::runtime(id_template), c.label), c.label, stored == c.value)
                      .on_click(with_value(cx, c.value, action)));
    }
    return labelled_group(label, std::move(row));
}

}  // namespace

// Draws the audio device card (an optional driver note and cloaking hint above the speaker and mic
// columns) and the HD haptics card. Settings come from the shown profile. The level meters read
// the selected snapshot, and each shows 0 when no controller is selected.
gui::Element TindraleView::render_audio_page(Cx& cx) {
    const config::ControllerProfile& p = shown_profile(*this);
    const engine::ControllerSnapshot* c = selected_snapshot();
    const CloakFacts facts = cloak_facts(*this, p);

    gui::Element device = widgets::section_card("Windows audio device (Speaker & Mic)");
    // Without the usbip driver, the virtual endpoints cannot be registered, so a note with a link
    // to the driver settings is placed first.
    if (!usbip_installed) {
        device.child(inset_box(kInset, kBorder)
                         .id("va-driver-note")
                         .child(text("usbip-win2 driver is required to register virtual Windows audio endpoints.")
                                    .text_size(rem(0.75))
                                    .text_color(kSecondary))
                         .child(widgets::button("va-open-settings", "Open driver settings").on_click(click(cx, on_open_settings))));
    }
    // The hint and its button are separate tests on the same facts. The button, when present, runs
    // on_enable_cloak_for_mic.
    if (shows_cloak_hint(facts)) {
        gui::Element hint = inset_box(kHintBg, kHintBorder)
                                .id("va-cloak-hint")
                                .child(text("Enable HidHide cloaking (with a virtual controller) to activate the Bluetooth "
                                            "microphone without triggering Steam ghost inputs.")
                                           .text_size(rem(0.75))
                                           .text_color(kAmber));
        if (shows_cloak_button(facts)) {
            hint.child(widgets::button("va-enable-cloak", "Enable cloaking").on_click(click(cx, on_enable_cloak_for_mic)));
        }
        device.child(std::move(hint));
    }
    // The mic status text and its colour are derived from the selected snapshot, which may be
    // null.
    const StatusText mic = mic_status(c);
    gui::Element speaker_column =
        audio_column()
            .child(column_head("Enable DualSense speaker", "Registers Speakers endpoint in Windows Sound",
                               widgets::toggle_switch("va-speaker-toggle", p.virtual_speaker_device)
                                   .on_click(click(cx, on_toggle_virtual_speaker))))
            .child(route_chips("Output route", "bt-route-{}", kOutputRouteChips, p.bt_audio_route, on_set_bt_audio_route, cx))
            .child(widgets::setting_slider(*this, "Speaker volume", percent_text(p.bt_speaker_volume), p.bt_speaker_volume,
                                           kBlue, SliderKind::SpeakerVolume, cx))
            .child(widgets::level_meter("Speaker output", 88, c ? c->speaker_level : 0, kBlue))
            .child(right_aligned(widgets::button("bt-test-speaker", "Test chime").on_click(click(cx, on_test_speaker_chime))));
    gui::Element mic_column =
        audio_column()
            .child(column_head("Enable DualSense microphone", "Registers Microphone endpoint in Windows Sound",
                               widgets::toggle_switch("va-mic-toggle", p.virtual_mic_device)
                                   .on_click(click(cx, on_toggle_virtual_mic))))
            .child(route_chips("Input route", "bt-mic-route-{}", kInputRouteChips, p.bt_mic_route, on_set_bt_mic_route, cx))
            .child(widgets::setting_slider(*this, "Microphone gain", percent_text(p.bt_mic_gain), p.bt_mic_gain, kGreen,
                                           SliderKind::MicGain, cx))
            .child(widgets::level_meter("Microphone input", 88, c ? c->mic_level : 0, kGreen))
            .child(div().flex_row().items_center().min_h(px(32)).child(
                text(mic.text).id("va-mic-status").text_size(rem(0.75)).text_color(mic.colour)));
    // The two columns sit side by side under a top rule, split by a one-pixel divider that does
    // not shrink.
    device.child(div()
                     .flex_row()
                     .border_t(1)
                     .border_color(kBorder)
                     .pt(rem(0.75))
                     .gap(rem(1.5))
                     .child(std::move(speaker_column))
                     .child(div().w(px(1)).shrink_0().bg(kBorder))
                     .child(std::move(mic_column)));

    // The haptics card shows the profile's switch and gain, and a meter that reads 0 without a
    // selected controller.
    gui::Element haptics =
        widgets::section_card("Bluetooth HD haptics")
            .child(widgets::setting_row(
                "Audio-to-Haptics",
                "Vibrate the controller in sync with PC bass and sound effects (replaces standard game rumble)",
                widgets::toggle_switch("bt-hap-toggle", p.bt_haptics_enabled).on_click(click(cx, on_toggle_audio_haptics))))
            .child(widgets::setting_slider(*this, "Haptics intensity", percent_text(p.bt_haptics_gain), p.bt_haptics_gain,
                                           kAmber, SliderKind::HapticsGain, cx))
            .child(widgets::level_meter("Haptics output", 88, c ? c->haptics_level : 0, kAmber))
            .child(right_aligned(widgets::button("bt-test-haptics", "Test HD haptics").on_click(click(cx, on_test_hd_haptics))));

    return div()
        .id("va-page")
        .flex_col()
        .gap(rem(1))
        .child(page_title_row(*this, "Audio & mic", cx))
        .child(std::move(device))
        .child(std::move(haptics));
}

// Flips the speaker switch and keeps virtual_audio_device true while either endpoint is on;
// edit_and_save then stores the profile.
void on_toggle_virtual_speaker(TindraleView& view, Cx& cx) {
    edit_and_save(view, cx, [](config::ControllerProfile& p) {
        p.virtual_speaker_device = !p.virtual_speaker_device;
        p.virtual_audio_device = p.virtual_speaker_device || p.virtual_mic_device;
    });
}

namespace {

// Asks the running engine to cloak; the reason when it could not.
std::optional<std::string> cloak_for_mic(TindraleView& view) {
    // Dereferences view.engine, so the caller must make sure an engine exists;
    // on_enable_cloak_for_mic tests this before calling.
    if (auto cloaked = view.engine->set_cloak(true); !cloaked) {
        return fmt::format(fmt::runtime(texts::kCloakFailed), cloaked.error().to_string());
    }
    // Records cloaking in the configuration only after the engine accepted it; saving is left to
    // the caller.
    view.config.cloak_physical = true;
    return std::nullopt;
}

}  // namespace

// Edits the active profile in place, so that the single save below stores both the switch and,
// when cloaking succeeded, cloak_physical. virtual_audio_device follows the same either-endpoint
// rule as the speaker toggle.
void on_toggle_virtual_mic(TindraleView& view, Cx& cx) {
    auto& p = view.config.active_profile_mut();
    const bool was_on = p.virtual_mic_device;
    p.virtual_mic_device = !was_on;
    p.virtual_audio_device = p.virtual_mic_device || p.virtual_speaker_device;
    std::optional<std::string> cloak_error;
    // Cloaking is tried only when the mic goes from off to on and the facts, taken with the new
    // switch value, call for it. Turning the mic off leaves cloaking as it is.
    if (!was_on && mic_switch_cloaks(cloak_facts(view, p))) cloak_error = cloak_for_mic(view);
    // Saves even when cloaking failed, so the switch change is kept.
    view.save_config(cx);
    // A failed save keeps its own message; otherwise the cloak's failure is shown.
    if (cloak_error && !view.toast) view.show_error(*cloak_error);
}

// Does nothing without an engine. On failure, it shows the error, redraws and saves nothing. On
// success, it saves the new cloak_physical.
void on_enable_cloak_for_mic(TindraleView& view, Cx& cx) {
    if (!view.engine) return;
    if (auto failure = cloak_for_mic(view)) {
        view.show_error(*failure);
        cx.notify();
        return;
    }
    view.save_config(cx);
}

// Stores the chosen output route in the profile and saves, even when the route is already stored.
void on_set_bt_audio_route(TindraleView& view, config::BtAudioRoute route, Cx& cx) {
    edit_and_save(view, cx, [&](config::ControllerProfile& p) { p.bt_audio_route = route; });
}

// Stores the chosen input route in the profile and saves.
void on_set_bt_mic_route(TindraleView& view, config::BtMicRoute route, Cx& cx) {
    edit_and_save(view, cx, [&](config::ControllerProfile& p) { p.bt_mic_route = route; });
}

// Flips the audio-to-haptics switch and saves the profile.
void on_toggle_audio_haptics(TindraleView& view, Cx& cx) {
    edit_and_save(view, cx, [](config::ControllerProfile& p) { p.bt_haptics_enabled = !p.bt_haptics_enabled; });
}

void on_test_speaker_chime(TindraleView& view, Cx&) {
    // Increments an atomic counter in the engine's shared cells to request a chime. It saves no
    // configuration and does nothing without an engine.
    if (view.engine) view.engine->cells().audio_test->speaker_test.fetch_add(1);
}

void on_test_hd_haptics(TindraleView& view, Cx&) {
    // Same as the chime test, but on the haptics counter.
    if (view.engine) view.engine->cells().audio_test->haptics_test.fetch_add(1);
}

}  // namespace tindrale::ui
