#include <gtest/gtest.h>

#include "fakes/shell_harness.h"
#include "shell_fixtures.h"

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

// A frame where only the controller moved repaints a few small areas around the moving parts
// (sticks, trigger, trigger bar, the readout line and the pull meters), and its kept pixels are
// those of a whole repaint.
TEST(Frame, LiveFrameRepaintsOnlyWhatMoved) {
    ShellHarness h;
    engine::ControllerSnapshot pad = test::usb_pad();
    auto cell = h.add_controller(pad);
    h.render();
    h.backend().run_once(h.app());
    pad.sticks = {150, 110, 128, 128};
    pad.raw_sticks = pad.sticks;
    pad.l2 = 64;
    cell->store(pad);
    h.backend().run_once(h.app());
    const auto areas = h.platform().last_areas();
    ASSERT_TRUE(areas);
    EXPECT_LE(areas->size(), 8u);
    float total = 0;
    for (const gui::Rect& r : *areas) {
        total += r.width * r.height;
        // The widest is the readout line.
        EXPECT_LE(r.width * r.height, 600.0f * 50.0f) << r.x << "," << r.y << " " << r.width << "x" << r.height;
    }
    EXPECT_LT(total, 1560.0f * 940.0f * 0.03f);
    // The controller's body, which did not change, is left alone.
    for (const char* id : {"zone-lightbar", "zone-dpad"}) {
        const auto spot = h.bounds(id);
        ASSERT_TRUE(spot) << id;
        const gui::Point centre{spot->x + spot->width / 2, spot->y + spot->height / 2};
        for (const gui::Rect& r : *areas) EXPECT_FALSE(r.contains(centre)) << id;
    }
    const auto partial = h.platform().last_frame();
    ASSERT_TRUE(partial);
    h.platform().repaint_all();
    const gui::Image whole = h.platform().render();
    ASSERT_EQ(partial->rgba.size(), whole.rgba.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < whole.rgba.size(); ++i) differing += partial->rgba[i] != whole.rgba[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u);
}

}  // namespace
}  // namespace tindrale::ui
