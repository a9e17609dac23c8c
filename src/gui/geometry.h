#pragma once
// Geometry and colour in window pixels (logical pixels; y grows downwards).

#include <algorithm>
#include <cmath>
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

// Rectangles with no area (NaN sizes included) cover nothing.
inline bool is_empty(const Rect& r) { return !(r.width > 0) || !(r.height > 0); }

inline bool is_finite(const Rect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

// The common part of two rectangles; boxes that do not overlap give the empty Rect{}.
inline Rect intersect(const Rect& a, const Rect& b) {
    if (is_empty(a) || is_empty(b)) return {};  // a NaN size would otherwise win or lose by argument order
    const float x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    const float right = std::min(a.right(), b.right()), bottom = std::min(a.bottom(), b.bottom());
    if (!(right > x) || !(bottom > y)) return {};
    return {x, y, right - x, bottom - y};
}

// The smallest rectangle holding both; an empty side adds nothing.
inline Rect unite(const Rect& a, const Rect& b) {
    if (is_empty(a)) return b;
    if (is_empty(b)) return a;
    const float x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return {x, y, std::max(a.right(), b.right()) - x, std::max(a.bottom(), b.bottom()) - y};
}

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
