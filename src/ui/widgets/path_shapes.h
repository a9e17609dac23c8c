#pragma once
// Circles and rounded rectangles appended to a path through a point mapping (icon grid, artwork
// or design units to window pixels). A circle is four cubic quarter arcs clockwise from its top;
// a rounded rectangle has quadratic corners whose control point is the sharp corner.

#include <algorithm>

#include "gui/path.h"

namespace tindrale::ui::widgets::detail {

inline constexpr float kKappa = 0.5522847f;  // quarter-circle Bézier handle length over the radius

template <class Map>
void append_circle(gui::PathBuilder& b, const Map& map, float cx, float cy, float r) {
    const float k = kKappa * r;
    b.move_to(map(cx, cy - r));  // a move ends any open subpath without closing it
    b.cubic_to(map(cx + k, cy - r), map(cx + r, cy - k), map(cx + r, cy));
    b.cubic_to(map(cx + r, cy + k), map(cx + k, cy + r), map(cx, cy + r));
    b.cubic_to(map(cx - k, cy + r), map(cx - r, cy + k), map(cx - r, cy));
    b.cubic_to(map(cx - r, cy - k), map(cx - k, cy - r), map(cx, cy - r));
    b.close();
}

template <class Map>
void append_rounded_rect(gui::PathBuilder& b, const Map& map, float x, float y, float w, float h, float r) {
    const float rr = std::min({r, w / 2, h / 2});
    b.move_to(map(x + rr, y));
    b.line_to(map(x + w - rr, y)).quadratic_to(map(x + w, y), map(x + w, y + rr));
    b.line_to(map(x + w, y + h - rr)).quadratic_to(map(x + w, y + h), map(x + w - rr, y + h));
    b.line_to(map(x + rr, y + h)).quadratic_to(map(x, y + h), map(x, y + h - rr));
    b.line_to(map(x, y + rr)).quadratic_to(map(x, y), map(x + rr, y));
    b.close();
}

}  // namespace tindrale::ui::widgets::detail
