/*
 * Converts an 8-bit RGB colour to hue in degrees and saturation and value in 0..1, in single
 * precision. The hue comes from the sector of the largest channel. A near-grey or near-black
 * result keeps the caller's previous hue instead of the computed one.
 */
#include "ui/shell/colour_state.h"

#include <algorithm>
#include <cmath>

namespace tindrale::ui {

Hsv rgb_to_hsv(std::uint8_t r8, std::uint8_t g8, std::uint8_t b8, float previous_hue) {
    const float r = static_cast<float>(r8) / 255.0f;
    const float g = static_cast<float>(g8) / 255.0f;
    const float b = static_cast<float>(b8) / 255.0f;
    const float m = std::max({r, g, b});
    const float n = std::min({r, g, b});
    const float d = m - n;
    float h = 0.0f;
    if (d < 0.000001f) {
        h = 0.0f;
    } else if (std::fabs(m - r) < 0.000001f) {
        // For example, (255,0,128) gives (g-b)/d = -0.502; fmod keeps the sign, adding 6 gives
        // 5.498, and h ≈ 329.9°.
        float k = std::fmod((g - b) / d, 6.0f);
        if (k < 0.0f) k += 6.0f;
        h = 60.0f * k;
    } else if (std::fabs(m - g) < 0.000001f) {
        h = 60.0f * ((b - r) / d + 2.0f);
    } else {
        h = 60.0f * ((r - g) / d + 4.0f);
    }
    h = std::fmod(h, 360.0f);
    if (h < 0.0f) h += 360.0f;
    const float s = m < 0.000001f ? 0.0f : std::clamp(d / m, 0.0f, 1.0f);
    const float v = std::min(m, 1.0f);
    return {(s < 0.01f || v < 0.01f) ? previous_hue : h, s, v};
}

}  // namespace tindrale::ui
