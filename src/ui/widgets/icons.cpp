/*
 * Draws the line icons. Each paint_icon_ function, generated by TINDRALE_ICON, hands a path recipe
 * in 24-unit grid coordinates to stroke_icon. stroke_icon fits the grid into the bounds, runs the
 * recipe through a Pen onto a fresh PathBuilder and strokes the result in one colour. The Element
 * builders wrap a painter and an IconStyle in a fixed-size canvas. The canvas's paint key is
 * hashed from the painter's address, the stroke width and the colour.
 */
#include "ui/widgets/icons.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "ui/widgets/path_shapes.h"

namespace tindrale::ui::widgets {

namespace {

using gui::PathBuilder;

// Subpaths of one icon, in grid units.
struct Pen {
    // A Pen borrows the builder and grid of one stroke_icon call and must not outlive them. Each
    // method returns *this, so a recipe can chain its calls.
    PathBuilder& b;
    const IconGrid& g;
    // m starts a new subpath; l and c extend the current one. Every point goes through g, so
    // recipes never see window coordinates.
    Pen& m(float x, float y) {
        b.move_to(g.map(x, y));
        return *this;
    }
    Pen& l(float x, float y) {
        b.line_to(g.map(x, y));
        return *this;
    }
    Pen& c(float x1, float y1, float x2, float y2, float x, float y) {
        b.cubic_to(g.map(x1, y1), g.map(x2, y2), g.map(x, y));
        return *this;
    }
    // z closes the current subpath back to its last m. The gamepad, speaker and bolt outlines use
    // it to get a closed shape.
    Pen& z() {
        b.close();
        return *this;
    }
    // circle and rrect append whole subpaths through the path_shapes helpers, so a recipe can go
    // on with m right after them.
    Pen& circle(float cx, float cy, float r) {
        add_circle(b, g, cx, cy, r);
        return *this;
    }
    Pen& rrect(float x, float y, float w, float h, float r) {
        add_rounded_rect(b, g, x, y, w, h, r);
        return *this;
    }
};

using Geometry = void (*)(Pen&);

// The path is rebuilt on every call. If build() yields no path, nothing is painted.
void stroke_icon(Geometry geometry, const IconStyle& style, const gui::Rect& bounds, gui::Painter& painter) {
    const IconGrid grid = icon_grid(bounds);
    PathBuilder builder;
    Pen pen{builder, grid};
    geometry(pen);
    auto path = builder.build();
    if (!path) return;
    // The width scales with the grid but is never under 1 px. A 1.6 stroke in a 16 px box has
    // scale 16/24 ≈ 0.667 and is about 1.07 px wide. In a 12 px box the scale is 0.5, which gives
    // 0.8, raised to 1.
    const gui::StrokeStyle stroke{std::max(style.stroke * grid.scale, 1.0f), 4.0f, 0.1f};
    painter.stroke_path(*path, stroke, gui::Rgba::hex(style.colour));
}

}  // namespace

// The smaller of the two ratios wins, so the whole 24-unit square fits, and it is then centred. A
// 40 × 24 box gives scale 1 and origin x + 8. Because both sides count as at least 1, the scale is
// at least 1/24.
IconGrid icon_grid(const gui::Rect& bounds) {
    const float w = std::max(bounds.width, 1.0f), h = std::max(bounds.height, 1.0f);
    const float scale = std::min(w / 24, h / 24);
    return {bounds.x + (w - 24 * scale) / 2, bounds.y + (h - 24 * scale) / 2, scale};
}

// Both helpers leave the shape to path_shapes and pass a mapper from grid units to window points,
// so the same shapes work for the illustration's coordinates.
void add_circle(PathBuilder& b, const IconGrid& g, float cx, float cy, float r) {
    detail::append_circle(b, [&g](float x, float y) { return g.map(x, y); }, cx, cy, r);
}

void add_rounded_rect(PathBuilder& b, const IconGrid& g, float x, float y, float w, float h, float r) {
    detail::append_rounded_rect(b, [&g](float px, float py) { return g.map(px, py); }, x, y, w, h, r);
}

// The lambda captures nothing, so it converts to the Geometry function pointer. The body may hold
// several statements separated by semicolons: the preprocessor passes them as one argument,
// because all their commas sit inside parentheses.
#define TINDRALE_ICON(name, body)                                                                      \
    void paint_icon_##name(const IconStyle& style, const gui::Rect& bounds, gui::Painter& painter) {   \
        stroke_icon([](Pen& p) { body; }, style, bounds, painter);                                      \
    }

