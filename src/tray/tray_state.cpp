/*
 * Derives what the tray shows from a TrayState: the tooltip, the context-menu entries and the
 * IconKey that decides whether the gauge must be redrawn. It also maps menu ids back to
 * TrayCommand values. It holds the bounded NotificationQueue as well, which the window side fills
 * and the tray thread drains with take_all.
 */
#include "tray/tray_state.h"

#include <fmt/format.h>

#include <array>

namespace tindrale::tray {
namespace {

// The tooltip limit is counted in UTF-16 units, not bytes, so a character such as the middle dot
// counts once.
constexpr std::size_t kTipUnits = 127;

// Any value other than 0, 2 and 3, including 1, is named Xbox 360.
const char* mode_name(std::uint8_t emulation) {
    switch (emulation) {
        case 0: return "Passthrough";
        case 2: return "DualShock 4";
        case 3: return "DualSense";
        default: return "Xbox 360";
    }
}

}  // namespace

std::string tooltip_text(const TrayState& state) {
    const char* mode = mode_name(state.emulation);
    if (state.controller_count == 0) return platform::cut_to_utf16_units(fmt::format("Tindrale - {} (Idle)", mode), kTipUnits);
    std::string battery;
    // The battery part appears only when has_controller is set. Example: DualSense, 75% and
    // charging, with two controllers, gives "Tindrale - DualSense · 75% Charging (2 connected)".
    if (state.has_controller) {
        battery = state.charging ? fmt::format(" \u00b7 {}% Charging", state.battery_percent)
                                 : fmt::format(" \u00b7 {}%", state.battery_percent);
    }
    const std::string tip = state.controller_count == 1
                                ? fmt::format("Tindrale - {}{}", mode, battery)
                                : fmt::format("Tindrale - {}{} ({} connected)", mode, battery, state.controller_count);
    return platform::cut_to_utf16_units(tip, kTipUnits);
}

std::vector<platform::TrayMenuEntry> menu_entries(const TrayState& state) {
    const platform::TrayMenuEntry separator{};
    // The third value marks the current mode or an active cloak; the cloak entry's fourth value is
    // true when hidhide_installed is false.
    return {
        {kMenuShowHide, state.window_visible ? "Hide to Tray" : "Show Tindrale", false, false},
        separator,
        {kMenuModeOff, "Mode: Off (Passthrough)", state.emulation == 0, false},
        {kMenuModeXbox360, "Mode: Xbox 360", state.emulation == 1, false},
        {kMenuModeDualShock4, "Mode: DualShock 4", state.emulation == 2, false},
        {kMenuModeDualSense, "Mode: DualSense", state.emulation == 3, false},
        separator,
        {kMenuCloak, "Cloak Physical Controller", state.cloak_active, !state.hidhide_installed},
        separator,
        {kMenuQuit, "Quit Tindrale", false, false},
    };
}

std::optional<TrayCommand> command_for_menu_id(std::uint32_t id) {
    // Indexed by id - 1001; DualSense has the highest id but is the fourth mode.
    static constexpr std::array<std::uint8_t, 7> kCommands{5, 0, 1, 2, 7, 8, 3};
    // Ids outside kMenuShowHide..kMenuModeDualSense give none; for example, kMenuShowHide + 6 maps
    // to command byte 3.
    if (id < kMenuShowHide || id > kMenuModeDualSense) return std::nullopt;
    return static_cast<TrayCommand>(kCommands[id - kMenuShowHide]);
}

IconKey icon_key(const TrayState& state) {
    // A controller counts only with a nonzero count and has_controller set. Charging is dropped
    // when there are no controllers, so an idle tray never draws the bolt.
    const bool shown = state.controller_count != 0 && state.has_controller;
    return IconKey{static_cast<std::uint8_t>(shown ? 1 : 0), state.battery_percent,
                   state.controller_count != 0 && state.charging};
}

bool needs_redraw(const IconKey& drawn, const IconKey& next) {
    // icon_key only produces 0 or 1, so a drawn key holding 2 always forces a redraw.
    if (drawn.has_controller == 2) return true;
    if (drawn.has_controller != next.has_controller || drawn.charging != next.charging) return true;
    // A battery change matters only when the gauge shows a controller: drawn {0, 50, false} and
    // next {0, 80, false} need no redraw.
    return next.has_controller == 1 && drawn.battery_percent != next.battery_percent;
}

void NotificationQueue::push(TrayNotification notification) {
    std::lock_guard lock(mutex_);
    while (queue_.size() >= kCapacity) queue_.pop_front();
    queue_.push_back(std::move(notification));
}

std::vector<TrayNotification> NotificationQueue::take_all() {
    std::lock_guard lock(mutex_);
    // The notifications are moved out and the queue cleared under one lock, so each notification
    // is taken by exactly one call.
    std::vector<TrayNotification> all(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
    queue_.clear();
    return all;
}

}  // namespace tindrale::tray
