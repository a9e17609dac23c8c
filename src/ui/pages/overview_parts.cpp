/*
 * Turns the lightbar settings and an optional controller snapshot into the texts, colours and bar
 * values of the Overview's colour row and status card, and builds the element of one status tile.
 * Each function maps its inputs straight to a result and keeps no state. A null snapshot stands
 * for no selected controller and yields placeholder texts in muted colours. Colours are 0xRRGGBB
 * integers, packed from RGB triples, and a black dot is filled with the inset colour instead.
 * status_tiles builds its tiles from emulation_name, audio_status and session_time.
 */
#include "ui/pages/overview_parts.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "common/saturate.h"
#include "ui/widgets/palette.h"

namespace tindrale::ui {

namespace {

using gui::px;
using gui::rem;
using namespace widgets::colour;

// Packs the bytes as 0xRRGGBB: {0x00, 0x66, 0xFF} gives 0x0066FF.
std::uint32_t packed(const std::array<std::uint8_t, 3>& rgb) {
    return static_cast<std::uint32_t>(rgb[0]) << 16 | static_cast<std::uint32_t>(rgb[1]) << 8 | rgb[2];
}

// In these modes the colour on screen changes over time, so the stored rgb is not what is shown
// and no swatch counts as selected.
bool shows_changing_colour(config::LightbarMode mode) {
    return mode == config::LightbarMode::Rainbow || mode == config::LightbarMode::BatteryIndicator;
}

// Fixed-point text with halves rounded away from zero (the formatter alone rounds ties to even).
std::string fixed(float value, int decimals) {
    // scale is 10^decimals; with 1 decimal, 2.25 scales to 22.5, rounds to 23 and prints as 2.3.
    double scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    return fmt::format("{:.{}f}", common::round_half_away(static_cast<double>(value) * scale) / scale, decimals);
}

}  // namespace

ColourStatus colour_status(const LightbarSettings& s, const engine::ControllerSnapshot* controller) {
    // lit is false without a controller, so the controller fields below are read only when it is
    // non-null.
    const bool lit = controller != nullptr && controller->lightbar_lit;
    if (!s.override_on) {
        // Without the override the dot shows the controller's live colour, or a fixed blue while
        // it is not lit.
        const std::uint32_t colour = lit ? packed(controller->lightbar) : 0x0070FF;
        // Zero happens only when a lit controller reports black; such a dot would be invisible, so
        // the inset colour fills it.
        return {{"Native", kMuted, false}, colour == 0 ? kInset : colour};
    }
    // Rainbow and Battery show the live colour when lit, else the stored rgb.
    if (shows_changing_colour(s.mode)) {
        const std::uint32_t colour = lit ? packed(controller->lightbar) : packed(s.rgb);
        const char* text = s.mode == config::LightbarMode::Rainbow ? "Rainbow" : "Battery";
        return {{text, kMuted, false}, colour == 0 ? kInset : colour};
    }
    // A fixed-colour mode with black stored reads as Off.
    if (packed(s.rgb) == 0) return {{"Off", kMuted, false}, kInset};
    // The stored colour as upper-case hex in the mono family: {0, 96, 255} gives #0060FF.
    return {{fmt::format("#{:02X}{:02X}{:02X}", s.rgb[0], s.rgb[1], s.rgb[2]), kSecondary, true}, packed(s.rgb)};
}

bool swatch_selected(const LightbarSettings& s, const std::array<std::uint8_t, 3>& swatch) {
    return s.override_on && !shows_changing_colour(s.mode) && s.rgb == swatch;
}

std::string_view emulation_name(config::EmulationMode mode) {
    switch (mode) {
        case config::EmulationMode::None: return "Passthrough";
        case config::EmulationMode::Xbox360: return "Xbox 360";
        case config::EmulationMode::DualShock4: return "DualShock 4";
        case config::EmulationMode::DualSense: return "DualSense";
    }
    return "Passthrough";
}

BatteryStatus battery_status(const engine::ControllerSnapshot* c) {
    if (c == nullptr) return {{"—", kMuted, false}, kMuted, 0.0f};
    // Clamps to 100 so the text and bar never exceed full: a report of 130 reads 100% with width
    // 1.0.
    const std::uint8_t p = std::min<std::uint8_t>(c->battery_percent, 100);
    const float width = static_cast<float>(p) / 100.0f;
    // Every line with a controller shares the clamped width and secondary mono text; only the text
    // and bar colour vary.
    auto line = [&](std::string text, std::uint32_t bar) { return BatteryStatus{{std::move(text), kSecondary, true}, bar, width}; };
    switch (c->battery_state) {
        case protocol::BatteryState::Charging: return line(fmt::format("{}% · Charging", p), kGreen);
        case protocol::BatteryState::Full: return line("100% · Full", kGreen);
        default: break;
    }
    // When neither charging nor full: 26-100 green, 11-25 amber, 0-10 danger.
    const std::uint32_t bar = p > 25 ? kGreen : p >= 11 ? kAmber : kDanger;
    return line(fmt::format("{}%", p), bar);
}

PollingStatus polling_status(const engine::ControllerSnapshot* c) {
    if (c == nullptr) return {{"Idle", kMuted, false}, {"Waiting for HID", kMuted, false}};
    const float r = c->polling_rate;
    StatusText rate{fixed(r, 0) + " Hz", kBlue, true};
    // Above half a hertz the interval is 1000 / r ms, so 250 Hz gives 4.0 ms; at or below it no
    // division happens and the interval reads as still measuring.
    if (r > 0.5f) return {std::move(rate), {fixed(1000.0f / r, 1) + " ms interval", kSecondary, true}};
    return {std::move(rate), {"Measuring…", kSecondary, false}};
}

std::string session_time(std::uint32_t s) {
    // Hours do not wrap at 24: 90061 s gives 25:01:01.
    return fmt::format("{:02}:{:02}:{:02}", s / 3600, (s % 3600) / 60, s % 60);
}

std::string audio_status(const engine::ControllerSnapshot* c) {
    if (c == nullptr) return "—";
    // Checked in order, so Bluetooth streaming hides the jack and mic states.
    if (c->speaker_active || c->haptics_active) return "BT streaming";
    if (c->headphones && c->mic_muted) return "Jack · muted";
    if (c->headphones) return "Jack in";
    if (c->mic_muted) return "Mic muted";
    return "Internal mic";
}

std::string connection_text(const engine::ControllerSnapshot* c) {
    if (c == nullptr) return "Connect DualSense over USB or BT";
    return fmt::format("{} · {}", c->is_edge ? "DualSense Edge" : "DualSense",
                       c->transport == hid::Transport::Bluetooth ? "Bluetooth" : "USB direct");
}

StatusTiles status_tiles(const engine::ControllerSnapshot* c, config::EmulationMode profile_emulation, bool cloaked) {
    const std::uint32_t value = c != nullptr ? kPrimary : kMuted;
    // Without a controller the emulation tile falls back to the profile's mode, and the session
    // tile shows a dash in the proportional family.
    return StatusTiles{
        .emulation = {std::string(emulation_name(c != nullptr ? c->emulation : profile_emulation)), value, false},
        .cloak = cloaked ? StatusText{"Protected", kGreen, false} : StatusText{"Off", kMuted, false},
        .audio = {audio_status(c), value, false},
        .session = c != nullptr ? StatusText{session_time(c->connected_secs), value, true} : StatusText{"—", value, false},
    };
}

gui::Element overview_detail_row(std::string_view label, std::string value, std::uint32_t value_colour, bool mono) {
    gui::Element value_text = gui::text(std::move(value)).text_size(px(widgets::kLabelPx)).font_weight(500).text_color(value_colour);
    if (mono) value_text.font_family(widgets::kMonoFamily);
    // min_w(0) lets each flex_1 tile shrink below its text's width, so the tiles share the row.
    return gui::div()
        .flex_col()
        .flex_1()
        .min_w(px(0))
        .py(rem(0.5f))
        .px(rem(0.75f))
        .gap(rem(0.25f))
        .rounded(8)
        .bg(kInset)
        .border(1, kBorder)
        .child(gui::text(std::string(label)).text_size(rem(0.75f)).text_color(kMuted))
        .child(std::move(value_text));
}

}  // namespace tindrale::ui
