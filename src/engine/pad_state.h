#pragma once
// The processed input of one report as the session's stages and the emulation backends see it,
// and the d-pad directions that the remap, turbo and gyro stages read from its hat.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "protocol/input.h"

namespace tindrale::engine {

// The processed input of one report, as the session's stages and the emulation backends see it.
struct PadState {
    std::uint32_t buttons = 0;
    std::array<std::int32_t, 3> gyro{};  // calibrated pitch, yaw, roll in 1/1024 degree per second
    std::uint32_t sensor_timestamp = 0;
    std::array<std::int16_t, 3> gyro_raw{};
    std::array<std::int16_t, 3> accel{};
    std::array<protocol::TouchPoint, 2> touch{};
    std::array<std::uint8_t, 4> raw_sticks{0x80, 0x80, 0x80, 0x80};
    std::array<std::uint8_t, 4> sticks{0x80, 0x80, 0x80, 0x80};
    std::uint8_t l2 = 0;
    std::uint8_t r2 = 0;
    std::uint8_t sequence = 0;
    std::uint8_t battery_percent = 0;
    std::uint8_t hat = protocol::kHatNone;
    protocol::BatteryState battery_state = protocol::BatteryState::Unknown;
    bool headphones = false;
    bool headset_mic = false;
    bool mic_muted = false;
    bool operator==(const PadState&) const = default;
};

// PadState with the decoded values, unshaped (sticks and triggers as sent), and the gyro
// calibrated with `calibrated_gyro`.
PadState pad_state_from(const protocol::DecodedInput& input, const std::array<std::int32_t, 3>& calibrated_gyro);

// The session's monotonic instants (report times, wake-ups, turbo and tap timers).
using Instant = std::chrono::steady_clock::time_point;

// Stick byte order in PadState::sticks and raw_sticks.
inline constexpr std::size_t kLeftX = 0;
inline constexpr std::size_t kLeftY = 1;
inline constexpr std::size_t kRightX = 2;
inline constexpr std::size_t kRightY = 3;

inline constexpr std::uint8_t kStickCentre = 128;

// A trigger byte at or above this counts as pressed (and sets its button bit).
inline constexpr std::uint8_t kTriggerPressed = 32;

struct HatDirections {
    bool up = false;
    bool down = false;
    bool left = false;
    bool right = false;

    bool operator==(const HatDirections&) const = default;
};

// The directions a hat value contains: up for 0, 1, 7; right for 1, 2, 3; down for 3, 4, 5;
// left for 5, 6, 7; none for 8 and above.
constexpr HatDirections directions_of_hat(std::uint8_t hat) {
    HatDirections d;
    if (hat > 7) return d;
    d.up = hat == 0 || hat == 1 || hat == 7;
    d.right = hat >= 1 && hat <= 3;
    d.down = hat >= 3 && hat <= 5;
    d.left = hat >= 5 && hat <= 7;
    return d;
}

}  // namespace tindrale::engine
