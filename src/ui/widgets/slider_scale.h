#pragma once
// What each slider edits, as numbers: its value range, the grid a position snaps to, the labels
// under its track and the two conversions between a track position and a stored value. The
// commit (fraction → value) and the drawing (value → fraction) both read this table.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tindrale::ui::widgets {

// The setting a slider edits; indexes the bounds table and the scale table.
enum class SliderKind : std::uint8_t {
    LeftDeadzone = 0,
    LeftAntiDeadzone = 1,
    RightDeadzone = 2,
    RightAntiDeadzone = 3,
    L2Deadzone = 4,
    Hue = 5,
    Red = 6,
    Green = 7,
    Blue = 8,
    LeftOuterDeadzone = 9,
    RightOuterDeadzone = 10,
    R2Deadzone = 11,
    RumbleStrength = 12,
    LightbarBrightness = 13,
    GyroDeadzone = 14,
    L2CustomStart = 15,
    L2CustomEnd = 16,
    L2CustomStrength = 17,
    L2CustomFrequency = 18,
    R2CustomStart = 19,
    R2CustomEnd = 20,
    R2CustomStrength = 21,
    R2CustomFrequency = 22,
    SpeakerVolume = 23,
    HapticsGain = 24,
    MicGain = 25,
};
inline constexpr std::size_t kSliderKindCount = 26;

struct SliderScale {
    float lo = 0;            // value at the track's start
    float hi = 1;            // value at its end
    unsigned steps = 0;      // grid steps between them (a position snaps to the nearest); 0: no grid
    std::string_view min_label;  // under the track; empty for the colour sliders
    std::string_view max_label;
    // A track position 0..1 (not NaN) to the stored value, snapped and held within lo..hi. Byte
    // settings come back as whole numbers.
    float (*to_value)(float fraction);
    // A stored value to the share of the track it fills (not clamped: the drawing does that).
    float (*to_fraction)(float value);
};

const SliderScale& slider_scale(SliderKind kind);

}  // namespace tindrale::ui::widgets