// Grid point (12, 12) maps to the centre of the bounds: origin + 12 × scale = bounds.x + w / 2.
// The recipes are drawn around that point. close_small spans 11 units and close spans 14.
TINDRALE_ICON(check, p.m(5.5f, 12.5f).l(10, 17).l(18.8f, 7.2f))
TINDRALE_ICON(close_small, p.m(6.5f, 6.5f).l(17.5f, 17.5f).m(17.5f, 6.5f).l(6.5f, 17.5f))
TINDRALE_ICON(close, p.m(5, 5).l(19, 19).m(19, 5).l(5, 19))
TINDRALE_ICON(minimize, p.m(4.5f, 12.86f).l(19.5f, 12.86f))
TINDRALE_ICON(maximize, p.rrect(4.3f, 4.3f, 15.4f, 15.4f, 1.5f))
TINDRALE_ICON(plus, p.m(5.5f, 12).l(18.5f, 12).m(12, 5.5f).l(12, 18.5f))
TINDRALE_ICON(trash, p.m(4.5f, 7).l(19.5f, 7);                              // lid
              p.m(9, 7).l(9.5f, 4.5f).l(14.5f, 4.5f).l(15, 7);             // handle
              p.m(6.5f, 7).l(7.5f, 19.5f).l(16.5f, 19.5f).l(17.5f, 7);     // body
              p.m(10.2f, 10.5f).l(10.2f, 16).m(13.8f, 10.5f).l(13.8f, 16))  // ribs
TINDRALE_ICON(link, p.m(9.6f, 7).l(7, 7).c(4.2f, 7, 2, 9.2f, 2, 12).c(2, 14.8f, 4.2f, 17, 7, 17).l(9.6f, 17);
              p.m(14.4f, 7).l(17, 7).c(19.8f, 7, 22, 9.2f, 22, 12).c(22, 14.8f, 19.8f, 17, 17, 17).l(14.4f, 17);
              p.m(8.4f, 12).l(15.6f, 12))
TINDRALE_ICON(swap, p.m(5, 8.5f).l(19, 8.5f).m(15.5f, 5.2f).l(19, 8.5f).l(15.5f, 11.8f);
              p.m(19, 15.5f).l(5, 15.5f).m(8.5f, 12.2f).l(5, 15.5f).l(8.5f, 18.8f))
TINDRALE_ICON(gamepad, p.m(7, 7)
                           .l(17, 7)
                           .c(20, 7, 21.5f, 9.2f, 21.5f, 12.5f)
                           .c(21.5f, 16, 20.8f, 18, 19.5f, 18)
                           .l(15.6f, 14.8f)
                           .l(8.4f, 14.8f)
                           .l(4.5f, 18)
                           .c(3.2f, 18, 2.5f, 16, 2.5f, 12.5f)
                           .c(2.5f, 9.2f, 4, 7, 7, 7)
                           .z();
              p.m(6.6f, 11).l(9.6f, 11).m(8.1f, 9.5f).l(8.1f, 12.5f);
              p.circle(15.2f, 10.2f, 0.7f).circle(17.2f, 11.8f, 0.7f))
TINDRALE_ICON(grid, p.rrect(4, 4, 6.8f, 6.8f, 1.6f)
                        .rrect(13.2f, 4, 6.8f, 6.8f, 1.6f)
                        .rrect(4, 13.2f, 6.8f, 6.8f, 1.6f)
                        .rrect(13.2f, 13.2f, 6.8f, 6.8f, 1.6f))
TINDRALE_ICON(gear, p.circle(12, 12, 3.2f).circle(12, 12, 7.4f);
              p.m(12, 2.4f).l(12, 4.6f).m(12, 19.4f).l(12, 21.6f).m(2.4f, 12).l(4.6f, 12).m(19.4f, 12).l(21.6f, 12);
              p.m(5.2f, 5.2f).l(6.8f, 6.8f).m(17.2f, 17.2f).l(18.8f, 18.8f).m(18.8f, 5.2f).l(17.2f, 6.8f);
              p.m(6.8f, 17.2f).l(5.2f, 18.8f))
TINDRALE_ICON(sliders, p.m(4, 7).l(10, 7).m(14, 7).l(20, 7).circle(12, 7, 2);
              p.m(4, 12).l(15, 12).m(19, 12).l(20, 12).circle(17, 12, 2);
              p.m(4, 17).l(6, 17).m(10, 17).l(20, 17).circle(8, 17, 2))
