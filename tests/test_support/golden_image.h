#pragma once
// Compares a rendered image with its golden PNG: a pixel differs when a colour channel is more
// than 2 off, and at most 0.1 % of the pixels may differ (another build of the font and drawing
// libraries), while a changed shape, colour or text shows in thousands. TINDRALE_UPDATE_GOLDEN=1
// rewrites the golden image instead. On a mismatch the actual image and a diff are written to the
// output folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "gui/backends/image_io.h"

namespace tindrale::test {

// The part of `image` inside `r` (window pixels), clamped to the image; for images of one element
// that stay the same when the frame around it changes.
inline gui::Image crop_image(const gui::Image& image, const gui::Rect& r) {
    const auto x0 = static_cast<std::uint32_t>(std::max(0.0f, std::floor(r.x)));
    const auto y0 = static_cast<std::uint32_t>(std::max(0.0f, std::floor(r.y)));
    const auto x1 = std::max(x0, std::min(image.width, static_cast<std::uint32_t>(std::ceil(r.x + r.width))));
    const auto y1 = std::max(y0, std::min(image.height, static_cast<std::uint32_t>(std::ceil(r.y + r.height))));
    gui::Image out{x1 - x0, y1 - y0, {}};
    for (std::uint32_t y = y0; y < y1; ++y) {
        const auto* row = image.rgba.data() + (static_cast<std::size_t>(y) * image.width + x0) * 4;
        out.rgba.insert(out.rgba.end(), row, row + static_cast<std::size_t>(x1 - x0) * 4);
    }
    return out;
}

// Names a parameterised golden-image case after its image ("lighting-custom" → "lighting_custom":
// test names take no '-').
struct GoldenCaseName {
    template <class Info>
    std::string operator()(const Info& info) const {
        std::string n = info.param.name;
        std::replace(n.begin(), n.end(), '-', '_');
        return n;
    }
};

inline void expect_matches_golden(const gui::Image& actual, const std::filesystem::path& golden,
                                  const std::filesystem::path& out_dir) {
    if (const char* update = std::getenv("TINDRALE_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        std::filesystem::create_directories(golden.parent_path());
        ASSERT_TRUE(gui::backends::write_png(actual, golden));
        GTEST_SKIP() << "golden image rewritten";
    }
    const auto expected = gui::backends::read_png(golden);
    ASSERT_TRUE(expected) << golden;
    ASSERT_EQ(expected->width, actual.width);
    ASSERT_EQ(expected->height, actual.height);
    // The diff image shows the differing pixels in red over a dimmed copy of the expected image.
    gui::Image diff = *expected;
    std::size_t differing = 0;
    int worst = 0;
    for (std::size_t i = 0; i < actual.rgba.size(); i += 4) {
        int d = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            d = std::max(d, std::abs(expected->rgba[i + k] - actual.rgba[i + k]));
            diff.rgba[i + k] = static_cast<std::uint8_t>(expected->rgba[i + k] / 4);
        }
        worst = std::max(worst, d);
        if (d > 2) {
            ++differing;
            diff.rgba[i] = 255;
        }
    }
    const std::size_t allowed = static_cast<std::size_t>(actual.width) * actual.height / 1000;
    if (differing > allowed) {
        std::filesystem::create_directories(out_dir);
        const auto written = out_dir / (golden.stem().string() + "-actual.png");
        const auto diff_written = out_dir / (golden.stem().string() + "-diff.png");
        gui::backends::write_png(actual, written);
        gui::backends::write_png(diff, diff_written);
        ADD_FAILURE() << differing << " pixels differ (allowed " << allowed << "), worst channel difference " << worst
                      << "; see " << written << " and " << diff_written;
    }
}

}  // namespace tindrale::test
