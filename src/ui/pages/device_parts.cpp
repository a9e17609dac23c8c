/*
 * Turns lightbar settings, controller snapshots and profile values into the texts, colours and
 * yes/no decisions that the Lighting, Audio and Device info pages display, and builds a few small
 * layout pieces those pages share. The colour helpers chain together: picker_status asks
 * shown_colour, which asks custom_colour_in_effect, and uses dot_fill for the swatch.
 * device_info_fields fills twelve label/value pairs in a fixed order, and device_info_text reads
 * them back by index, so both must keep the same order. No function here keeps state; each works
 * only from its arguments and the constants below.
 */
#include "ui/pages/device_parts.h"

#include <cmath>
#include <cstddef>
#include <utility>

#include <fmt/format.h>

#include "common/saturate.h"
#include "common/utf.h"
#include "ui/widgets/controls.h"
#include "ui/widgets/palette.h"

namespace tindrale::ui {

namespace {

using namespace widgets::colour;

// Swatch fill used when neither the profile override nor a lit controller supplies a colour.
constexpr std::uint32_t kNativeSwatch = 0x3B82F6;
// All channels zero: picker_status reads it as "LED off" and dot_fill swaps it for the card
// colour.
constexpr Rgb kBlack{0, 0, 0};

// In these modes the lightbar colour varies, so the profile's fixed RGB is not what the bar shows.
bool changing_colour_mode(config::LightbarMode mode) {
    return mode == config::LightbarMode::Rainbow || mode == config::LightbarMode::BatteryIndicator;
}

// Rounds through common::saturate_round into a uint32 and prints it with no decimals; 59.6 prints
// "60".
std::string whole_number(float v) { return fmt::format("{}", common::saturate_round<std::uint32_t>(v)); }

}  // namespace

// Two uppercase hex digits per channel: {255, 8, 0} gives "#FF0800".
std::string rgb_caption(const Rgb& c) { return fmt::format("#{:02X}{:02X}{:02X}", c[0], c[1], c[2]); }

// With the override on in Rainbow or Battery mode this is still false.
bool custom_colour_in_effect(const LightbarSettings& s) { return s.override_on && !changing_colour_mode(s.mode); }

// A null controller and an unlit one both fall back to s.rgb, so with the override off and nothing
// lit the profile colour is still returned, though picker_status does not show it in that case.
Rgb shown_colour(const LightbarSettings& s, const engine::ControllerSnapshot* controller) {
    if (custom_colour_in_effect(s)) return s.rgb;
    if (controller != nullptr && controller->lightbar_lit) return controller->lightbar;
    return s.rgb;
}

// Cases are tried in order: override off and bar unlit gives the native caption; override on in a
// changing mode gives the mode caption; an all-zero shown colour gives "LED off"; anything else
// gives the monospaced hex caption. Example: override off, controller lit at {0, 0, 255} reaches
// the last case and reads "#0000FF".
PickerStatus picker_status(const LightbarSettings& s, const engine::ControllerSnapshot* controller) {
    const bool lit = controller != nullptr && controller->lightbar_lit;
    const Rgb shown = shown_colour(s, controller);
    if (!s.override_on && !lit) return {{"Native or game default", kSecondary, false}, kNativeSwatch};
    if (s.override_on && changing_colour_mode(s.mode)) {
        const char* name = s.mode == config::LightbarMode::Rainbow ? "Rainbow" : "Battery";
        // dot_fill keeps a black shown colour visible.
        return {{fmt::format("{} mode active", name), kSecondary, false}, dot_fill(shown)};
    }
    // Checked after the mode case, so with the override on Rainbow or Battery never reads "LED
    // off", even when the shown colour is black.
    if (shown == kBlack) return {{"LED off", kSecondary, false}, kCard};
    return {{rgb_caption(shown), kPrimary, true}, rgb_hex(shown)};
}

// Infinity and NaN become 0 before rounding; the hue is not wrapped, so 400.4 reads "Hue 400°".
std::string hue_readout(float hue) {
    return fmt::format("Hue {}°", whole_number(std::isfinite(hue) ? hue : 0.0f));
}

// 0.456 becomes 45.6 and reads "46%".
std::string percent_text(float fraction) { return fmt::format("{}%", whole_number(fraction * 100.0f)); }

// Clamped to [0, 1] by common::limit_setting.
float unit_position(float v) { return common::limit_setting(v, 0.0f, 1.0f); }

std::uint32_t dot_fill(const Rgb& c) { return c == kBlack ? kCard : rgb_hex(c); }

// A 0.05 tolerance lets a stored 1.0000001 still select the 1.0x chip; the chips are 0.5 apart, so
// at most one matches.
bool speed_selected(float stored, float chip) { return std::fabs(stored - chip) < 0.05f; }

// The Lighting page adds its Animation speed row only for these two modes.
bool shows_speed_row(config::LightbarMode mode) {
    return mode == config::LightbarMode::Breathing || mode == config::LightbarMode::Rainbow;
}

// Every leading 'P' is removed: "P1" gives "Player 1", "PP3" gives "Player 3", and a label without
// one, such as "X", gives "Player X".
std::string pattern_caption(std::string_view label) {
    if (label == "Off") return "All off";
    while (!label.empty() && label.front() == 'P') label.remove_prefix(1);
    return fmt::format("Player {}", label);
}

// cloak_enabled counts only while the engine runs: virtual mic on with the engine stopped shows
// the hint even if cloaking was enabled.
bool shows_cloak_hint(const CloakFacts& f) { return f.virtual_mic && !(f.engine_running && f.cloak_enabled); }

// Does not look at virtual_mic or the engine, only at emulation and hidhide.
bool shows_cloak_button(const CloakFacts& f) { return f.emulation_on && f.hidhide; }

// True only while cloaking is possible and a running engine is not yet cloaking; with the engine
// stopped the switch asks for nothing.
bool mic_switch_cloaks(const CloakFacts& f) {
    return f.hidhide && f.emulation_on && f.engine_running && !f.cloak_enabled;
}

// A muted mic is reported before a headset mic; a null snapshot gives the generic hint.
StatusText mic_status(const engine::ControllerSnapshot* c) {
    if (c != nullptr && c->mic_muted) return {"Muted on controller — press the mute button to unmute.", kAmber, false};
    if (c != nullptr && c->headset_mic) return {"3.5 mm headset microphone detected.", kMuted, false};
    return {"Opens automatically when an app records from the DualSense microphone.", kMuted, false};
}

// Unknown, and any value outside the listed cases, fall through to "Unknown".
std::string_view battery_state_text(protocol::BatteryState state) {
    switch (state) {
        case protocol::BatteryState::Discharging: return "Discharging";
        case protocol::BatteryState::Charging: return "Charging";
        case protocol::BatteryState::Full: return "Full";
        case protocol::BatteryState::Error: return "Temp/Volt Err";
        case protocol::BatteryState::Unknown: break;
    }
    return "Unknown";
}

// Each step decodes one code point at pos and re-encodes it, advancing by the decoded length, so
// the result is rebuilt as UTF-8. NULs at either end are stripped before the white-space trim, so
// NUL padding after trailing spaces cannot keep those spaces from being trimmed.
std::string firmware_build_text(const std::array<std::uint8_t, 20>& bytes) {
    const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string decoded;
    for (std::size_t pos = 0; pos < raw.size();) {
        const common::Utf8CodePoint cp = common::decode_utf8_at(raw, pos);
        common::append_utf8(decoded, cp.value);
        pos += cp.length;
    }
    std::string_view text = decoded;
    while (!text.empty() && text.front() == '\0') text.remove_prefix(1);
    while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
    return std::string(common::trim_unicode_white_space(text));
}

// When disconnected, fixed placeholders are returned and the snapshot's values are not shown. When
// connected, zero or empty values read as a dash or "Unavailable": product_id 0, an all-zero MAC,
// firmware or hardware version 0, an empty build text.
DeviceInfoFields device_info_fields(bool connected, const engine::ControllerSnapshot& c) {
    constexpr const char* kDash = "—";
    constexpr const char* kUnavailable = "Unavailable";
    // 0 reads "Unavailable"; otherwise eight hex digits, so 0x110 reads "0x00000110".
    const auto hex32 = [&](std::uint32_t v) { return v == 0 ? std::string(kUnavailable) : fmt::format("0x{:08X}", v); };
    // An all-zero address counts as unknown.
    const bool mac_known = c.mac != std::array<std::uint8_t, 6>{};
    std::string build = firmware_build_text(c.build_info);
    const char* jack = c.headphones ? "Jack In" : "No Jack";
    // Muted wins over headset, which wins over the internal mic.
    const char* mic = c.mic_muted ? "Mic Muted" : c.headset_mic ? "Mic Ready" : "Internal Mic";
    if (!connected) {
        return {{{"Controller Model", "Disconnected", false},
                 {"VID : PID", kDash, true},
                 {"MAC Address", kUnavailable, true},
                 {"Transport", kDash, false},
                 {"Firmware Version", kUnavailable, true},
                 {"Firmware Build", kUnavailable, true},
                 {"Hardware Version", kUnavailable, true},
                 {"Battery", kDash, true},
                 {"Polling Rate", kDash, true},
                 {"Connection Time", "00:00:00", true},
                 {"Idle Time", "00:00:00", true},
                 {"Audio / Mic", kDash, false}}};
    }
    // A NaN rate (never published, but a float all the same) reads 0 Hz.
    const float rate = std::isnan(c.polling_rate) ? 0.0f : c.polling_rate;
    // The order here must match the indices device_info_text reads, 0 to 11.
    return {{{"Controller Model", c.is_edge ? "DualSense Edge" : "DualSense", false},
             {"VID : PID", c.product_id == 0 ? std::string(kDash) : fmt::format("0x054C:0x{:04X}", c.product_id), true},
             {"MAC Address",
              mac_known ? fmt::format("{:02X}:{:02X}:{:02X}:{:02X}:{:02X}:{:02X}", c.mac[0], c.mac[1], c.mac[2], c.mac[3],
                                      c.mac[4], c.mac[5])
                        : std::string(kUnavailable),
              true},
             {"Transport", c.transport == protocol::Transport::Bluetooth ? "Bluetooth" : "USB", false},
             {"Firmware Version", hex32(c.firmware_version), true},
             {"Firmware Build", build.empty() ? std::string(kUnavailable) : std::move(build), true},
             {"Hardware Version", hex32(c.hardware_version), true},
             {"Battery", fmt::format("{}% ({})", c.battery_percent, battery_state_text(c.battery_state)), true},
             {"Polling Rate", fmt::format("{} Hz", whole_number(rate)), true},
             {"Connection Time", session_time(c.connected_secs), true},
             {"Idle Time", session_time(c.idle_secs), true},
             {"Audio / Mic", fmt::format("{} · {}", jack, mic), false}}};
}

// The caller's value sets the top padding in rem.
gui::Element section(float space_rem) {
    return gui::div().flex_col().border_t(1).border_color(kBorder).pt(gui::rem(space_rem));
}

gui::Element chip_row() { return gui::div().flex_row().w_full().gap(gui::rem(0.5)); }

// flex_1 with a zero minimum width splits the row equally and lets chips narrow below their label
// width.
gui::Element equal_chip(std::string id, std::string_view label, bool selected) {
    return widgets::chip(std::move(id), std::string(label), selected).flex_1().min_w(gui::px(0));
}

gui::Element labelled_group(const char* label, gui::Element row) {
    return gui::div()
        .flex_col()
        .gap(gui::rem(0.5))
        .child(gui::text(label).text_size(gui::px(widgets::kLabelPx)).text_color(kSecondary))
        .child(std::move(row));
}

// Reads fields by position only; index 5 is the Firmware Build value, printed under "Build Date".
std::string device_info_text(const DeviceInfoFields& f) {
    return fmt::format(
        "Model: {}\nVID:PID: {}\nMAC: {}\nTransport: {}\nFirmware: {}\nBuild Date: {}\nHardware: {}\nBattery: {}\n"
        "Polling: {}\nConnected: {}\nIdle: {}\nAudio: {}",
        f[0].value, f[1].value, f[2].value, f[3].value, f[4].value, f[5].value, f[6].value, f[7].value, f[8].value,
        f[9].value, f[10].value, f[11].value);
}

// Packs the six bytes with mac[0] as the lowest byte: {0x01, 0x02, 0, 0, 0, 0} gives 0x0201. USB
// controllers, a null snapshot and an all-zero address give nullopt.
std::optional<std::uint64_t> disconnect_address(const engine::ControllerSnapshot* c) {
    if (c == nullptr || c->transport != protocol::Transport::Bluetooth) return std::nullopt;
    std::uint64_t mac = 0;
    for (std::size_t i = 0; i < c->mac.size(); ++i) mac |= static_cast<std::uint64_t>(c->mac[i]) << (8 * i);
    if (mac == 0) return std::nullopt;
    return mac;
}

}  // namespace tindrale::ui
