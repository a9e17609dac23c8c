#pragma once
// The parts of the Lighting & LEDs, Audio & mic and Device info pages that need no view: chip
// tables, value texts, selection rules, the colour status, the audio hints and the device
// information values with their clipboard text.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/model.h"
#include "engine/session/snapshot.h"
#include "gui/element.h"
#include "ui/pages/overview_parts.h"

namespace tindrale::ui {

using engine::Rgb;

// ---- colours ----

// 0xRRGGBB for painting.
constexpr std::uint32_t rgb_hex(const Rgb& c) {
    return static_cast<std::uint32_t>(c[0]) << 16 | static_cast<std::uint32_t>(c[1]) << 8 | c[2];
}
// The colour `widgets::hsv_to_rgb` returns (red lowest).
constexpr Rgb rgb_from_low_red(std::uint32_t packed) {
    return {static_cast<std::uint8_t>(packed & 0xFF), static_cast<std::uint8_t>((packed >> 8) & 0xFF),
            static_cast<std::uint8_t>((packed >> 16) & 0xFF)};
}
// "#RRGGBB".
std::string rgb_caption(const Rgb& c);

// ---- Lighting & LEDs ----

// The profile drives the lightbar with its own colour (not Rainbow or Battery).
bool custom_colour_in_effect(const LightbarSettings& settings);
// What the preview and the status line show: the profile's colour while it is in effect, else the
// selected controller's lit colour, else the profile's colour.
Rgb shown_colour(const LightbarSettings& settings, const engine::ControllerSnapshot* controller);

// The colour status line and the preview swatch's fill.
struct PickerStatus {
    StatusText text;
    std::uint32_t swatch = 0;
    bool operator==(const PickerStatus&) const = default;
};
PickerStatus picker_status(const LightbarSettings& settings, const engine::ControllerSnapshot* controller);

// "Hue {}°" with the whole degree nearest to `hue` (non-finite hue reads 0).
std::string hue_readout(float hue);
// "{}%" with the whole percent nearest to fraction × 100; negative and NaN read 0.
std::string percent_text(float fraction);

// A colour-square axis position (0..1) clamped, NaN at 0.
float unit_position(float v);
// The fill of a colour dot: black shows as the card colour so it stays visible.
std::uint32_t dot_fill(const Rgb& c);

struct SpeedChip {
    std::string_view label;
    float speed;
};
inline constexpr std::array<SpeedChip, 4> kSpeedChips{{{"0.5x", 0.5f}, {"1.0x", 1.0f}, {"1.5x", 1.5f}, {"2.0x", 2.0f}}};
bool speed_selected(float stored, float chip);
bool shows_speed_row(config::LightbarMode mode);

struct PatternChip {
    std::string_view label;
    std::uint8_t mask;
};
inline constexpr std::array<PatternChip, 5> kPatternChips{{{"Off", 0}, {"P1", 4}, {"P2", 10}, {"P3", 21}, {"P4", 27}}};
// "All off" for "Off", else "Player {}" with the label's leading P's removed.
std::string pattern_caption(std::string_view label);

template <class E>
struct LabelledChip {
    std::string_view label;
    E value;
};
inline constexpr std::array<LabelledChip<config::PlayerLedBrightness>, 3> kLedBrightnessChips{
    {{"High", config::PlayerLedBrightness::High},
     {"Medium", config::PlayerLedBrightness::Medium},
     {"Low", config::PlayerLedBrightness::Low}}};
inline constexpr std::array<LabelledChip<config::MicMuteLedMode>, 4> kMuteLedChips{
    {{"Native", config::MicMuteLedMode::Native},
     {"Off", config::MicMuteLedMode::Off},
     {"Solid", config::MicMuteLedMode::Solid},
     {"Pulse", config::MicMuteLedMode::Pulse}}};
inline constexpr std::array<std::uint8_t, 3> kThresholdChips{15, 20, 30};
inline constexpr std::array<LabelledChip<std::uint16_t>, 4> kIdleDimChips{{{"Off", 0}, {"1m", 60}, {"3m", 180}, {"5m", 300}}};

// ---- Audio & mic ----

inline constexpr std::array<LabelledChip<config::BtAudioRoute>, 3> kOutputRouteChips{
    {{"Auto", config::BtAudioRoute::Auto},
     {"Built-in speaker", config::BtAudioRoute::Speaker},
     {"Headphone jack", config::BtAudioRoute::Headphones}}};
inline constexpr std::array<LabelledChip<config::BtMicRoute>, 3> kInputRouteChips{
    {{"Auto", config::BtMicRoute::Auto},
     {"Built-in mic", config::BtMicRoute::Internal},
     {"Headset jack", config::BtMicRoute::Headset}}};


// What the cloaking decisions look at.
struct CloakFacts {
    bool virtual_mic = false;
    bool emulation_on = false;  // the profile's emulation is not None
    bool hidhide = false;
    bool engine_running = false;
    bool cloak_enabled = false;  // the running engine's flag
};
// The hint asking for cloaking: the virtual microphone is on and no running engine cloaks.
bool shows_cloak_hint(const CloakFacts& f);
// Its "Enable cloaking" button.
bool shows_cloak_button(const CloakFacts& f);
// Switching the virtual microphone on asks the engine to cloak.
bool mic_switch_cloaks(const CloakFacts& f);

StatusText mic_status(const engine::ControllerSnapshot* controller);

// ---- pieces of the Lighting and Audio pages ----

// A 1 px top border and the space under it, opening a section of a card.
gui::Element section(float space_rem);
// A full-width row of chips.
gui::Element chip_row();
// A chip that shares its row equally with the others.
gui::Element equal_chip(std::string id, std::string_view label, bool selected);
// A 13 px label over a row.
gui::Element labelled_group(const char* label, gui::Element row);

// ---- Device info ----

struct InfoField {
    std::string_view label;
    std::string value;
    bool mono = false;
    bool operator==(const InfoField&) const = default;
};
using DeviceInfoFields = std::array<InfoField, 12>;

// The twelve values; `connected` is whether any controller is connected, `shown` the selected
// record (a blank one when none is selected).
DeviceInfoFields device_info_fields(bool connected, const engine::ControllerSnapshot& shown);
// The clipboard text of those values.
std::string device_info_text(const DeviceInfoFields& fields);
// The firmware build bytes as text: invalid UTF-8 replaced, NULs then white space trimmed.
std::string firmware_build_text(const std::array<std::uint8_t, 20>& bytes);
std::string_view battery_state_text(protocol::BatteryState state);

inline constexpr std::array<LabelledChip<std::uint16_t>, 6> kBtIdleChips{
    {{"Off", 0}, {"5m", 5}, {"10m", 10}, {"15m", 15}, {"20m", 20}, {"30m", 30}}};
inline constexpr std::array<std::string_view, 8> kSupportedFeatures{
    "Adaptive Triggers", "Lightbar RGB", "Player Indicator LEDs", "Mic Mute LED",
    "LED Brightness",    "Touchpad",     "Motion IMU",            "Dual Rumble Motors"};

// The address "Disconnect Now" drops: only for a selected Bluetooth controller with a known address.
std::optional<std::uint64_t> disconnect_address(const engine::ControllerSnapshot* selected);

}  // namespace tindrale::ui
