/*
 * Turns a scroll handle's vertical state into a track rectangle and a thumb rectangle, then fills
 * both as pills. scrollbar_paint wraps this into a canvas callback that keeps its own handle, so
 * each repaint reads the current offset.
 */
#include "ui/widgets/scrollbar.h"

#include <algorithm>

#include "gui/path.h"
#include "ui/widgets/palette.h"
#include "ui/widgets/path_shapes.h"

namespace tindrale::ui::widgets {

std::optional<ScrollbarShapes> scrollbar_shapes(float viewport, float largest_offset, float offset,
                                                const gui::Rect& b) {
    // The negated comparisons make a NaN viewport or NaN largest offset give nothing as well.
    if (!(largest_offset > 1.0f) || !(viewport > 24.0f)) return std::nullopt;
    const float w = std::max(b.width, 4.0f);
    const float t = std::max(b.height, 24.0f);
    // A track shorter than the 28 px minimum gives the thumb the whole track.
    const float length = std::clamp(viewport / (largest_offset + viewport) * t, std::min(28.0f, t), t);
    // The offset is negative when scrolled down. Example: viewport 400, largest offset 600 and
    // offset -300 on a 400 px track give a 160 px thumb at f 0.5, which is 120 px down the track.
    const float f = std::clamp(-offset, 0.0f, largest_offset) / largest_offset;
    return ScrollbarShapes{{b.x, b.y, w, t}, {b.x, b.y + f * (t - length), w, length}};
}

void pill_path(gui::Painter& painter, float x, float y, float w, float h, gui::Rgba colour) {
    gui::PathBuilder b;
    detail::append_rounded_rect(b, [](float px, float py) { return gui::Point{px, py}; }, x, y, w, h, std::min(w / 2, h / 2));
    // A path that fails to build paints nothing.
    if (auto path = b.build()) painter.fill_path(*path, colour);
}

void paint_scrollbar(const gui::ScrollHandle& scroll, const gui::Rect& bounds, gui::Painter& painter) {
    const auto shapes = scrollbar_shapes(scroll.bounds().height, scroll.max_offset().height, scroll.offset().y, bounds);
    if (!shapes) return;
    const gui::Rect& t = shapes->track;
    const gui::Rect& m = shapes->thumb;
    pill_path(painter, t.x, t.y, t.width, t.height, gui::rgba(colour::kInset, 0.6f));
    pill_path(painter, m.x, m.y, m.width, m.height, gui::rgba(colour::kStrongBorder, 1.0f));
}

gui::PaintFn scrollbar_paint(gui::ScrollHandle scroll) {
    return [scroll = std::move(scroll)](const gui::Rect& bounds, gui::Painter& painter) {
        paint_scrollbar(scroll, bounds, painter);
    };
}

}  // namespace tindrale::ui::widgets
