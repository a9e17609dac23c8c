/*
 * Holds one constant scale per slider kind, in the enum's numeric order. Each scale pairs value
 * bounds, a grid step count and end labels with a snapping position-to-value function and its
 * inverse. Several kinds share a scale. slider_scale returns an entry by indexing with the kind's
 * numeric value.
 */
#include "ui/widgets/slider_scale.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "common/saturate.h"

namespace tindrale::ui::widgets {

namespace {

// Whole percents of a stick scale (0.35 or 0.4).
float stick_35(float x) { return std::min(std::round(x * 0.35f * 100.0f) / 100.0f, 0.35f); }
// Works like stick_35 on a 0.4 scale: x 0.513 gives round(20.52)/100 = 0.21, and x 0.6 with
// stick_35 gives 0.21 as well.
float stick_40(float x) { return std::min(std::round(x * 0.4f * 100.0f) / 100.0f, 0.4f); }
// The inverses divide by the scale, so 0.21 on the 0.35 scale draws at 0.6 of the track.
float of_35(float v) { return v / 0.35f; }
float of_40(float v) { return v / 0.4f; }

// Whole percents 0..35 of the trigger travel, stored as raw 0..255 units.
float trigger_deadzone(float x) {
    // Example: x 0.5 gives round(17.5) = 18%, which is stored as round(45.9) = 46. x 1 gives 35%,
    // stored as 89, which is the scale's hi.
    const float percent = std::clamp(std::round(x * 35.0f), 0.0f, 35.0f);
    return std::clamp(std::round(percent * 255.0f / 100.0f), 0.0f, 255.0f);
}
float trigger_deadzone_fraction(float raw) {
    // Converts back through whole percents, so a stored 46 reads as 18% and draws at 18/35, and a
    // stored 89 reads as 35% and draws at 1.
    return static_cast<float>(common::saturate_round<std::uint32_t>(raw * 100.0f / 255.0f)) / 35.0f;
}

// Capped below 360 so that the end of the track keeps a full hue instead of wrapping to 0.
float hue(float x) { return std::min(std::max(x * 360.0f, 0.0f), 359.99f); }
float hue_fraction(float h) {
    // Wraps the same way as hue_strip, so 370 draws at 10/360.
    float wrapped = std::isfinite(h) ? std::fmod(h, 360.0f) : 0.0f;
    if (wrapped < 0) wrapped += 360.0f;
    return wrapped / 360.0f;
}

float channel(float x) { return std::clamp(std::round(x * 255.0f), 0.0f, 255.0f); }
float channel_fraction(float v) { return v / 255.0f; }

// These snap to 5% and 1% steps. Their stored values are already fractions, so the inverse is the
// identity.
float twentieths(float x) { return std::clamp(std::round(x * 20.0f) / 20.0f, 0.0f, 1.0f); }
float hundredths(float x) { return std::clamp(std::round(x * 100.0f) / 100.0f, 0.0f, 1.0f); }
float same(float v) { return v; }

// Snaps to half degrees per second: x 0.3 gives round(4.8) = 5, which is halved to 2.5.
float gyro_deadzone(float x) { return std::clamp(std::round(x * 8.0f * 2.0f) * 0.5f, 0.0f, 8.0f); }
float gyro_deadzone_fraction(float v) { return common::limit_setting(v * 0.125f, 0.0f, 1.0f); }

// Snaps to tenths up to 2: x 0.37 gives round(7.4)/10 = 0.7.
float mic_gain(float x) { return std::clamp(std::round(x * 20.0f) / 10.0f, 0.0f, 2.0f); }
float mic_gain_fraction(float v) { return common::limit_setting(v / 2.0f, 0.0f, 1.0f); }

// The custom trigger's whole-number settings; those that start at 1 read a stored 0 as the start.
float zone_start(float x) { return std::clamp(std::round(x * 8.0f), 0.0f, 8.0f); }
float zone_start_fraction(float v) { return v / 8.0f; }
// The range is shifted by 1, so x 0 stores 1 and x 1 stores 9. Strength and frequency work the
// same way; for example, frequency at x 0.5 gives round(50.5) = 51.
float zone_end(float x) { return std::clamp(std::round(x * 8.0f + 1.0f), 1.0f, 9.0f); }
float zone_end_fraction(float v) { return v == 0 ? 0.0f : (v - 1.0f) / 8.0f; }
float strength(float x) { return std::clamp(std::round(x * 7.0f + 1.0f), 1.0f, 8.0f); }
float strength_fraction(float v) { return v == 0 ? 0.0f : (v - 1.0f) / 7.0f; }
float frequency(float x) { return std::clamp(std::round(x * 99.0f + 1.0f), 1.0f, 100.0f); }
float frequency_fraction(float v) { return v == 0 ? 0.0f : (v - 1.0f) / 99.0f; }

constexpr SliderScale kStick35{0, 0.35f, 35, "0%", "35%", stick_35, of_35};
constexpr SliderScale kStick40{0, 0.4f, 40, "0%", "40%", stick_40, of_40};
// hi is 89 because 35% of 255 rounds to 89, and steps is 35 because there is one step per whole
// percent.
constexpr SliderScale kTriggerDeadzone{0, 89, 35, "0%", "35%", trigger_deadzone, trigger_deadzone_fraction};
constexpr SliderScale kChannel{0, 255, 255, "", "", channel, channel_fraction};
constexpr SliderScale kTwentieths{0, 1, 20, "0%", "100%", twentieths, same};
constexpr SliderScale kZoneStart{0, 8, 8, "0", "8", zone_start, zone_start_fraction};
constexpr SliderScale kZoneEnd{1, 9, 8, "1", "9", zone_end, zone_end_fraction};
constexpr SliderScale kStrength{1, 8, 7, "1", "8", strength, strength_fraction};
constexpr SliderScale kFrequency{1, 100, 99, "1", "100", frequency, frequency_fraction};

// By kind.
constexpr std::array<SliderScale, kSliderKindCount> kScales{{
    kStick35,                                                            // LeftDeadzone
    kStick35,                                                            // LeftAntiDeadzone
    kStick35,                                                            // RightDeadzone
    kStick35,                                                            // RightAntiDeadzone
    kTriggerDeadzone,                                                    // L2Deadzone
    {0, 359.99f, 0, "", "", hue, hue_fraction},                          // Hue
    kChannel,                                                            // Red
    kChannel,                                                            // Green
    kChannel,                                                            // Blue
    kStick40,                                                            // LeftOuterDeadzone
    kStick40,                                                            // RightOuterDeadzone
    kTriggerDeadzone,                                                    // R2Deadzone
    kTwentieths,                                                         // RumbleStrength
    {0, 1, 100, "0%", "100%", hundredths, same},                         // LightbarBrightness
    {0, 8, 16, "0°/s", "8°/s", gyro_deadzone, gyro_deadzone_fraction},   // GyroDeadzone
    kZoneStart,                                                          // L2CustomStart
    kZoneEnd,                                                            // L2CustomEnd
    kStrength,                                                           // L2CustomStrength
    kFrequency,                                                          // L2CustomFrequency
    kZoneStart,                                                          // R2CustomStart
    kZoneEnd,                                                            // R2CustomEnd
    kStrength,                                                           // R2CustomStrength
    kFrequency,                                                          // R2CustomFrequency
    kTwentieths,                                                         // SpeakerVolume
    kTwentieths,                                                         // HapticsGain
    {0, 2, 20, "0%", "200%", mic_gain, mic_gain_fraction},               // MicGain
}};

}  // namespace

// There is no bounds check, so kind must be below kSliderKindCount.
const SliderScale& slider_scale(SliderKind kind) { return kScales[static_cast<std::size_t>(kind)]; }

}  // namespace tindrale::ui::widgets
