#pragma once
// The processed input of one report as the session's stages and the emulation backends see it.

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

}  // namespace tindrale::engine
