/*
 * Turns stored trigger settings and live trigger bytes into the text, percentages and track
 * fractions the trigger controls show, and builds the live travel bar element. Table lookups for
 * presets go through one bound so an out-of-range value falls back to the first entry.
 * travel_bar_numbers computes every derived number once, and trigger_travel_bar only lays them
 * out. request_motor_test maps a test choice onto the two motor levels it writes into the rumble
 * request cell.
 */
#include "ui/pages/trigger_parts.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "common/saturate.h"
#include "ui/widgets/palette.h"
#include "ui/widgets/slider_scale.h"

namespace tindrale::ui {

namespace {

using gui::pct;
using gui::px;
using gui::rem;
using namespace widgets::colour;

// Both the label and the description lookups use this index, so they always come from the same
// row.
std::size_t preset_index(config::TriggerPreset preset) {
    const auto i = static_cast<std::size_t>(preset);
    return i < kTriggerPresetLabels.size() ? i : 0;
}

// Uses the slider's own scale, so the editor's text sits beside a fill that matches where the
// slider itself puts the value.
float fraction(widgets::SliderKind kind, std::uint8_t value) { return widgets::slider_scale(kind).to_fraction(value); }

}  // namespace

std::string_view trigger_preset_label(config::TriggerPreset preset) {
    return kTriggerPresetLabels[preset_index(preset)];
}

std::string_view trigger_preset_description(config::TriggerPreset preset) {
    return kTriggerPresetDescriptions[preset_index(preset)];
}

// For example, 128 gives 50.2, which rounds to 50, and 255 gives 100.
std::uint32_t raw_percent(std::uint8_t value) {
    return common::saturate_round<std::uint32_t>(static_cast<float>(value) * 100.0f / 255.0f);
}

// For example, 0.75 gives 75. The result is not capped at 100 here.
std::uint32_t rumble_percent(float strength) {
    return common::saturate_round<std::uint32_t>(100.0f * strength);
}

// The start and end text is the raw number, the strength text reads like "5/8" and the frequency
// text like "20 Hz". Each fraction comes from the matching slider scale.
CustomEditorValues custom_editor_values(const config::CustomTriggerConfig& c) {
    using K = widgets::SliderKind;  // both triggers share the scales
    return CustomEditorValues{
        .start = {std::to_string(c.start_position), fraction(K::L2CustomStart, c.start_position)},
        .end = {std::to_string(c.end_position), fraction(K::L2CustomEnd, c.end_position)},
        .strength = {fmt::format("{}/8", c.strength), fraction(K::L2CustomStrength, c.strength)},
        .frequency = {fmt::format("{} Hz", c.frequency), fraction(K::L2CustomFrequency, c.frequency)},
    };
}

// Left gives (200, 0), Right gives (0, 200) and Both gives (200, 200), each held for 400 ms.
void request_motor_test(engine::RumbleRequest& cell, MotorTest test) {
    const std::uint8_t left = test == MotorTest::Right ? 0 : kMotorTestLevel;
    const std::uint8_t right = test == MotorTest::Left ? 0 : kMotorTestLevel;
    cell.request(left, right, kMotorTestMs);
}

// Example: pull 128, deadzone 13, cap 190 give 50 %, 5 % and 75 %, with live text "50% · 128" in
// blue. The fractions are zone ≈ 0.051, fill ≈ 0.502 and cap ≈ 0.745. A deadzone above 127 is
// drawn at half the track while its text still shows the full share. A cap below about 38 has its
// line held at 15 %.
TravelBarNumbers travel_bar_numbers(std::uint8_t pull, std::uint8_t deadzone, std::uint8_t hair_cap) {
    TravelBarNumbers n;
    n.pull_percent = common::saturate_round<std::uint32_t>(100.0f * (static_cast<float>(pull) / 255.0f));
    n.deadzone_percent = raw_percent(deadzone);
    n.cap_percent = raw_percent(hair_cap);
    n.live_text = fmt::format("{}% · {}", n.pull_percent, pull);
    n.live_colour = pull >= 5 ? kBlue : kSecondary;
    n.zone_fraction = std::min(static_cast<float>(deadzone) / 255.0f, 0.5f);
    n.fill_fraction = std::min(static_cast<float>(pull) / 255.0f, 1.0f);
    n.cap_fraction = std::min(std::max(0.15f, static_cast<float>(hair_cap) / 255.0f), 1.0f);
    return n;
}

gui::Element trigger_travel_bar(std::string label, std::uint8_t pull, std::uint8_t deadzone, std::uint8_t hair_cap,
                                std::string mode_name, bool override_on) {
    // The header puts the label and mode name on the left and the live reading on the right. The
    // mode name is blue only while the override is on.
    const TravelBarNumbers n = travel_bar_numbers(pull, deadzone, hair_cap);
    gui::Element header =
        gui::div()
            .flex_row()
            .items_center()
            .justify_between()
            .child(gui::div()
                       .flex_row()
                       .items_center()
                       .gap(rem(0.5f))
                       .child(gui::text(std::move(label)).text_size(rem(0.875f)).font_weight(500).text_color(kPrimary))
                       .child(gui::text(std::move(mode_name))
                                  .text_size(rem(0.75f))
                                  .font_weight(400)
                                  .text_color(override_on ? kBlue : kMuted)))
            .child(gui::text(n.live_text)
                       .text_size(px(widgets::kLabelPx))
                       .font_family(widgets::kMonoFamily)
                       .text_color(n.live_colour));
    // Children paint in order: the red deadzone zone, then the blue pull fill over it, then the 2
    // px cap line. The line's -1 px margin centres it on the cap fraction.
    gui::Element track = gui::div()
                             .relative()
                             .w_full()
                             .h(px(12))
                             .rounded(6)
                             .bg(kInset)
                             .border(1, kStrongBorder)
                             .overflow_hidden()
                             .child(gui::div()
                                        .absolute()
                                        .top(px(0))
                                        .bottom(px(0))
                                        .left(px(0))
                                        .w(pct(n.zone_fraction * 100.0f))
                                        .bg(widgets::alpha255(kDanger, 58)))
                             .child(gui::div()
                                        .absolute()
                                        .top(px(0))
                                        .bottom(px(0))
                                        .left(px(0))
                                        .w(pct(n.fill_fraction * 100.0f))
                                        .bg(kBlue))
                             .child(gui::div()
                                        .absolute()
                                        .top(px(0))
                                        .bottom(px(0))
                                        .left(pct(n.cap_fraction * 100.0f))
                                        .ml(px(-1))
                                        .w(px(2))
                                        .bg(kPrimary));
    gui::Element thresholds = gui::div()
                                  .flex_row()
                                  .items_center()
                                  .justify_between()
                                  .text_size(rem(0.75f))
                                  .text_color(kMuted)
                                  .child(gui::text(fmt::format("Deadzone {}%", n.deadzone_percent)))
                                  .child(gui::text(fmt::format("Hair cap {}%", n.cap_percent)));
    // flex_1 with min_w(0) lets two bars share a row and shrink below their content width.
    return gui::div()
        .flex_col()
        .flex_1()
        .min_w(px(0))
        .gap(rem(0.5f))
        .child(std::move(header))
        .child(std::move(track))
        .child(std::move(thresholds));
}

}  // namespace tindrale::ui
