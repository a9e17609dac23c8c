#include "gui/backends/shadow_blur.h"

#include <cmath>
#include <vector>

namespace tindrale::gui::backends {

namespace {

// One box blur along a line of `count` samples `step` bytes apart: each output is the mean of the
// `left` samples before it, itself and the `right` samples after it (zero outside the line).
void box_line(std::uint8_t* line, int count, int step, int left, int right, std::vector<std::uint8_t>& scratch) {
    const int size = left + right + 1;
    scratch.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) scratch[static_cast<std::size_t>(i)] = line[i * step];
    int sum = 0;
    for (int i = 0; i <= right && i < count; ++i) sum += scratch[static_cast<std::size_t>(i)];
    for (int i = 0; i < count; ++i) {
        line[i * step] = static_cast<std::uint8_t>((sum + size / 2) / size);
        int enter = i + right + 1, leave = i - left;
        if (enter < count) sum += scratch[static_cast<std::size_t>(enter)];
        if (leave >= 0) sum -= scratch[static_cast<std::size_t>(leave)];
    }
}

void three_boxes(std::uint8_t* line, int count, int step, int d, std::vector<std::uint8_t>& scratch) {
    if (d % 2 == 1) {
        for (int pass = 0; pass < 3; ++pass) box_line(line, count, step, d / 2, d / 2, scratch);
    } else {
        // Two boxes of size d offset half a pixel either way, then one of size d + 1 centred.
        box_line(line, count, step, d / 2, d / 2 - 1, scratch);
        box_line(line, count, step, d / 2 - 1, d / 2, scratch);
        box_line(line, count, step, d / 2, d / 2, scratch);
    }
}

}  // namespace

int box_blur_size(float sigma) {
    if (!(sigma > 0)) return 0;
    constexpr float kFactor = 1.87997120597325f;  // 3 × sqrt(2π) / 4
    float d = std::floor(sigma * kFactor + 0.5f);
    return d > 2000 ? 2000 : static_cast<int>(d);
}

int blur_extent(float sigma) {
    int d = box_blur_size(sigma);
    return d <= 1 ? 0 : (3 * d + 1) / 2 + 1;
}

void blur_alpha(std::uint8_t* pixels, int width, int height, int stride, float sigma) {
    int d = box_blur_size(sigma);
    if (d <= 1 || width <= 0 || height <= 0) return;
    std::vector<std::uint8_t> scratch;
    for (int y = 0; y < height; ++y) three_boxes(pixels + static_cast<std::ptrdiff_t>(y) * stride, width, 1, d, scratch);
    for (int x = 0; x < width; ++x) three_boxes(pixels + x, height, stride, d, scratch);
}

}  // namespace tindrale::gui::backends
