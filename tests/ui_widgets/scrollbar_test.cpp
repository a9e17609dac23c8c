/*
 * Checks scrollbar geometry and painting. scrollbar_shapes gets table rows of viewport, largest
 * offset, scroll offset and strip, and must return the expected track and thumb or no scrollbar.
 * paint_scrollbar on a scroll handle must emit the track and then the thumb as two filled paths.
 * pill_path's first corner is checked command by command.
 */
#include <gtest/gtest.h>

#include <optional>

#include "ui/widgets/scrollbar.h"
#include "widget_harness.h"

namespace tindrale::ui::widgets {
namespace {

// One table row holds the inputs to scrollbar_shapes and the expected result; std::nullopt means
// no scrollbar is drawn.
struct ScrollCase {
    const char* name;
    float viewport, largest, offset;
    gui::Rect strip;
    std::optional<ScrollbarShapes> want;
};

TEST(Scrollbar, SizesAndPlacesTheThumb) {
    const gui::Rect strip{100, 6, 6, 588};
    // From the first rows: viewport 600 plus largest offset 600 gives a thumb 600/1200 of the 588
    // px track, so 294 tall. Offset −300 is halfway, so the thumb top is 6 + 0.5 × (588 − 294) =
    // 153. Offsets beyond either end place the thumb at that end.
    const ScrollCase cases[] = {
        {"half visible, top", 600, 600, 0, strip, ScrollbarShapes{{100, 6, 6, 588}, {100, 6, 6, 294}}},
        {"half visible, middle", 600, 600, -300, strip, ScrollbarShapes{{100, 6, 6, 588}, {100, 153, 6, 294}}},
        {"half visible, end", 600, 600, -600, strip, ScrollbarShapes{{100, 6, 6, 588}, {100, 300, 6, 294}}},
        {"long content: 28 px minimum", 600, 20000, 0, strip, ScrollbarShapes{{100, 6, 6, 588}, {100, 6, 6, 28}}},
        {"overscroll stays at the end", 600, 600, -900, strip, ScrollbarShapes{{100, 6, 6, 588}, {100, 300, 6, 294}}},
        {"positive offset stays at the top", 600, 600, 50, strip, ScrollbarShapes{{100, 6, 6, 588}, {100, 6, 6, 294}}},
        {"largest offset 1: nothing", 600, 1, 0, strip, std::nullopt},
        {"largest offset 1.5: almost the whole track", 600, 1.5f, 0, strip,
         ScrollbarShapes{{100, 6, 6, 588}, {100, 6, 6, 600 / 601.5f * 588}}},
        {"viewport 24: nothing", 24, 500, 0, strip, std::nullopt},
        {"narrow strip painted 4 wide", 600, 600, 0, {10, 0, 2, 300}, ScrollbarShapes{{10, 0, 4, 300}, {10, 0, 4, 150}}},
        {"short strip counts as 24", 600, 600, 0, {0, 0, 6, 10}, ScrollbarShapes{{0, 0, 6, 24}, {0, 0, 6, 24}}},
        // A 24 px track cannot hold the 28 px minimum: the thumb fills the track.
        {"track below the minimum", 600, 20000, -10000, {0, 0, 6, 20}, ScrollbarShapes{{0, 0, 6, 24}, {0, 0, 6, 24}}},
        {"track of 26", 600, 20000, -20000, {0, 0, 6, 26}, ScrollbarShapes{{0, 0, 6, 26}, {0, 0, 6, 26}}},
    };
    for (const ScrollCase& c : cases) {
        const auto got = scrollbar_shapes(c.viewport, c.largest, c.offset, c.strip);
        // ASSERT stops the test on a presence mismatch, so the comparisons below only read both
        // optionals when both hold a value.
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
        if (!got) continue;
        EXPECT_EQ(got->track, c.want->track) << c.name;
        // The thumb is compared by float near-equality because the 1.5 row's height is not a whole
        // number of pixels.
        EXPECT_FLOAT_EQ(got->thumb.x, c.want->thumb.x) << c.name;
        EXPECT_FLOAT_EQ(got->thumb.y, c.want->thumb.y) << c.name;
        EXPECT_FLOAT_EQ(got->thumb.width, c.want->thumb.width) << c.name;
        EXPECT_FLOAT_EQ(got->thumb.height, c.want->thumb.height) << c.name;
    }
}

TEST(Scrollbar, PaintsTrackThenThumbAsPills) {
    gui::ScrollHandle scroll;
    scroll.set_geometry({0, 0, 400, 600}, {0, 600});
    scroll.set_offset({0, -300});
    test::RecordingPainter p;
    paint_scrollbar(scroll, {100, 6, 6, 588}, p);
    // This geometry and offset match the "half visible, middle" row, so the thumb bounds are again
    // y 153 and height 294. The track is painted at alpha 153 of 255.
    ASSERT_EQ(p.ops.size(), 2u);
    EXPECT_EQ(test::solid(p.ops[0].paint), (test::Solid{0x15171A, 153}));
    EXPECT_EQ(p.ops[0].bounds, (gui::Rect{100, 6, 6, 588}));
    EXPECT_EQ(test::solid(p.ops[1].paint), (test::Solid{0x3E434E, 255}));
    EXPECT_EQ(p.ops[1].bounds, (gui::Rect{100, 153, 6, 294}));
    // Fully rounded: the first segment of a 6 px wide pill starts 3 px in.
    test::RecordingPainter none;
    // A largest offset of 1 gives no shapes, as in the table, so nothing is painted.
    scroll.set_geometry({0, 0, 400, 600}, {0, 1});
    paint_scrollbar(scroll, {100, 6, 6, 588}, none);
    EXPECT_TRUE(none.ops.empty());
}

TEST(Scrollbar, PillCornersAreQuadraticsThroughTheCorner) {
    struct PathPainter : test::RecordingPainter {
        std::vector<gui::PathCommand> commands;
        void fill_path(const gui::Path& path, const gui::Paint& paint) override {
            commands = path.commands();
            RecordingPainter::fill_path(path, paint);
        }
    } p;
    // For a 6 × 40 pill at (10, 20) the radius is 3, so the path starts at (13, 20). The first
    // corner is a quadratic whose control point is the corner (16, 20), ending 3 px down the right
    // side.
    pill_path(p, 10, 20, 6, 40, gui::Rgba::hex(0xFFFFFF));
    ASSERT_EQ(p.commands.size(), 10u);
    EXPECT_EQ(p.commands[0].p[0], (gui::Point{13, 20}));
    EXPECT_EQ(p.commands[1].p[0], (gui::Point{13, 20}));  // zero-length side: r is half the width
    EXPECT_EQ(p.commands[2].kind, gui::PathCommand::Kind::Quad);
    EXPECT_EQ(p.commands[2].p[0], (gui::Point{16, 20}));
    EXPECT_EQ(p.commands[2].p[1], (gui::Point{16, 23}));
}

}  // namespace
}  // namespace tindrale::ui::widgets
