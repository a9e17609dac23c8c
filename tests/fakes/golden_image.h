#pragma once
// Rendered images against golden PNGs: a pixel differs when a channel is more than 2 off, and at
// most 0.1 % of the pixels may differ (another build of the font and drawing libraries), while a
// changed shape, colour or text shows in thousands. TINDRALE_UPDATE_GOLDEN=1 rewrites the golden
// image instead (the test is then skipped).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "gui/backends/image_io.h"

namespace tindrale::test {

// Writes `actual` to out_dir/`file` (for looking at), then compares it with golden_dir/`file`.
inline void expect_matches_golden(const gui::Image& actual, const std::filesystem::path& golden_dir,
                                  const std::filesystem::path& out_dir, const std::string& file) {
    std::filesystem::create_directories(out_dir);
    ASSERT_TRUE(gui::backends::write_png(actual, out_dir / file));
    const std::filesystem::path golden = golden_dir / file;
    if (const char* update = std::getenv("TINDRALE_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        std::filesystem::create_directories(golden_dir);
        ASSERT_TRUE(gui::backends::write_png(actual, golden));
        GTEST_SKIP() << "golden image rewritten";
    }
    const auto expected = gui::backends::read_png(golden);
    ASSERT_TRUE(expected) << golden;
    ASSERT_EQ(expected->width, actual.width);
    ASSERT_EQ(expected->height, actual.height);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < actual.rgba.size(); i += 4) {
        int d = 0;
        for (std::size_t c = 0; c < 3; ++c) d = std::max(d, std::abs(expected->rgba[i + c] - actual.rgba[i + c]));
        differing += d > 2;
    }
    EXPECT_LE(differing, actual.width * actual.height / 1000) << file << ": see " << out_dir;
}

}  // namespace tindrale::test
