#pragma once
// The Overview's texts and colours that need no view: the lightbar colour status and every line
// of the controller status card, for a selected controller or none.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/model.h"
#include "engine/session/snapshot.h"
#include "gui/element.h"

namespace tindrale::ui {

// A text with its colour (0xRRGGBB) and whether it is set in the numeric family.
struct StatusText {
    std::string text;
    std::uint32_t colour = 0;
    bool mono = false;
    bool operator==(const StatusText&) const = default;
};

struct LightbarSwatch {
    std::string_view name;
    std::array<std::uint8_t, 3> rgb;
};
inline constexpr std::array<LightbarSwatch, 8> kLightbarSwatches{{{"Off", {0x00, 0x00, 0x00}},
                                                                    {"Cobalt", {0x00, 0x66, 0xFF}},
                                                                    {"Ice", {0xD2, 0xE0, 0xF0}},
                                                                    {"Cyan", {0x00, 0xD4, 0xFF}},
                                                                    {"Emerald", {0x00, 0xE0, 0x30}},
                                                                    {"Gold", {0xFF, 0xC4, 0x00}},
                                                                    {"Crimson", {0xFF, 0x00, 0x00}},
                                                                    {"Violet", {0x94, 0x00, 0xFF}}}};

struct LightbarModeChip {
    std::string_view label;
    config::LightbarMode mode;
};
inline constexpr std::array<LightbarModeChip, 5> kLightbarModeChips{{{"Static", config::LightbarMode::Static},
                                                                       {"Breathing", config::LightbarMode::Breathing},
                                                                       {"Rainbow", config::LightbarMode::Rainbow},
                                                                       {"Battery", config::LightbarMode::BatteryIndicator},
                                                                       {"Trigger", config::LightbarMode::TriggerReactive}}};

// The lightbar settings the Overview reads (the built-in ones without a profile).
struct LightbarSettings {
    bool override_on = false;
    config::LightbarMode mode = config::LightbarMode::Static;
    std::array<std::uint8_t, 3> rgb{0, 96, 255};
};

// The colour row's status: text, its colour and family, and the dot's fill.
struct ColourStatus {
    StatusText text;
    std::uint32_t dot = 0;
    bool operator==(const ColourStatus&) const = default;
};
ColourStatus colour_status(const LightbarSettings& settings, const engine::ControllerSnapshot* controller);

// A swatch is selected while the override is on, the mode shows a fixed colour and the colours match.
bool swatch_selected(const LightbarSettings& settings, const std::array<std::uint8_t, 3>& swatch);

std::string_view emulation_name(config::EmulationMode mode);

// The status card's lines; `controller` is null while none is selected.
struct BatteryStatus {
    StatusText text;
    std::uint32_t bar_colour = 0;
    float bar_fraction = 0;
    bool operator==(const BatteryStatus&) const = default;
};
BatteryStatus battery_status(const engine::ControllerSnapshot* controller);

struct PollingStatus {
    StatusText rate;
    StatusText interval;
    bool operator==(const PollingStatus&) const = default;
};
PollingStatus polling_status(const engine::ControllerSnapshot* controller);

std::string session_time(std::uint32_t seconds);  // "{:02}:{:02}:{:02}"
std::string audio_status(const engine::ControllerSnapshot* controller);
std::string connection_text(const engine::ControllerSnapshot* controller);

// The four tiles' values and colours.
struct StatusTiles {
    StatusText emulation, cloak, audio, session;
};
StatusTiles status_tiles(const engine::ControllerSnapshot* controller, config::EmulationMode profile_emulation,
                         bool cloaked);

// One small tile of the status card: label over value.
gui::Element overview_detail_row(std::string_view label, std::string value, std::uint32_t value_colour, bool mono);

}  // namespace tindrale::ui
