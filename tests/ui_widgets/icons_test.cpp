/*
 * Checks the stroked icon painters. Each one is rasterised at three sizes and compared pixel by
 * pixel with an SVG of the same shape rendered by the external rsvg-convert tool. Recording
 * painters capture the stroke width, paint and path commands a painter emits. Further cases pin
 * down icon_grid's centred square, the rounded-rectangle and circle path helpers, and the fixed
 * box sizes of the icon elements inside a narrow flex row.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ui/widgets/icons.h"
#include "widget_harness.h"

namespace tindrale::ui::widgets {
namespace {

struct NamedIcon {
    // Serves as the SVG file stem, the output PNG names and the gtest case name, so it must stay a
    // valid test-name identifier.
    const char* name;
    IconPainter painter;
};

const NamedIcon kIcons[] = {
    {"check", paint_icon_check},     {"close_small", paint_icon_close_small}, {"close", paint_icon_close},
    {"minimize", paint_icon_minimize}, {"maximize", paint_icon_maximize},     {"plus", paint_icon_plus},
    {"trash", paint_icon_trash},     {"link", paint_icon_link},               {"swap", paint_icon_swap},
    {"gamepad", paint_icon_gamepad}, {"grid", paint_icon_grid},               {"gear", paint_icon_gear},
    {"sliders", paint_icon_sliders}, {"target", paint_icon_target},           {"pulse", paint_icon_pulse},
    {"speaker", paint_icon_speaker}, {"sun", paint_icon_sun},                 {"orbit", paint_icon_orbit},
    {"info", paint_icon_info},       {"bolt", paint_icon_bolt},               {"panel", paint_icon_panel},
};

// Each icon against an SVG of the same path written by hand from the grid coordinates
// (tests/ui_widgets/data/icons) and rasterised by rsvg-convert. The measure: among the pixels
// that either image inks (alpha above 32), the share whose alpha differs by more than 64.
class IconsMatchSvg : public ::testing::TestWithParam<NamedIcon> {};

TEST_P(IconsMatchSvg, At24And48And96Pixels) {
    const NamedIcon& icon = GetParam();
    const std::filesystem::path svg =
        std::filesystem::path(TINDRALE_SOURCE_DIR) / "tests/ui_widgets/data/icons" / (std::string(icon.name) + ".svg");
    for (int size : {24, 48, 96}) {
        const auto s = static_cast<float>(size);
        // White on black: the red channel is the coverage.
        const gui::Image ours = gui::backends::render_image({s, s}, nullptr, [&](gui::Painter& p) {
            icon.painter({1.6f, 0xFFFFFF}, {0, 0, s, s}, p);
        });
        const std::filesystem::path png = test::out_dir() / (std::string("svg-") + icon.name + "-" + std::to_string(size) + ".png");
        const std::string command = "rsvg-convert -w " + std::to_string(size) + " -h " + std::to_string(size) + " -o '" +
                                    png.string() + "' '" + svg.string() + "'";
        // Requires rsvg-convert on the PATH; a non-zero exit fails this size before any comparison
        // and prints the command.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const auto theirs = gui::backends::read_png(png);
        ASSERT_TRUE(theirs);
        ASSERT_EQ(theirs->width, ours.width);
        ASSERT_EQ(theirs->height, ours.height);
        int inked = 0, differing = 0;
        for (std::size_t i = 0; i < ours.rgba.size(); i += 4) {
            // Ours is read from its red channel, theirs from its alpha channel at offset 3.
            const int a = ours.rgba[i];
            const int b = theirs->rgba[i + 3];
            if (a <= 32 && b <= 32) continue;
            ++inked;
            if (std::abs(a - b) > 64) ++differing;
        }
        // Guards against both images being nearly empty, which would let the 2% ratio pass
        // trivially: at 24 px, more than 24 pixels must be inked.
        ASSERT_GT(inked, size) << icon.name << " at " << size;
        // At most 2% of inked pixels may differ: with 1000 inked, 20 differing passes and 21
        // fails.
        EXPECT_LE(differing * 100, inked * 2) << icon.name << " at " << size << ": " << differing << " of " << inked
                                             << " inked pixels differ";
        // Only a failing size leaves our rendering on disk, next to the rsvg one, for side-by-side
        // inspection.
        if (differing * 100 > inked * 2) {
            gui::backends::write_png(ours, test::out_dir() / (std::string("ours-") + icon.name + "-" + std::to_string(size) + ".png"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Icons, IconsMatchSvg, ::testing::ValuesIn(kIcons),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IconGrid, CentresTheSquareInTheBounds) {
    struct Case {
        gui::Rect bounds;
        IconGrid want;
    };
    // The square takes the shorter side and is centred. {0, 0, 48, 24} gives scale 24/24 = 1 and x
    // = (48 − 24)/2 = 12. {0, 0, 24, 96} gives y = (96 − 24)/2 = 36.
    const Case cases[] = {
        {{0, 0, 48, 24}, {12, 0, 1}},
        {{10, 20, 16, 16}, {10, 20, 16.0f / 24}},
        {{0, 0, 24, 96}, {0, 36, 1}},
        {{7, 9, 0, 0}, {7, 9, 1.0f / 24}},  // counted as 1 × 1
    };
    for (const Case& c : cases) {
        const IconGrid g = icon_grid(c.bounds);
        EXPECT_FLOAT_EQ(g.origin_x, c.want.origin_x);
        EXPECT_FLOAT_EQ(g.origin_y, c.want.origin_y);
        EXPECT_FLOAT_EQ(g.scale, c.want.scale);
    }
}

// What one painter hands to the painter: the stroke width and the path.
struct Stroked {
    // Width of the last stroke_path call; it stays 0 if the painter never strokes.
    float width = 0;
    std::vector<gui::PathCommand> commands;
    gui::Paint paint;
};
// Each stroke_path call overwrites s, so for a painter that strokes more than once only its final
// path is returned.
Stroked stroke_of(IconPainter painter, IconStyle style, gui::Rect bounds) {
    struct P : test::RecordingPainter {
        Stroked s;
        void stroke_path(const gui::Path& path, const gui::StrokeStyle& st, const gui::Paint& paint) override {
            s = {st.width, path.commands(), paint};
        }
    } p;
    painter(style, bounds, p);
    return p.s;
}

TEST(Icons, StrokeWidthScalesWithTheIconButNeverBelowOnePixel) {
    struct Case {
        float size, stroke, width;
    };
    // Width is stroke × size / 24 with a floor of 1. Size 12 gives 1.6 × 0.5 = 0.8, raised to 1;
    // size 0 also gives 1; size 96 gives 1.6 × 4 = 6.4.
    for (const Case& c : {Case{16, 1.6f, 1.6f * 16 / 24}, Case{12, 1.6f, 1}, Case{14, 1.9f, 1.9f * 14 / 24}, Case{0, 1.6f, 1},
                          Case{96, 1.6f, 6.4f}}) {
        const Stroked s = stroke_of(paint_icon_close, {c.stroke, 0x123456}, {0, 0, c.size, c.size});
        EXPECT_FLOAT_EQ(s.width, c.width) << c.size;
        EXPECT_EQ(test::solid(s.paint), (test::Solid{0x123456, 255}));
    }
    // 1.9 × 14 / 24 = 1.1083.
    EXPECT_NEAR(stroke_of(paint_icon_close, {1.9f, 0}, {0, 0, 14, 14}).width, 1.108f, 0.001f);
}

TEST(Icons, PathsEndWhereTheGridSays) {
    // The check mark's ends, on a 24 px square: no caps or extra points.
    const Stroked check = stroke_of(paint_icon_check, {1.6f, 0}, {0, 0, 24, 24});
    ASSERT_EQ(check.commands.size(), 3u);
    EXPECT_EQ(check.commands[0].p[0], (gui::Point{5.5f, 12.5f}));
    EXPECT_EQ(check.commands[2].p[0], (gui::Point{18.8f, 7.2f}));
    // The minimise bar lies below the centre line.
    const Stroked bar = stroke_of(paint_icon_minimize, {1.6f, 0}, {0, 0, 24, 24});
    EXPECT_FLOAT_EQ(bar.commands[0].p[0].y, 12.86f);
    // A 0 × 0 canvas still builds, on a 1 px square at its position.
    const Stroked tiny = stroke_of(paint_icon_check, {1.6f, 0}, {30, 40, 0, 0});
    ASSERT_EQ(tiny.commands.size(), 3u);
    // A 0 × 0 bounds uses scale 1/24, so grid x 5.5 lands at 30 + 5.5/24.
    EXPECT_FLOAT_EQ(tiny.commands[0].p[0].x, 30 + 5.5f / 24);
}

TEST(Icons, RoundedRectClampsTheRadiusToHalfTheSide) {
    gui::PathBuilder b;
    // A radius of 10 on a 6.8 square is clamped to 3.4, so each straight side between corners has
    // length 6.8 − 2 × 3.4 = 0.
    add_rounded_rect(b, {0, 0, 1}, 0, 0, 6.8f, 6.8f, 10);
    auto path = b.build();
    ASSERT_TRUE(path);
    const auto& c = path->commands();
    // One move, a line and a quadratic per corner (8 in all), and a close: 10 commands.
    ASSERT_EQ(c.size(), 10u);
    EXPECT_EQ(c[0].p[0], (gui::Point{3.4f, 0}));
    EXPECT_EQ(c[1].p[0], (gui::Point{3.4f, 0}));  // a zero-length side
    EXPECT_EQ(c[2].kind, gui::PathCommand::Kind::Quad);
    EXPECT_EQ(c[2].p[0], (gui::Point{6.8f, 0}));
    EXPECT_EQ(c[2].p[1], (gui::Point{6.8f, 3.4f}));
    EXPECT_EQ(c[9].kind, gui::PathCommand::Kind::Close);
}

TEST(Icons, CircleStartsAtTheTopAndRunsClockwise) {
    gui::PathBuilder b;
    b.move_to({0, 0}).line_to({1, 1});  // an open subpath stays open
    // Radius 8 around (12, 12) adds a move to the top (12, 4), four cubics and a close: 6 commands
    // after the two already in the builder.
    add_circle(b, {0, 0, 1}, 12, 12, 8);
    auto path = b.build();
    ASSERT_TRUE(path);
    const auto& c = path->commands();
    ASSERT_EQ(c.size(), 8u);
    EXPECT_EQ(c[1].kind, gui::PathCommand::Kind::Line);
    EXPECT_EQ(c[2].kind, gui::PathCommand::Kind::Move);
    EXPECT_EQ(c[2].p[0], (gui::Point{12, 4}));
    EXPECT_EQ(c[3].p[2], (gui::Point{20, 12}));  // right first
    // The first control point sits 0.5522847 × radius right of the top, the usual constant for a
    // cubic quarter circle.
    EXPECT_NEAR(c[3].p[0].x, 12 + 0.5522847f * 8, 1e-5);
    EXPECT_EQ(c[7].kind, gui::PathCommand::Kind::Close);
}

TEST(Icons, ElementsAreFixedBoxesAroundAFullCanvas) {
    test::Harness h;
    h.show([] {
        return gui::div().flex_row().w(gui::px(30)).child(check_icon(12, 0xFFFFFF, 1.9f)).child(info_icon(0x828B99))
            .child(panel_icon(0xF0F2F5)).child(gamepad_badge(20, 0xA8B0BC)).child(cross_icon(11, 0x828B99, 1.9f));
    });
    h.frame();
    const gui::Element& row = h.root().child_elements()[0];
    // check_icon and cross_icon take their size and gamepad_badge takes 20; info_icon and
    // panel_icon take none and come out 16 px.
    const float sizes[] = {12, 16, 16, 20, 11};
    for (int i = 0; i < 5; ++i) {
        const gui::Rect box = test::child_at(row, {i}).bounds();
        EXPECT_FLOAT_EQ(box.width, sizes[i]) << i;  // not squeezed by the 30 px row
        // Each element wraps one canvas child that fills its box exactly.
        EXPECT_EQ(test::child_at(row, {i, 0}).bounds(), box) << i;
        EXPECT_EQ(test::child_at(row, {i, 0}).kind(), gui::Element::Kind::Canvas);
    }
}

}  // namespace
}  // namespace tindrale::ui::widgets
