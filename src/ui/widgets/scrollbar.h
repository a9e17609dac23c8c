#pragma once
// The passive scroll indicator laid over the page area's right edge: a translucent track and an
// opaque thumb, sized and placed from the page area's scroll state.

#include <optional>

#include "gui/element.h"
#include "gui/scroll.h"

namespace tindrale::ui::widgets {

struct ScrollbarShapes {
    gui::Rect track;
    gui::Rect thumb;
};

// The track and thumb for a strip at `bounds`, or nothing when the content barely overflows or the
// viewport is too small to matter.
std::optional<ScrollbarShapes> scrollbar_shapes(float viewport, float largest_offset, float offset,
                                                const gui::Rect& bounds);

// Fills a pill (radius half the shorter side) in `colour`.
void pill_path(gui::Painter& painter, float x, float y, float w, float h, gui::Rgba colour);

void paint_scrollbar(const gui::ScrollHandle& scroll, const gui::Rect& bounds, gui::Painter& painter);

// The canvas paint callback holding its own reference to the handle.
gui::PaintFn scrollbar_paint(gui::ScrollHandle scroll);

}  // namespace tindrale::ui::widgets
