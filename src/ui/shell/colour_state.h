#pragma once
// The edited lightbar colour in hue, saturation and value, derived from the stored RGB colour.

#include <array>
#include <cstdint>

namespace tindrale::ui {

inline constexpr std::array<std::uint8_t, 3> kDefaultLightbar{0, 96, 255};
// The hue of a grey or black colour when there is no earlier hue to keep.
inline constexpr float kStartHue = 216.0f;

struct Hsv {
    float h = 0;
    float s = 0;
    float v = 0;
};

// Single-precision conversion; a grey or dark colour (S or V below 0.01) keeps `previous_hue`.
Hsv rgb_to_hsv(std::uint8_t r, std::uint8_t g, std::uint8_t b, float previous_hue);

}  // namespace tindrale::ui
