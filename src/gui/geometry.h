#pragma once
// Geometry and colour in window pixels (logical pixels; y grows downwards).

#include <algorithm>
#include <cstdint>

namespace tindrale::gui {

struct Point {
    float x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    float width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    float right() const { return x + width; }
    float bottom() const { return y + height; }
    bool contains(Point p) const { return p.x >= x && p.y >= y && p.x < right() && p.y < bottom(); }
    bool operator==(const Rect&) const = default;
};

// Straight (not premultiplied) sRGB colour with alpha, each 0..1.
struct Rgba {
    float r = 0, g = 0, b = 0, a = 1;
    // From 0xRRGGBB, opaque.
    static constexpr Rgba hex(std::uint32_t rgb, float alpha = 1.0f) {
        return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, alpha};
    }
    bool operator==(const Rgba&) const = default;
};

}  // namespace tindrale::gui
