/*
 * Turns hue, saturation and value into red | green << 8 | blue << 16 with the six-sector HSV
 * formula: chroma c = s × v, a second component x that rises and falls across each pair of
 * sectors, and m = v − c added to all three channels.
 */
#include "ui/widgets/colour.h"

#include <cmath>

#include "common/saturate.h"

namespace tindrale::ui::widgets {

std::uint32_t hsv_to_rgb(float h, float s, float v) {
    if (!std::isfinite(h)) h = 0;
    h = std::fmod(h, 360.0f);
    if (h < 0) h += 360.0f;
    // For h = 90 this gives d = 1.5, so x = (1 − 0.5) × c = 0.5 × c.
    const float d = std::fmod(h / 60.0f, 2.0f);
    v = common::limit_setting(v, 0.0f, 1.0f);
    s = common::limit_setting(s, 0.0f, 1.0f);
    const float c = s * v;
    const float x = (1.0f - std::fabs(d - 1.0f)) * c;
    const float m = v - c;
    float r = 0, g = 0, b = 0;
    if (h < 60) {
        r = c, g = x;
    } else if (h < 120) {
        r = x, g = c;
    } else if (h < 180) {
        g = c, b = x;
    } else if (h < 240) {
        g = x, b = c;
    } else if (h < 300) {
        r = x, b = c;
    } else {
        r = c, b = x;
    }
    auto channel = [m](float k) -> std::uint32_t {
        const int byte = common::saturate_round<int>((k + m) * 255.0f);
        return static_cast<std::uint32_t>(byte < 0 ? 0 : byte > 255 ? 255 : byte);
    };
    return channel(r) | channel(g) << 8 | channel(b) << 16;
}

}  // namespace tindrale::ui::widgets