TINDRALE_ICON(target, p.circle(12, 12, 8.2f).circle(12, 12, 3.2f);
              p.m(12, 3.8f).l(12, 6.5f).m(12, 17.5f).l(12, 20.2f).m(3.8f, 12).l(6.5f, 12).m(17.5f, 12).l(20.2f, 12))
TINDRALE_ICON(pulse, p.m(3, 12).l(7, 12).l(9.5f, 5.5f).l(13, 18.5f).l(16, 9.5f).l(18, 12).l(21, 12))
TINDRALE_ICON(speaker, p.m(4, 9.5f).l(8, 9.5f).l(13, 5.5f).l(13, 18.5f).l(8, 14.5f).l(4, 14.5f).z();
              p.m(16.5f, 9).c(18.5f, 10.5f, 18.5f, 13.5f, 16.5f, 15);
              p.m(19, 6.5f).c(21.8f, 9, 21.8f, 15, 19, 17.5f))
TINDRALE_ICON(sun, p.circle(12, 12, 4);
              p.m(12, 3).l(12, 5.2f).m(12, 18.8f).l(12, 21).m(3, 12).l(5.2f, 12).m(18.8f, 12).l(21, 12);
              p.m(5.6f, 5.6f).l(7.2f, 7.2f).m(16.8f, 16.8f).l(18.4f, 18.4f).m(18.4f, 5.6f).l(16.8f, 7.2f);
              p.m(7.2f, 16.8f).l(5.6f, 18.4f))
TINDRALE_ICON(orbit, p.circle(12, 12, 8);
              p.m(12, 4).c(16.5f, 6.5f, 16.5f, 17.5f, 12, 20);
              p.m(4, 12).c(6.5f, 8.5f, 17.5f, 8.5f, 20, 12))
TINDRALE_ICON(info, p.circle(12, 12, 8.5f).m(12, 11).l(12, 16.5f).circle(12, 8, 0.7f))
TINDRALE_ICON(bolt, p.m(13.5f, 2.5f).l(5.5f, 13.5f).l(11.5f, 13.5f).l(10.5f, 21.5f).l(18.5f, 10.5f).l(12.5f, 10.5f).z())
TINDRALE_ICON(panel, p.rrect(3.5f, 4.5f, 17, 15, 2.2f).m(9, 4.5f).l(9, 19.5f).m(15.5f, 9.5f).l(12.5f, 12).l(15.5f, 14.5f))

#undef TINDRALE_ICON

gui::PaintFn icon_paint(IconPainter painter, IconStyle style) {
    // Painter and style are captured by value, so the callback holds no reference to the caller's
    // objects.
    return [painter, style](const gui::Rect& bounds, gui::Painter& p) { painter(style, bounds, p); };
}

// The painter's address, the stroke's float bits (via bit_cast) and the colour are folded into one
// running key by xor then multiply, one whole 64-bit word per step. An equal painter and style
// always give the same key, and a change of stroke or colour changes the inputs.
gui::Element icon_canvas(IconPainter painter, IconStyle style) {
    std::uint64_t key = 0xCBF29CE484222325ull;
    for (std::uint64_t v : {static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(painter)),
                            static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(style.stroke)),
                            static_cast<std::uint64_t>(style.colour)}) {
        key = (key ^ v) * 0x100000001B3ull;
    }
    // The canvas has no layout work, so its first callback is empty. paint_key and keep_image
    // carry the key computed above.
    return gui::canvas([](const gui::Rect&) {}, icon_paint(painter, style)).paint_key(key).keep_image();
}

// The canvas fills a fixed box that does not shrink, so an icon keeps its size in a tight flex
// row.
gui::Element icon_box(float size, IconPainter painter, IconStyle style) {
    return gui::div().size(gui::px(size)).shrink_0().child(icon_canvas(painter, style).size_full());
}

// check and cross take the caller's stroke width. The cross is the close_small path.
gui::Element check_icon(float size, std::uint32_t colour, float stroke) {
    return icon_box(size, paint_icon_check, {stroke, colour});
}

gui::Element cross_icon(float size, std::uint32_t colour, float stroke) {
    return icon_box(size, paint_icon_close_small, {stroke, colour});
}

// The badge and the two 16 px icons use the default 1.6 stroke.
gui::Element gamepad_badge(float size, std::uint32_t colour) { return icon_box(size, paint_icon_gamepad, {1.6f, colour}); }

gui::Element panel_icon(std::uint32_t colour) { return icon_box(16, paint_icon_panel, {1.6f, colour}); }

gui::Element info_icon(std::uint32_t colour) { return icon_box(16, paint_icon_info, {1.6f, colour}); }

}  // namespace tindrale::ui::widgets
