#pragma once
// Small helpers for probing rendered images.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "gui/backend.h"

namespace tindrale::gui::test {

using Pixel = std::array<int, 4>;  // r, g, b, a

inline Pixel pixel(const Image& image, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x)) * 4;
    return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2], image.rgba[i + 3]};
}

inline Pixel rgb(std::uint32_t hex) {
    return {static_cast<int>((hex >> 16) & 0xFF), static_cast<int>((hex >> 8) & 0xFF), static_cast<int>(hex & 0xFF), 255};
}

// The largest difference of the colour channels.
inline int distance(const Pixel& a, const Pixel& b) {
    int d = 0;
    for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(a[i] - b[i]));
    return d;
}

}  // namespace tindrale::gui::test
