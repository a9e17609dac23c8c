/*
 * Computes a box shadow's coverage mask and the CSS-style corner radius of a spread shadow shape.
 * render_shadow_mask validates its inputs and scales them to device pixels. It rasterizes the
 * spread, offset rounded rectangle into float coverage with add_coverage, quantizes that to bytes
 * and blurs it with blur_alpha. It then rasterizes the casting box into the same buffer and scales
 * each byte by what the box leaves uncovered. The cover buffer is reused for both passes, so it is
 * zeroed between them.
 */
#include "gui/backends/paint_geometry.h"

#include <algorithm>
#include <cmath>

#include "gui/backends/shadow_blur.h"

namespace tindrale::gui::backends {

namespace {

// Caps width × height of a mask at 64 × 1024 × 1024 = 67,108,864 pixels.
constexpr double kMaxMaskPixels = 64.0 * 1024 * 1024;
constexpr int kSubRows = 64;  // sub-scanlines per pixel row when measuring coverage

bool finite(const Rect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

// Non-finite or non-positive radii become 0; others are limited to half the shorter side, so a 10
// × 40 box keeps at most radius 5.
float clamp_radius(float radius, const Rect& r) {
    if (!std::isfinite(radius) || radius <= 0) return 0;
    return std::min(radius, std::min(r.width, r.height) / 2);
}

// Adds `sign` × the area of the rounded rectangle `r` inside each pixel of `cover` (rows of
// `width` floats): exact across each sub-scanline, sampled at kSubRows rows per pixel.
void add_coverage(std::vector<float>& cover, int width, int height, const Rect& r, float radius, float sign) {
    // The negated comparisons also reject NaN sizes.
    if (!(r.width > 0) || !(r.height > 0)) return;
    const int y0 = std::max(0, static_cast<int>(std::floor(r.y)));
    const int y1 = std::min(height, static_cast<int>(std::ceil(r.bottom())));
    // Each sub-scanline stands for 1/64 of a pixel's height.
    const float weight = sign / kSubRows;
    for (int py = y0; py < y1; ++py) {
        float* row = cover.data() + static_cast<std::size_t>(py) * static_cast<std::size_t>(width);
        for (int s = 0; s < kSubRows; ++s) {
            const float y = static_cast<float>(py) + (static_cast<float>(s) + 0.5f) / kSubRows;
            if (y < r.y || y >= r.bottom()) continue;
            float t = 0;
            // t is the depth into a corner band. The circle there insets each side by radius −
            // sqrt(radius² − t²): with radius 4 the inset is 4 at t = 4 and 0 at t = 0.
            if (y < r.y + radius) t = r.y + radius - y;
            if (y > r.bottom() - radius) t = y - (r.bottom() - radius);
            const float inset = t > 0 ? radius - std::sqrt(std::max(0.0f, radius * radius - t * t)) : 0.0f;
            const float left = r.x + inset, right = r.right() - inset;
            if (!(right > left)) continue;
            const int x0 = std::max(0, static_cast<int>(std::floor(left)));
            const int x1 = std::min(width, static_cast<int>(std::ceil(right)));
            for (int px = x0; px < x1; ++px) {
                // The span's exact overlap with pixel px: a span from 2.25 to 5.5 adds 0.75 to
                // pixel 2 and 0.5 to pixel 5, each times weight.
                const float overlap = std::min(static_cast<float>(px + 1), right) - std::max(static_cast<float>(px), left);
                if (overlap > 0) row[px] += overlap * weight;
            }
        }
    }
}

}  // namespace

float spread_radius(float radius, float spread) {
    // With radius 2 and spread 8, t = 2/8 − 1 = −0.75 and t³ ≈ −0.42, so the result is 2 + 8 ×
    // 0.578 ≈ 6.6 instead of 10. A radius of 0 stays 0.
    if (radius <= 0) return 0;
    if (spread >= 0 && radius < spread) {
        // Small radii grow more slowly so a sharp box keeps sharp shadow corners.
        float t = radius / spread - 1;
        return std::max(0.0f, radius + spread * (1 + t * t * t));
    }
    return std::max(0.0f, radius + spread);
}

std::optional<ShadowMask> render_shadow_mask(const Rect& bounds, float corner_radius, const BoxShadow& shadow,
                                             float scale) {
    // The positive-alpha test is written negated so a NaN alpha is also refused.
    if (!finite(bounds) || !(shadow.color.a > 0) || !std::isfinite(shadow.offset.x) || !std::isfinite(shadow.offset.y) ||
        !std::isfinite(scale) || !(scale > 0) || bounds.width < 0 || bounds.height < 0) {
        return std::nullopt;
    }
    const float spread = std::isfinite(shadow.spread) ? shadow.spread : 0.0f;
    const float blur = std::isfinite(shadow.blur) ? std::max(0.0f, shadow.blur) : 0.0f;
    const Rect box{bounds.x * scale, bounds.y * scale, bounds.width * scale, bounds.height * scale};
    // The shadow shape is the box grown by spread on every side and moved by offset, all in device
    // pixels.
    const Rect shape{(bounds.x - spread + shadow.offset.x) * scale, (bounds.y - spread + shadow.offset.y) * scale,
                     (bounds.width + 2 * spread) * scale, (bounds.height + 2 * spread) * scale};
    if (!(shape.width > 0) || !(shape.height > 0) || !finite(shape)) return std::nullopt;
    const float box_radius = clamp_radius(corner_radius, bounds) * scale;
    // The spread radius is derived in window units and then scaled. It is clamped again to the
    // spread shape, which is smaller than the box when spread is negative.
    const float radius = clamp_radius(spread_radius(clamp_radius(corner_radius, bounds), spread) * scale, shape);
    const float sigma = blur * scale / 2;  // a CSS blur radius is twice the Gaussian's standard deviation
    // Leaves room on every side for blur_extent(sigma) pixels, plus one more.
    const int padding = blur_extent(sigma) + 1;

    ShadowMask mask;
    const double left = std::floor(shape.x) - padding, top = std::floor(shape.y) - padding;
    const double w = std::ceil(shape.right()) + padding - left, h = std::ceil(shape.bottom()) + padding - top;
    // Checked in double before any int cast, so a huge shape is refused rather than overflowing.
    // The negated form also refuses NaN.
    if (!(w * h <= kMaxMaskPixels) || std::abs(left) > 1e7 || std::abs(top) > 1e7) return std::nullopt;
    mask.x = static_cast<int>(left);
    mask.y = static_cast<int>(top);
    mask.width = static_cast<int>(w);
    mask.height = static_cast<int>(h);
    // Shapes are shifted into the mask's own coordinates, where its top-left corner is 0, 0.
    const auto fx = static_cast<float>(left), fy = static_cast<float>(top);

    std::vector<float> cover(static_cast<std::size_t>(mask.width) * static_cast<std::size_t>(mask.height), 0.0f);
    add_coverage(cover, mask.width, mask.height, {shape.x - fx, shape.y - fy, shape.width, shape.height}, radius, 1);
    mask.alpha.resize(cover.size());
    for (std::size_t i = 0; i < cover.size(); ++i) {
        // Clamped before rounding because the float sum of 64 sub-rows can stray slightly past 1.
        mask.alpha[i] = static_cast<std::uint8_t>(std::lround(std::clamp(cover[i], 0.0f, 1.0f) * 255.0f));
    }
    // Blurs the bytes in place, with the row stride equal to the width.
    blur_alpha(mask.alpha.data(), mask.width, mask.height, mask.width, sigma);

    // Cut the casting box out of the blurred shape.
    std::fill(cover.begin(), cover.end(), 0.0f);
    add_coverage(cover, mask.width, mask.height, {box.x - fx, box.y - fy, box.width, box.height}, box_radius, 1);
    for (std::size_t i = 0; i < cover.size(); ++i) {
        // A fully covered pixel keeps none of the shadow; a half-covered edge pixel keeps half.
        const float keep = 1.0f - std::clamp(cover[i], 0.0f, 1.0f);
        mask.alpha[i] = static_cast<std::uint8_t>(std::lround(static_cast<float>(mask.alpha[i]) * keep));
    }
    return mask;
}

}  // namespace tindrale::gui::backends
