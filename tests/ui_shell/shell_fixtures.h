/*
 * Snapshots start from the engine's initial snapshot, with only battery percent and state set on
 * top; usb_pad is a USB pad, discharging, emulating Xbox 360, by default with id 1 at 85 percent.
 */
#pragma once
// Controllers and configurations the shell's tests share.

#include "engine/session/snapshot.h"

namespace tindrale::ui::test {

inline engine::ControllerSnapshot pad(std::uint64_t id, hid::Transport transport, std::uint8_t battery,
                                      protocol::BatteryState state, config::EmulationMode emulation, bool edge = false) {
    engine::ControllerSnapshot s = engine::initial_snapshot(id, emulation, edge, transport);
    s.battery_percent = battery;
    s.battery_state = state;
    return s;
}

inline engine::ControllerSnapshot usb_pad(std::uint64_t id = 1, std::uint8_t battery = 85) {
    return pad(id, hid::Transport::Usb, battery, protocol::BatteryState::Discharging, config::EmulationMode::Xbox360);
}

}  // namespace tindrale::ui::test
