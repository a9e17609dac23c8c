#pragma once
// The pieces of the trigger controls that need no view: preset names and descriptions, the
// hair-cap steps, the percentages the sliders and bars show, the custom editor's slider values
// and the live travel bar.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/model.h"
#include "engine/session/session_cells.h"
#include "gui/element.h"

namespace tindrale::ui {

// Chip label of each trigger preset, by its value (also the travel bar's mode name).
inline constexpr std::array<std::string_view, 10> kTriggerPresetLabels{
    "Off", "Soft", "Rigid", "Weapon", "Bow", "Slope", "Pulse", "Machine", "Galloping", "Custom"};
inline constexpr std::array<std::string_view, 10> kTriggerPresetDescriptions{
    "No motorized resistance",
    "Light continuous spring tension",
    "Firm continuous spring tension",
    "Crisp snap-break wall halfway down",
    "Progressive draw tension with string snap-back",
    "Smoothly ramping resistance across travel",
    "Rapid rhythmic vibration feedback",
    "Dual-amplitude automatic weapon cycling",
    "Rhythmic dual-pulse galloping cadence",
    "Custom adaptive trigger parameters"};

// A stored value outside the table reads as "Off".
std::string_view trigger_preset_label(config::TriggerPreset preset);
std::string_view trigger_preset_description(config::TriggerPreset preset);

struct HairCapStep {
    std::string_view label;
    std::uint8_t value;
};
// Raw trigger units, not exact shares of 255.
inline constexpr std::array<HairCapStep, 4> kHairCapSteps{{{"Full", 255}, {"75%", 190}, {"50%", 128}, {"25%", 64}}};

inline constexpr std::array<std::string_view, 7> kCustomTriggerModeLabels{"Feedback", "Weapon",    "Bow",      "Slope",
                                                                          "Vibration", "Machine", "Galloping"};

// round(v * 100 / 255) for a raw 0..255 trigger value.
std::uint32_t raw_percent(std::uint8_t value);
// The rumble intensity as a whole percentage (negative and NaN give 0).
std::uint32_t rumble_percent(float strength);

// One slider of the custom trigger editor: the text beside it and the share of its track.
struct SliderValue {
    std::string text;
    float fraction = 0;
    bool operator==(const SliderValue&) const = default;
};
struct CustomEditorValues {
    SliderValue start, end, strength, frequency;
};
CustomEditorValues custom_editor_values(const config::CustomTriggerConfig& config);

// What the travel bar shows, derived from its arguments.
struct TravelBarNumbers {
    std::uint32_t pull_percent = 0;
    std::uint32_t deadzone_percent = 0;
    std::uint32_t cap_percent = 0;
    std::string live_text;           // "{}% · {}"
    std::uint32_t live_colour = 0;   // blue from a pull of 5 on
    float zone_fraction = 0;         // of the track, at most 0.5
    float fill_fraction = 0;         // of the track
    float cap_fraction = 0;          // line centre, at least 0.15
};
TravelBarNumbers travel_bar_numbers(std::uint8_t pull, std::uint8_t deadzone, std::uint8_t hair_cap);

// The three motor tests of the Triggers & haptics page.
enum class MotorTest : std::uint8_t { Left, Right, Both };
inline constexpr std::uint8_t kMotorTestLevel = 200;
inline constexpr std::uint16_t kMotorTestMs = 400;
// Publishes the next request (the cell stores the length before the word that carries the id).
void request_motor_test(engine::RumbleRequest& cell, MotorTest test);

// One trigger's live travel against its deadzone and hair-trigger cap.
gui::Element trigger_travel_bar(std::string label, std::uint8_t pull, std::uint8_t deadzone, std::uint8_t hair_cap,
                                std::string mode_name, bool override_on);

}  // namespace tindrale::ui
