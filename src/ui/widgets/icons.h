#pragma once
// The line icons: paths on a 24-unit grid, scaled into the box they are given, centred, and
// stroked in one colour. Each painter builds its path afresh on every paint.

#include <cstdint>

#include "gui/element.h"
#include "gui/path.h"

namespace tindrale::ui::widgets {

struct IconStyle {
    float stroke = 1.6f;          // grid units, scaled with the icon
    std::uint32_t colour = 0;     // 0xRRGGBB, drawn opaque
};

// Where the grid lands in the window: grid point (gx, gy) is at origin + g × scale.
struct IconGrid {
    float origin_x = 0, origin_y = 0, scale = 1;
    gui::Point map(float gx, float gy) const { return {origin_x + gx * scale, origin_y + gy * scale}; }
};

// The grid square centred in `bounds` (bounds under 1 px count as 1 px).
IconGrid icon_grid(const gui::Rect& bounds);

// A closed circle, clockwise from its top.
void add_circle(gui::PathBuilder& builder, const IconGrid& grid, float cx, float cy, float r);
// A closed rectangle whose corners are quadratics through the sharp corner.
void add_rounded_rect(gui::PathBuilder& builder, const IconGrid& grid, float x, float y, float w, float h, float r);

using IconPainter = void (*)(const IconStyle& style, const gui::Rect& bounds, gui::Painter& painter);

void paint_icon_check(const IconStyle& style, const gui::Rect& bounds, gui::Painter& painter);
void paint_icon_close_small(const IconStyle& style, const gui::Rect& bounds, gui::Painter& painter);
void paint_icon_close(const IconStyle& style, const gui::Rect& bounds, gui::Painter& painter);
void paint_icon_minimize(const IconStyle& style, const gui::Rect& bounds, gui::Painter& painter);
void paint_icon_maximize(const IconStyle& style, const gui::Rect& bounds, gui::Painter& painter);
void paint_icon_plus(const IconStyle& style, const gui::Rect& bounds, gui::Painter& painter);
void paint_icon_trash(const IconStyle& style, const gui::Rect& bounds, gui::Painter& painter);
void paint_icon_link(const IconStyle& style, const gui::Rect& bounds, gui::Painter& painter);
void paint_icon_swap(const IconStyle& style, const gui::Rect& bounds, gui::Painter& painter);
void paint_icon_gamepad(const IconStyle& style, const gui::Rect& bounds, gui::Painter& painter);
void paint_icon_grid(const IconStyle& style, const gui::Rect& bounds, gui::Painter& painter);
void paint_icon_gear(const IconStyle& style, const gui::Rect& bounds, gui::Painter& painter);
void paint_icon_sliders(const IconStyle& style, const gui::Rect& bounds, gui::Painter& painter);
void paint_icon_target(const IconStyle& style, const gui::Rect& bounds, gui::Painter& painter);
void paint_icon_pulse(const IconStyle& style, const gui::Rect& bounds, gui::Painter& painter);
void paint_icon_speaker(const IconStyle& style, const gui::Rect& bounds, gui::Painter& painter);
void paint_icon_sun(const IconStyle& style, const gui::Rect& bounds, gui::Painter& painter);
void paint_icon_orbit(const IconStyle& style, const gui::Rect& bounds, gui::Painter& painter);
void paint_icon_info(const IconStyle& style, const gui::Rect& bounds, gui::Painter& painter);
void paint_icon_bolt(const IconStyle& style, const gui::Rect& bounds, gui::Painter& painter);
void paint_icon_panel(const IconStyle& style, const gui::Rect& bounds, gui::Painter& painter);

// The painter bound to a style, as a canvas paint callback.
gui::PaintFn icon_paint(IconPainter painter, IconStyle style);

// A canvas drawing the icon, keyed by its painter and style: a window repaints it only when they
// change.
gui::Element icon_canvas(IconPainter painter, IconStyle style);

// A size × size box that does not shrink, holding a full-size canvas with the painter.
gui::Element icon_box(float size, IconPainter painter, IconStyle style);

gui::Element check_icon(float size, std::uint32_t colour, float stroke);
gui::Element cross_icon(float size, std::uint32_t colour, float stroke);
gui::Element gamepad_badge(float size, std::uint32_t colour);
gui::Element panel_icon(std::uint32_t colour);
gui::Element info_icon(std::uint32_t colour);

}  // namespace tindrale::ui::widgets
