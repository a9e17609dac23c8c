#pragma once
// The listeners of the rail, the top bar, the update banner and the Sticks page header. Each
// reaches the view through the listener's weak handle and does nothing when the view is gone.

#include "ui/shell/view.h"

namespace tindrale::ui {

void on_rail_controller(TindraleView& view, Cx& cx);
void on_open_profiles(TindraleView& view, Cx& cx);
void on_open_settings(TindraleView& view, Cx& cx);
void on_swap_sticks(TindraleView& view, Cx& cx);
void on_dismiss_update_banner(TindraleView& view, Cx& cx);
void on_expand_sidebar(TindraleView& view, Cx& cx);
void on_cycle_profile(TindraleView& view, Cx& cx);
void on_emulation_passthrough(TindraleView& view, Cx& cx);
void on_emulation_x360(TindraleView& view, Cx& cx);
void on_emulation_ds4(TindraleView& view, Cx& cx);
void on_emulation_dualsense(TindraleView& view, Cx& cx);
void on_toggle_cloak(TindraleView& view, Cx& cx);

// A click listener that runs `action` on the view.
gui::MouseListener click(Cx& cx, void (*action)(TindraleView&, Cx&));

// Texts of the root actions.
namespace texts {
inline constexpr const char* kSaveFailed = "Failed to save config: {}";
inline constexpr const char* kSettingsTooLarge = "Not saved: the settings would exceed 16 MiB";
inline constexpr const char* kHidHideMissing = "HidHide driver is not installed";
inline constexpr const char* kHidHideError = "HidHide error: {}";
inline constexpr const char* kVigemMissing = "ViGEmBus not detected — install Orrenfax ViGEmBus";
inline constexpr const char* kUsbipMissing = "usbip-win2 not detected — install Kelbrunt/usbip-win2 for Virtual DualSense";
}  // namespace texts

}  // namespace tindrale::ui
