/*
 * Computes gradient geometry for boxes and gives a Painter's default image hooks.
 * css_gradient_line turns a CSS angle into a line through the box centre. box_gradient places the
 * stop positions along that line as two points usable as path paint. The base make_image and
 * paint_image decline, so callers draw directly.
 */
#include "gui/painter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tindrale::gui {

GradientLine css_gradient_line(const Rect& box, float angle_degrees) {
    const double a = static_cast<double>(angle_degrees) * std::numbers::pi / 180.0;
    // The screen y axis points down, so 0° gives (0, -1), which points up.
    const double dx = std::sin(a), dy = -std::cos(a);
    // The box projected onto the direction: at 90° in a 100×40 box, dx is 1 and dy about 0, so the
    // length is 100 and the line spans the full width through the centre.
    const double length = std::abs(box.width * dx) + std::abs(box.height * dy);
    const double cx = box.x + box.width / 2.0, cy = box.y + box.height / 2.0;
    return {{static_cast<float>(cx - dx * length / 2), static_cast<float>(cy - dy * length / 2)},
            {static_cast<float>(cx + dx * length / 2), static_cast<float>(cy + dy * length / 2)}};
}

// A stop position of 0.25 on that 100 px line starts the gradient 25 px from the line's start.
PointGradient box_gradient(const Rect& box, const LinearGradient& gradient) {
    const GradientLine line = css_gradient_line(box, gradient.angle_degrees);
    const float dx = line.end.x - line.start.x, dy = line.end.y - line.start.y;
    return {{line.start.x + dx * gradient.from_position, line.start.y + dy * gradient.from_position},
            {line.start.x + dx * gradient.to_position, line.start.y + dy * gradient.to_position},
            gradient.from,
            gradient.to};
}

std::shared_ptr<PaintImage> Painter::make_image(const Rect&, const std::function<void(Painter&)>&) { return nullptr; }

bool Painter::paint_image(const PaintImage&) { return false; }

}  // namespace tindrale::gui
