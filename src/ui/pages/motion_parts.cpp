/*
 * Turns profile data into the Motion & remap page's texts, colours and edits, with no view
 * involved. A button's value indexes the name table and, minus one, the profile's button_map and
 * action_map. The grid's count, flag, label and cell look all read those two arrays, and the mic
 * flag takes priority for MicMute. The remaining functions edit a button map or macro by value,
 * pick chips by tolerance, step flick counts within limits and format readouts.
 */
#include "ui/pages/motion_parts.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "common/saturate.h"
#include "engine/session/keyboard.h"
#include "ui/action_label.h"
#include "ui/widgets/palette.h"

namespace tindrale::ui {

using namespace widgets::colour;

namespace {
// Indexed directly by PadButton value, so slot 0 ("Off") also serves None and any out-of-range
// value.
constexpr std::array<std::string_view, 19> kButtonNames{
    "Off", "Cross",   "Circle", "Square",   "Triangle", "L1",   "R1",     "L2",     "R2",     "L3",
    "R3",  "Options", "Create", "Touchpad", "Mic Mute", "D-Up", "D-Down", "D-Left", "D-Right"};

// Value 1 maps to slot 0; callers check is_button first, since None would wrap this unsigned
// subtraction to a huge index.
std::size_t index_of(config::PadButton button) { return static_cast<std::size_t>(button) - 1; }
bool is_button(config::PadButton button) {
    return button != config::PadButton::None && static_cast<std::size_t>(button) <= config::kButtonCount;
}
}  // namespace

std::string_view button_display_name(config::PadButton button) {
    const auto value = static_cast<std::size_t>(button);
    return value < kButtonNames.size() ? kButtonNames[value] : kButtonNames[0];
}

config::PadButton pad_button(std::uint8_t value) {
    return value >= 1 && value <= config::kButtonCount ? static_cast<config::PadButton>(value) : config::PadButton::None;
}

// Remapping and binding count separately, so one slot can add two: Cross sent as Circle and also
// bound to an action counts 2. Slot i is unremapped when it holds button i + 1.
unsigned customized_count(const config::ControllerProfile& profile) {
    unsigned count = 0;
    for (std::size_t i = 0; i < config::kButtonCount; ++i) {
        if (profile.button_map[i] != static_cast<config::PadButton>(i + 1)) ++count;
        if (!profile.action_map[i].is_none()) ++count;
    }
    return count;
}

std::string customized_text(const config::ControllerProfile& profile) {
    const unsigned count = customized_count(profile);
    return count > 0 ? fmt::format("{} customized", count) : std::string("1:1 default");
}

bool is_customized(const config::ControllerProfile& profile, config::PadButton button) {
    if (!is_button(button)) return false;
    const std::size_t i = index_of(button);
    // The mic flag marks MicMute as customized even with an identity entry and no action.
    if (button == config::PadButton::MicMute && profile.mic_button_controls_windows_mic) return true;
    return profile.button_map[i] != button || !profile.action_map[i].is_none();
}

ColouredText source_state_label(const config::ControllerProfile& profile, config::PadButton button) {
    if (!is_button(button)) return {std::string(button_display_name(button)), kMuted};
    const std::size_t i = index_of(button);
    // Checks run in priority order: the mic flag, then a bound action, then the remap. A bound
    // button therefore shows its action label even if it is also remapped.
    if (button == config::PadButton::MicMute && profile.mic_button_controls_windows_mic) return {"Win Mic", kGreen};
    if (!profile.action_map[i].is_none()) return {action_label(profile.action_map[i]), kBlue};
    const config::PadButton target = profile.button_map[i];
    if (target == button) return {std::string(button_display_name(button)), kMuted};
    if (target == config::PadButton::None) return {"→ Off", kDanger};
    return {fmt::format("→ {}", button_display_name(target)), kBlue};
}

// Selection wins over customization: a selected customized cell still gets the raised look.
CellLook source_cell_look(bool selected, bool customized) {
    if (selected) return {kRaised, kBlue};
    if (customized) return {kControl, kStrongBorder};
    return {kInset, kBorder};
}

std::string remap_heading(config::PadButton source, config::PadButton target) {
    return fmt::format("Remap {} → {}", button_display_name(source), button_display_name(target));
}

// With an identity map, source Cross and target Circle, Cross's slot takes Circle's entry (Circle)
// and Circle's slot takes Cross. The target's entry is read before either write, and the target
// slot always receives the source button itself.
void swap_remap(config::ButtonMap& map, config::PadButton source, config::PadButton target) {
    if (!is_button(source) || !is_button(target) || source == target) return;
    const config::PadButton target_entry = map[index_of(target)];
    map[index_of(source)] = target_entry;
    map[index_of(target)] = source;
}

bool quick_hotkey_selected(const config::ButtonAction& action, const QuickHotkey& row) {
    const auto* key = action.as_key();
    // Matches only a key action with the same virtual key and the same modifier bits; an action
    // without a key never matches.
    return key != nullptr && key->vk == row.vk && key->modifiers == row.modifiers;
}

std::string macro_step_line(const config::ButtonAction& action) {
    const auto* macro = action.as_macro();
    if (macro == nullptr || macro->len == 0) return "No macro steps — click + Record step to chain keys";
    std::string line;
    // Clamps len to the slot count so a larger stored len never reads past steps. Two steps read
    // like "A (25ms) → B (50ms)".
    const std::size_t shown = std::min<std::size_t>(macro->len, config::kMacroSlots);
    for (std::size_t i = 0; i < shown; ++i) {
        const config::MacroStep& step = macro->steps[i];
        if (i > 0) line += " → ";
        line += fmt::format("{} ({}ms)", engine::keyboard::hotkey_text(step.vk, step.modifiers), step.delay_ms);
    }
    return line;
}

std::optional<config::ButtonAction> undo_macro_step(const config::ButtonAction& action) {
    const auto* macro = action.as_macro();
    if (macro == nullptr || macro->len == 0) return std::nullopt;
    // Removing the only step returns a default-constructed action rather than an empty macro.
    if (macro->len == 1) return config::ButtonAction{};
    config::ButtonAction::Macro shorter = *macro;
    --shorter.len;
    return config::ButtonAction{shorter};
}

// The comparison is strict: with tolerance 0.01, stored 1.005 selects the 1.0x chip and stored
// 1.02 selects none.
bool within_tolerance(float stored, float chip, float tolerance) { return std::fabs(stored - chip) < tolerance; }

float flick_counts_down(float counts) {
    // From 600 the step gives 100, which is below the floor, so 200 is returned.
    const float lowered = counts - kFlickCountsStep;
    return lowered >= kFlickCountsMin ? lowered : kFlickCountsMin;  // NaN fails the test and takes the floor
}

float flick_counts_up(float counts) {
    // From 39 800 the step gives 40 300, so the ceiling 40 000 is returned.
    const float raised = counts + kFlickCountsStep;
    return raised <= kFlickCountsMax ? raised : kFlickCountsMax;  // NaN fails the test and takes the ceiling
}

std::string flick_counts_text(float counts) {
    return fmt::format("360° counts: {} px", common::saturate_round<std::uint32_t>(counts));
}

std::optional<std::string_view> flick_warning(const config::ControllerProfile& profile) {
    // The output check comes first, so when both conditions hold only the output warning shows.
    if (!profile.flick_stick_enabled) return std::nullopt;
    if (profile.gyro_output != config::GyroOutput::Mouse)
        return "Gyro output is not set to Mouse — Flick Stick only turns horizontally; set Gyro to Mouse for vertical "
               "aiming";
    if (profile.gyro_mode == config::GyroActivation::Off)
        return "Gyro aim is Off — Flick Stick only turns horizontally; enable Gyro (Always On) for vertical aiming";
    return std::nullopt;
}

std::string gyro_deadzone_text(float deadzone) { return fmt::format("{:.1f}°/s", deadzone); }

MotionReadout motion_readout(const engine::ControllerSnapshot* controller) {
    // A default snapshot stands in for a missing controller. The "+" format flag forces a sign, so
    // zero reads +0.0.
    const engine::ControllerSnapshot blank{};
    const engine::ControllerSnapshot& s = controller != nullptr ? *controller : blank;
    return {fmt::format("Gyro  P {:+.1f} · Y {:+.1f} · R {:+.1f} °/s", s.gyro_pitch, s.gyro_yaw, s.gyro_roll),
            fmt::format("Accel X {:+.2f} · Y {:+.2f} · Z {:+.2f} g", s.accel_x, s.accel_y, s.accel_z)};
}

}  // namespace tindrale::ui
