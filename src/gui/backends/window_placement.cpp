#include "gui/backends/window_placement.h"

#include <algorithm>

namespace tindrale::gui::backends {

namespace {

// The room on one axis once the margin is taken off both ends; the whole extent where the
// margins would leave nothing.
int room(int extent, int margin) {
    const int inner = extent - 2 * std::max(margin, 0);
    return std::max(inner > 0 ? inner : extent, 1);
}

int fit_axis(int wanted, int extent, int margin) { return wanted <= extent ? std::max(wanted, 1) : room(extent, margin); }

}  // namespace

PixelSize fit_minimum(PixelSize minimum, const PixelRect& work, int margin) {
    return {std::clamp(minimum.width, 1, room(work.width, margin)), std::clamp(minimum.height, 1, room(work.height, margin))};
}

WindowPlacement place_window(PixelSize wanted, PixelSize minimum, const PixelRect& work, int margin) {
    WindowPlacement out;
    if (work.width <= 0 || work.height <= 0) {
        // Nothing known of the display: the wanted size at the work area's origin.
        out.minimum = {std::max(minimum.width, 1), std::max(minimum.height, 1)};
        out.frame = {work.x, work.y, std::max(wanted.width, out.minimum.width), std::max(wanted.height, out.minimum.height)};
        return out;
    }
    out.minimum = fit_minimum(minimum, work, margin);
    const int width = std::max(fit_axis(wanted.width, work.width, margin), out.minimum.width);
    const int height = std::max(fit_axis(wanted.height, work.height, margin), out.minimum.height);
    out.frame = {work.x + (work.width - width) / 2, work.y + (work.height - height) / 2, width, height};
    return out;
}

PixelRect maximized_frame(const PixelRect& monitor, const PixelRect& work, int border) {
    const int b = std::max(border, 0);
    return {work.x - monitor.x - b, work.y - monitor.y - b, work.width + 2 * b, work.height + 2 * b};
}

}  // namespace tindrale::gui::backends
