#include <gtest/gtest.h>

#include "fakes/shell_harness.h"

namespace tindrale::ui {
namespace {

using test::ShellHarness;

TEST(Frame, TitleBarRailAndPageColumnAtTheWindowSize) {
    ShellHarness h;
    ASSERT_TRUE(h.opened());
    h.render();
    auto title = h.bounds(ids::kTitlebarDrag);
    ASSERT_TRUE(title);
    EXPECT_FLOAT_EQ(title->height, 39.0f);  // 40 px less its bottom border
    auto rail = h.bounds(ids::kRailController);
    ASSERT_TRUE(rail);
    auto scroll = h.bounds(ids::kMainScroll);
    ASSERT_TRUE(scroll);
    // Rail 78 px, sidebar 264 px.
    EXPECT_FLOAT_EQ(scroll->x, 78.0f + 264.0f);
    EXPECT_FLOAT_EQ(scroll->y, 40.0f);
    EXPECT_FLOAT_EQ(scroll->width, 1560.0f - 78.0f - 264.0f);
    EXPECT_TRUE(h.save_png(TINDRALE_RENDER_OUT_DIR "/frame-start.png"));
}

}  // namespace
}  // namespace tindrale::ui
