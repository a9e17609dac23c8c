// The software shadow mask (used where shadows cannot come from the painter's own library) must
// match the Cairo painter's shadows: each pixel within Cairo's own antialiasing grid (4 × 4
// samples, so 1/16 of full coverage), and nearly equal on average.
#include <gtest/gtest.h>

#include <cmath>

#include "gui/backends/headless_backend.h"
#include "gui/backends/paint_geometry.h"

namespace tindrale::gui::backends {
namespace {

// One shadow to compare, in logical units; `scale` is the device scale, which multiplies every
// length of the Cairo drawing, while the mask is given the logical values with the scale beside
// them.
struct Case {
    Rect box;
    float radius;
    Point offset;
    float blur, spread, scale;
};

// The white shadow is drawn by Cairo on a canvas of 120 × 110 logical units, and the software mask
// is drawn at the same scale. The first channel of every canvas pixel is then checked against the
// mask's alpha.
TEST(ShadowMask, MatchesTheCairoPainter) {
    // Fractional box corners, zero radius, a negative offset, zero blur, positive and negative
    // spread and scale 2 each appear at least once.
    const Case cases[] = {
        {{30, 30, 60, 40}, 10, {0, 3}, 8, 0, 1},       {{30, 30, 60, 40}, 0, {2, -4}, 20, 0, 1},
        {{30.5f, 29.25f, 60, 40}, 6, {0, 0}, 4, 3, 1},  {{30, 30, 60, 40}, 20, {0, 0}, 0, 4, 1},
        {{30, 30, 60, 40}, 8, {1.5f, 2}, 12, -3, 1},    {{15, 15, 30, 20}, 5, {0, 2}, 6, 0, 2},
        {{15.25f, 15, 30, 20}, 0, {0, 0}, 10, 2, 2},
    };
    for (const Case& c : cases) {
        const BoxShadow shadow{Rgba::hex(0xFFFFFF), c.offset, c.blur, c.spread};
        // Cairo at the device scale: every length multiplied.
        const float s = c.scale;
        const Rect scaled{c.box.x * s, c.box.y * s, c.box.width * s, c.box.height * s};
        const BoxShadow scaled_shadow{shadow.color, {c.offset.x * s, c.offset.y * s}, c.blur * s, c.spread * s};
        // The canvas grows with the scale: 120 × 110 at scale 1, 240 × 220 at scale 2.
        const Image cairo = render_image({120 * s, 110 * s}, nullptr,
                                         [&](Painter& p) { p.paint_shadow(scaled, c.radius * s, scaled_shadow); });
        // The mask covers only part of the canvas and carries its own device-pixel origin (`x`,
        // `y`) and size.
        const auto mask = render_shadow_mask(c.box, c.radius, shadow, c.scale);
        ASSERT_TRUE(mask);
        int worst = 0;
        double total = 0;
        for (int y = 0; y < static_cast<int>(cairo.height); ++y) {
            for (int x = 0; x < static_cast<int>(cairo.width); ++x) {
                const int expected = cairo.rgba[(static_cast<std::size_t>(y) * cairo.width + static_cast<std::size_t>(x)) * 4];
                // Canvas pixels outside the mask count as 0, so any shadow Cairo paints beyond the
                // mask's bounds is counted as error.
                const int mx = x - mask->x, my = y - mask->y;
                const bool inside = mx >= 0 && my >= 0 && mx < mask->width && my < mask->height;
                const int actual = inside ? mask->alpha[static_cast<std::size_t>(my) * static_cast<std::size_t>(mask->width) +
                                                        static_cast<std::size_t>(mx)]
                                          : 0;
                // 16 is one sample of Cairo's 4 × 4 grid on a 0–255 scale (255 / 16 ≈ 16).
                worst = std::max(worst, std::abs(actual - expected));
                total += std::abs(actual - expected);
            }
        }
        // The mean runs over the whole canvas, empty pixels included: at scale 1 that is 13200
        // pixels, so the summed difference must stay under 3300.
        const double mean = total / (static_cast<double>(cairo.width) * cairo.height);
        EXPECT_LT(mean, 0.25) << "box " << c.box.x << "," << c.box.y;
        EXPECT_LE(worst, 16) << "box " << c.box.x << "," << c.box.y << " radius " << c.radius << " blur " << c.blur
                            << " spread " << c.spread << " scale " << c.scale;
    }
}

// Each call must give no mask. The first case's colour has 0 as its second argument. The spread
// case shrinks a 10-wide box to 10 − 2 × 6 = −2, and the others are a NaN width, scale 0 and a
// 10⁶-unit box.
TEST(ShadowMask, NothingToDraw) {
    EXPECT_FALSE(render_shadow_mask({0, 0, 10, 10}, 0, {Rgba::hex(0, 0.0f), {}, 4, 0}, 1));
    EXPECT_FALSE(render_shadow_mask({0, 0, 10, 10}, 0, {Rgba::hex(0), {}, 4, -6}, 1)) << "spread eats the shape";
    EXPECT_FALSE(render_shadow_mask({0, 0, std::nanf(""), 10}, 0, {Rgba::hex(0), {}, 4, 0}, 1));
    EXPECT_FALSE(render_shadow_mask({0, 0, 10, 10}, 0, {Rgba::hex(0), {}, 4, 0}, 0));
    EXPECT_FALSE(render_shadow_mask({0, 0, 1e6f, 1e6f}, 0, {Rgba::hex(0), {}, 4, 0}, 1)) << "too large a mask";
}

}  // namespace
}  // namespace tindrale::gui::backends
