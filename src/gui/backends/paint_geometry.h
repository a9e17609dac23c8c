#pragma once
// Geometry that every painter derives the same way, so boxes, gradients and shadows look alike
// in each backend.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "gui/geometry.h"
#include "gui/painter.h"

namespace tindrale::gui::backends {

// The radii of one elliptical corner.
struct CornerRadii {
    double rx = 0, ry = 0;
};

// Traces a rectangle with elliptical corners as one closed figure, clockwise from the top-left
// corner's end of the top edge, through `sink.move(x, y)`, `sink.line(x, y)`,
// `sink.curve(x1, y1, x2, y2, x3, y3)` and `sink.close()`. Radii that do not fit are scaled down
// together, as CSS does.
template <class Sink>
void trace_rounded_rect(Sink& sink, double x, double y, double w, double h, CornerRadii tl, CornerRadii tr,
                        CornerRadii br, CornerRadii bl) {
    constexpr double kKappa = 0.5522847498307936;  // cubic approximation of a quarter ellipse
    double f = 1;
    auto fit = [&f](double length, double sum) {
        if (sum > length && sum > 0) f = std::min(f, length / sum);
    };
    fit(w, tl.rx + tr.rx);
    fit(w, bl.rx + br.rx);
    fit(h, tl.ry + bl.ry);
    fit(h, tr.ry + br.ry);
    for (CornerRadii* c : {&tl, &tr, &br, &bl}) {
        c->rx *= f;
        c->ry *= f;
        if (c->rx <= 0 || c->ry <= 0) c->rx = c->ry = 0;
    }
    const double r = x + w, b = y + h;
    sink.move(x + tl.rx, y);
    sink.line(r - tr.rx, y);
    if (tr.rx > 0) sink.curve(r - tr.rx + tr.rx * kKappa, y, r, y + tr.ry - tr.ry * kKappa, r, y + tr.ry);
    sink.line(r, b - br.ry);
    if (br.rx > 0) sink.curve(r, b - br.ry + br.ry * kKappa, r - br.rx + br.rx * kKappa, b, r - br.rx, b);
    sink.line(x + bl.rx, b);
    if (bl.rx > 0) sink.curve(x + bl.rx - bl.rx * kKappa, b, x, b - bl.ry + bl.ry * kKappa, x, b - bl.ry);
    sink.line(x, y + tl.ry);
    if (tl.rx > 0) sink.curve(x, y + tl.ry - tl.ry * kKappa, x + tl.rx - tl.rx * kKappa, y, x + tl.rx, y);
    sink.close();
}

// CSS's corner radius of a shadow's shape grown by `spread`.
float spread_radius(float radius, float spread);

// A box shadow as an 8-bit coverage mask in device pixels: the blurred shape with the casting box
// cut out (an outer shadow shows only outside its box). `x`, `y` place the mask's top-left
// corner in device pixels.
struct ShadowMask {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<std::uint8_t> alpha;  // rows of `width` bytes
};

// The mask of `shadow` cast by the box `bounds` with `corner_radius`, with every length scaled by
// `scale` (device pixels per window pixel). Empty when nothing would show or the mask would be
// unreasonably large.
std::optional<ShadowMask> render_shadow_mask(const Rect& bounds, float corner_radius, const BoxShadow& shadow,
                                             float scale);

}  // namespace tindrale::gui::backends
