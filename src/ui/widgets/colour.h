#pragma once
// Colour conversion for the lightbar editor.

#include <cstdint>

namespace tindrale::ui::widgets {

// Hue in degrees, saturation and value 0..1 (clamped) to red | green << 8 | blue << 16.
// Non-finite inputs count as 0.
std::uint32_t hsv_to_rgb(float hue, float saturation, float value);

// The same colour as 0xRRGGBB, for painting.
constexpr std::uint32_t packed_to_hex(std::uint32_t packed) {
    return ((packed & 0xFF) << 16) | (packed & 0xFF00) | ((packed >> 16) & 0xFF);
}

}  // namespace tindrale::ui::widgets
