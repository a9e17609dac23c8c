#pragma once
// The Motion & remap page's values that need no view: button names, the remap grid's texts and
// colours, the chip tables with their selection rules, the flick-stick step buttons, the macro step
// line and the motion readout.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/model.h"
#include "engine/session/snapshot.h"

namespace tindrale::ui {

// ---- buttons ----

// "Off", "Cross" … "Mic Mute", "D-Up" … "D-Right", by PadButton value.
std::string_view button_display_name(config::PadButton button);
// The button with value `value` (1..18); None for anything else.
config::PadButton pad_button(std::uint8_t value);

// ---- remap grid ----

inline constexpr float kDimmedOpacity = 0.45f;

// Remapped buttons plus bound buttons, over all 18 ("{} customized" or "1:1 default").
unsigned customized_count(const config::ControllerProfile& profile);
std::string customized_text(const config::ControllerProfile& profile);

bool is_customized(const config::ControllerProfile& profile, config::PadButton button);

struct ColouredText {
    std::string text;
    std::uint32_t colour = 0;
    bool operator==(const ColouredText&) const = default;
};
// The state label at the right of a source cell.
ColouredText source_state_label(const config::ControllerProfile& profile, config::PadButton button);

// Background and border of a source cell.
struct CellLook {
    std::uint32_t background = 0;
    std::uint32_t border = 0;
    bool operator==(const CellLook&) const = default;
};
CellLook source_cell_look(bool selected, bool customized);

// "Remap {} → {}".
std::string remap_heading(config::PadButton source, config::PadButton target);

// S sends what T sent, T sends S.
void swap_remap(config::ButtonMap& map, config::PadButton source, config::PadButton target);

// ---- action editor ----

struct QuickHotkey {
    std::string_view label;
    std::uint16_t vk;
    std::uint8_t modifiers;
};
inline constexpr std::array<QuickHotkey, 8> kQuickHotkeys{{{"Ctrl+Shift+M", 0x4D, 3},
                                                            {"Ctrl+Shift+D", 0x44, 3},
                                                            {"F13", 0x7C, 0},
                                                            {"F14", 0x7D, 0},
                                                            {"F15", 0x7E, 0},
                                                            {"F16", 0x7F, 0},
                                                            {"PrintScr", 0x2C, 0},
                                                            {"Alt+F10", 0x79, 4}}};

// The media chips in their row order.
inline constexpr std::array<config::MediaKey, 6> kMediaChips{config::MediaKey::VolumeMute, config::MediaKey::VolumeDown,
                                                             config::MediaKey::VolumeUp,   config::MediaKey::PlayPause,
                                                             config::MediaKey::PrevTrack,  config::MediaKey::NextTrack};

bool quick_hotkey_selected(const config::ButtonAction& action, const QuickHotkey& row);

// ---- macro editor ----

inline constexpr std::array<std::uint16_t, 4> kMacroDelays{25, 50, 100, 250};

// The shown steps joined by " → ", or the empty-macro text.
std::string macro_step_line(const config::ButtonAction& action);

// The action after "Undo step": one step fewer (the slot keeps its values), or None from one step.
// Nothing to undo (not a macro, or no steps) gives nullopt.
std::optional<config::ButtonAction> undo_macro_step(const config::ButtonAction& action);

// ---- turbo ----

inline constexpr std::array<config::PadButton, 14> kTurboTargets{
    config::PadButton::Cross,  config::PadButton::Circle,  config::PadButton::Square,   config::PadButton::Triangle,
    config::PadButton::L1,     config::PadButton::R1,      config::PadButton::L2,       config::PadButton::R2,
    config::PadButton::L3,     config::PadButton::R3,      config::PadButton::DpadUp,   config::PadButton::DpadDown,
    config::PadButton::DpadLeft, config::PadButton::DpadRight};
inline constexpr std::array<std::uint8_t, 4> kTurboRates{5, 10, 15, 20};

// ---- touchpad, gyro and flick stick ----

struct FactorChip {
    std::string_view label;
    float factor;
};
// Shared by the touchpad and the gyro sensitivity rows.
inline constexpr std::array<FactorChip, 4> kSensitivityChips{{{"0.5x", 0.5f}, {"1.0x", 1.0f}, {"1.5x", 1.5f}, {"2.0x", 2.0f}}};
inline constexpr float kSensitivityTolerance = 0.01f;

struct GyroModeChip {
    std::string_view label;
    config::GyroActivation mode;
};
inline constexpr std::array<GyroModeChip, 7> kGyroModeChips{{{"Off", config::GyroActivation::Off},
                                                              {"Hold L2", config::GyroActivation::HoldL2},
                                                              {"Hold L1", config::GyroActivation::HoldL1},
                                                              {"Hold R2", config::GyroActivation::HoldR2},
                                                              {"Hold R1", config::GyroActivation::HoldR1},
                                                              {"Touchpad", config::GyroActivation::TouchpadTouch},
                                                              {"Always On", config::GyroActivation::AlwaysOn}}};
struct GyroOutputChip {
    std::string_view label;
    config::GyroOutput output;
};
inline constexpr std::array<GyroOutputChip, 2> kGyroOutputChips{
    {{"Mouse", config::GyroOutput::Mouse}, {"Right Stick", config::GyroOutput::RightStick}}};

struct FlickPreset {
    std::string_view label;
    float counts;
};
inline constexpr std::array<FlickPreset, 5> kFlickPresets{
    {{"2k", 2000.0f}, {"4k", 4000.0f}, {"8k", 8000.0f}, {"12k", 12000.0f}, {"16k", 16000.0f}}};
inline constexpr float kFlickPresetTolerance = 100.0f;

struct FlickSpeed {
    std::string_view label;
    std::uint16_t ms;
};
inline constexpr std::array<FlickSpeed, 3> kFlickSpeeds{{{"Snappy (40ms)", 40}, {"Fast (80ms)", 80}, {"Smooth (130ms)", 130}}};

inline constexpr std::array<FactorChip, 3> kFlickThresholds{{{"65%", 0.65f}, {"80%", 0.80f}, {"90%", 0.90f}}};
inline constexpr float kFlickThresholdTolerance = 0.02f;

inline constexpr float kFlickCountsStep = 500.0f;
inline constexpr float kFlickCountsMin = 200.0f;
inline constexpr float kFlickCountsMax = 40000.0f;

// A chip for a stored decimal: the stored value lies strictly within the tolerance (never for NaN).
bool within_tolerance(float stored, float chip, float tolerance);

// "-500": floor 200, no ceiling; "+500": ceiling 40 000, no floor. An undefined count goes to the
// limit of the step's own direction.
float flick_counts_down(float counts);
float flick_counts_up(float counts);

// "360° counts: {} px", the count rounded (negative or undefined shows 0).
std::string flick_counts_text(float counts);

// The warning under the flick-stick controls, or none.
std::optional<std::string_view> flick_warning(const config::ControllerProfile& profile);

// "{:.1}°/s" for the gyro deadzone.
std::string gyro_deadzone_text(float deadzone);

// The two lines of the motion readout; a null controller reads zeros.
struct MotionReadout {
    std::string gyro;
    std::string accel;
};
MotionReadout motion_readout(const engine::ControllerSnapshot* controller);

}  // namespace tindrale::ui
