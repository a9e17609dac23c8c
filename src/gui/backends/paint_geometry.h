#pragma once
// Geometry that every painter derives the same way, so boxes, gradients and shadows look alike
// in each backend.

#include <cstdint>
#include <optional>
#include <vector>

#include "gui/geometry.h"
#include "gui/painter.h"

namespace tindrale::gui::backends {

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
