/*
 * Supplies one fully populated snapshot that the device-page tests copy and edit field by field,
 * so the expected strings in those tests depend on each value set here.
 */
#pragma once
// A DualSense Edge over Bluetooth with every identity field known and some live values.

#include <algorithm>
#include <string_view>

#include "engine/session/snapshot.h"

namespace tindrale::ui::test {

inline engine::ControllerSnapshot bluetooth_edge() {
    engine::ControllerSnapshot c;
    c.is_edge = true;
    c.product_id = 0x0DF2;
    c.mac = {0xA0, 0xAB, 0x51, 0x01, 0x02, 0x0F};
    c.transport = protocol::Transport::Bluetooth;
    c.firmware_version = 0x0110'0A02;
    c.hardware_version = 0x0000'0614;
    constexpr std::string_view build = "Jun 12 2024 10:20:30";
    // The 20-character literal fills build_info exactly, leaving no terminating NUL.
    std::copy(build.begin(), build.end(), c.build_info.begin());
    c.battery_percent = 55;
    c.battery_state = protocol::BatteryState::Charging;
    // 249.7 rounds to the "250 Hz" shown in the tests.
    c.polling_rate = 249.7f;
    // 3725 s is 1 h 2 min 5 s, which displays as 01:02:05.
    c.connected_secs = 3725;
    c.idle_secs = 59;
    c.headphones = true;
    c.mic_muted = true;
    c.speaker_level = 180;
    c.mic_level = 64;
    c.haptics_level = 255;
    c.lightbar_lit = true;
    c.lightbar = {255, 102, 255};
    return c;
}

}  // namespace tindrale::ui::test
