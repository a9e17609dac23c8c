#pragma once
// Gaussian blur of an 8-bit alpha mask, approximated by three successive box blurs in each
// direction (the approximation browsers use for CSS shadows; within a few percent of the true
// Gaussian).

#include <cstdint>

namespace tindrale::gui::backends {

// The box size for a Gaussian of standard deviation `sigma`: floor(sigma × 3√(2π) / 4 + 0.5).
int box_blur_size(float sigma);

// How far the blur spreads a mask beyond its shape, in pixels.
int blur_extent(float sigma);

// Blurs `pixels` (rows of `width` bytes, `stride` bytes apart) in place.
void blur_alpha(std::uint8_t* pixels, int width, int height, int stride, float sigma);

}  // namespace tindrale::gui::backends
