// The Direct2D painter drawing offscreen: every painter operation checked on the read-back pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <functional>

#include "gui/backends/paint_geometry.h"
#include "gui/backends/win32_d2d/offscreen.h"
#include "gui_render/render_support.h"

namespace tindrale::gui {
namespace {

using test::pixel;

// Renders paint on a fresh offscreen target at the given device scale. If the target cannot be
// made, it records a failure and returns an empty image, which the callers' size asserts then stop
// on. The width check expects, for example, 100 wide at scale 1.5 to give 150.
Image draw(Size size, const std::function<void(Painter&)>& paint, float scale = 1) {
    auto offscreen = backends::D2DOffscreen::create(size, scale);
    EXPECT_TRUE(offscreen.ok()) << (offscreen ? "" : offscreen.error().to_string());
    if (!offscreen) return {};
    Image image = (*offscreen)->render(paint);
    EXPECT_EQ(image.width, static_cast<std::uint32_t>(std::lround(size.width * scale)));
    return image;
}

// Channel 3 is alpha; where nothing drew, the tests expect it to be 0.
int alpha(const Image& image, int x, int y) { return pixel(image, x, y)[3]; }

void fill_rect(Painter& p, Rect r, std::uint32_t rgb, float radius = 0) {
    Quad q;
    q.bounds = r;
    q.corner_radius = radius;
    q.background = Rgba::hex(rgb);
    p.paint_quad(q);
}

TEST(D2DPainter, QuadsFillTheirRoundedBoxAndDrawBordersInside) {
    Image image = draw({100, 60}, [](Painter& p) {
        // With a radius of 12, the pixel at 10,10 lies in the cut-away corner.
        fill_rect(p, {10, 10, 40, 40}, 0x2667D4, 12);
        Quad q;
        q.bounds = {60, 10, 30, 40};
        q.background = Rgba::hex(0x222428);
        q.border_widths = {4, 0, 2, 6};
        q.border_color = Rgba::hex(0xE5A83B);
        p.paint_quad(q);
    });
    ASSERT_EQ(image.height, 60u);
    EXPECT_LE(test::distance(pixel(image, 30, 30), test::rgb(0x2667D4)), 1);
    EXPECT_EQ(alpha(image, 10, 10), 0) << "the rounded corner is left out";
    EXPECT_EQ(alpha(image, 5, 30), 0);
    // Per-side widths: top 4, right 0, bottom 2, left 6.
    EXPECT_LE(test::distance(pixel(image, 75, 11), test::rgb(0xE5A83B)), 1);
    // The top band spans y 10 to 14, the bottom y 48 to 50 and the left x 60 to 66, so 75,11,
    // 75,48 and 62,30 fall on the border. 89,30 is inside the right edge, where a width of 0
    // leaves the background.
    EXPECT_LE(test::distance(pixel(image, 75, 48), test::rgb(0xE5A83B)), 1);
    EXPECT_LE(test::distance(pixel(image, 62, 30), test::rgb(0xE5A83B)), 1);
    EXPECT_LE(test::distance(pixel(image, 89, 30), test::rgb(0x222428)), 1);
    EXPECT_LE(test::distance(pixel(image, 75, 30), test::rgb(0x222428)), 1);
}

TEST(D2DPainter, EvenBordersOnRoundedBoxesKeepTheirWidth) {
    Image image = draw({60, 60}, [](Painter& p) {
        Quad q;
        q.bounds = {10, 10, 40, 40};
        q.corner_radius = 8;
        q.border_widths = {3, 3, 3, 3};
        q.border_color = Rgba::hex(0xFFFFFF);
        p.paint_quad(q);
    });
    ASSERT_EQ(image.height, 60u);
    // A 3-wide border at the top edge covers rows 10 to 12 at x 30, and row 14 lies past it. The
    // quad sets no background, so its centre stays transparent.
    for (int d = 0; d < 3; ++d) EXPECT_GT(alpha(image, 30, 10 + d), 250) << d;
    EXPECT_EQ(alpha(image, 30, 14), 0);
    EXPECT_EQ(alpha(image, 30, 30), 0);
}

TEST(D2DPainter, AngledGradientsRunAlongTheCssLine) {
    Image image = draw({100, 20}, [](Painter& p) {
        Quad q;
        q.bounds = {0, 0, 100, 20};
        q.gradient = LinearGradient{90, Rgba::hex(0xFF0000), Rgba::hex(0x0000FF)};
        p.paint_quad(q);
    });
    ASSERT_EQ(image.width, 100u);
    // Channel 0 is red and channel 2 is blue, so the gradient runs from red at the left edge to
    // blue at the right.
    EXPECT_GT(pixel(image, 0, 10)[0], 245);
    EXPECT_GT(pixel(image, 99, 10)[2], 245);
    // Halfway both channels are near half (interpolated in sRGB values).
    const auto middle = pixel(image, 50, 10);
    EXPECT_NEAR(middle[0], 126, 6);
    EXPECT_NEAR(middle[2], 129, 6);
}

TEST(D2DPainter, ClipsNestAndPopBack) {
    Image image = draw({100, 100}, [](Painter& p) {
        // The rounded outer clip spans 10 to 90 with radius 30, and the inner clip narrows it to x
        // below 50. White therefore shows at 40,50 but not at 12,12, which is in the corner, or at
        // 55,20. Green drawn after the first pop shows from x 60 to 90 only. Red drawn after both
        // pops is not clipped.
        p.push_clip({10, 10, 80, 80}, 30);
        p.push_clip({0, 0, 50, 100}, 0);
        fill_rect(p, {0, 0, 100, 100}, 0xFFFFFF);
        p.pop_clip();
        fill_rect(p, {60, 40, 40, 20}, 0x00FF00);
        p.pop_clip();
        fill_rect(p, {0, 95, 100, 5}, 0xFF0000);
    });
    ASSERT_EQ(image.width, 100u);
    EXPECT_EQ(alpha(image, 12, 12), 0) << "outside the rounded clip";
    EXPECT_GT(alpha(image, 40, 50), 250);
    EXPECT_EQ(alpha(image, 55, 20), 0) << "outside the inner clip";
    EXPECT_LE(test::distance(pixel(image, 80, 50), test::rgb(0x00FF00)), 1);
    EXPECT_EQ(alpha(image, 95, 50), 0) << "the green box is clipped by the outer clip";
    EXPECT_LE(test::distance(pixel(image, 50, 97), test::rgb(0xFF0000)), 1) << "after the pops nothing clips";
}

TEST(D2DPainter, OpacityGroupsMultiply) {
    Image image = draw({40, 20}, [](Painter& p) {
        // The left box sits in one group at 0.5, giving 128 of 255. The right boxes sit in the
        // nested group at 0.5 times 0.5, giving 64. The overlap is composed once with its group,
        // so 30,10 stays at 64 too.
        p.push_opacity(0.5f);
        fill_rect(p, {0, 0, 20, 20}, 0xFFFFFF);
        p.push_opacity(0.5f);
        fill_rect(p, {20, 0, 20, 20}, 0xFFFFFF);
        fill_rect(p, {25, 5, 10, 10}, 0xFFFFFF);  // overlapping inside one group: no double darkening
        p.pop_opacity();
        p.pop_opacity();
    });
    ASSERT_EQ(image.width, 40u);
    EXPECT_NEAR(alpha(image, 10, 10), 128, 2);
    EXPECT_NEAR(alpha(image, 22, 2), 64, 2);
    EXPECT_NEAR(alpha(image, 30, 10), 64, 2);
}

// The shadow bitmap lands where the shared mask says, at whole and fractional positions and at a
// device scale above 1.
TEST(D2DPainter, ShadowsMatchTheSharedMask) {
    struct Case {
        Rect box;
        float radius;
        BoxShadow shadow;
        float scale;
    };
    // The cases cover a whole box position, a fractional position with no corner radius, and
    // device scale 2.
    const Case cases[] = {
        {{20, 20, 40, 30}, 8, {Rgba::hex(0x000000), {0, 4}, 12, 0}, 1},
        {{20.5f, 19.25f, 40, 30}, 0, {Rgba::hex(0x000000), {3, -2}, 6, 2}, 1},
        {{20, 20, 40, 30}, 10, {Rgba::hex(0x000000), {0, 3}, 8, -1}, 2},
    };
    for (const Case& c : cases) {
        Image image = draw({100, 90}, [&](Painter& p) { p.paint_shadow(c.box, c.radius, c.shadow); }, c.scale);
        auto mask = backends::render_shadow_mask(c.box, c.radius, c.shadow, c.scale);
        ASSERT_TRUE(mask);
        int worst = 0;
        for (int y = 0; y < static_cast<int>(image.height); ++y) {
            for (int x = 0; x < static_cast<int>(image.width); ++x) {
                // The mask's x and y are its origin in device pixels; every pixel outside it must
                // be transparent, and each pixel may differ from the mask by at most 1.
                const int mx = x - mask->x, my = y - mask->y;
                const bool inside = mx >= 0 && my >= 0 && mx < mask->width && my < mask->height;
                const int expected = inside ? mask->alpha[static_cast<std::size_t>(my * mask->width + mx)] : 0;
                worst = std::max(worst, std::abs(alpha(image, x, y) - expected));
            }
        }
        EXPECT_LE(worst, 1) << "scale " << c.scale << " box at " << c.box.x;
        // The box centre in device pixels is 40,35 for the first case and 80,70 at scale 2.
        EXPECT_EQ(alpha(image, static_cast<int>((c.box.x + c.box.width / 2) * c.scale),
                        static_cast<int>((c.box.y + c.box.height / 2) * c.scale)),
                  0)
            << "the box itself casts no shadow inside";
    }
}

TEST(D2DPainter, PathsFillEvenOddAndStrokeWithButtCapsAndMiters) {
    Image image = draw({120, 60}, [](Painter& p) {
        PathBuilder ring;
        ring.move_to({5, 5}).line_to({45, 5}).line_to({45, 45}).line_to({5, 45}).close();
        ring.move_to({15, 15}).line_to({35, 15}).line_to({35, 35}).line_to({15, 35}).close();
        // Both squares form one path, so even-odd filling leaves the inner square from 15 to 35
        // empty, while 10,25 lies in the ring.
        p.fill_path(*ring.build(), Rgba::hex(0xFFFFFF));
        PathBuilder line;
        line.move_to({60, 10}).line_to({110, 10});
        // The line at y 10 is checked at y 9 and 11 inside its stroke, at y 14 outside it, and at
        // x 57, before its start at 60.
        p.stroke_path(*line.build(), {4, 4, 0.1f}, Rgba::hex(0xFFFFFF));
        PathBuilder corner;  // a right angle: its miter reaches the corner's outer point
        corner.move_to({60, 50}).line_to({80, 30}).line_to({100, 50});
        p.stroke_path(*corner.build(), {6, 4, 0.1f}, Rgba::hex(0xFFFFFF));
    });
    ASSERT_EQ(image.width, 120u);
    EXPECT_GT(alpha(image, 10, 25), 250);
    EXPECT_EQ(alpha(image, 25, 25), 0) << "even-odd leaves the inner square empty";
    EXPECT_GT(alpha(image, 85, 9), 250);
    EXPECT_GT(alpha(image, 85, 11), 250);
    EXPECT_EQ(alpha(image, 85, 14), 0);
    EXPECT_EQ(alpha(image, 57, 10), 0) << "butt caps end at the end points";
    // The corner is at 80,30, so the pixel at 80,27 is covered only if the join extends to a point
    // above it.
    EXPECT_GT(alpha(image, 80, 27), 200) << "the miter fills the corner's tip";
}

TEST(D2DPainter, PathGradientsRunBetweenTheirPoints) {
    Image image = draw({100, 10}, [](Painter& p) {
        PathBuilder box;
        box.move_to({0, 0}).line_to({100, 0}).line_to({100, 10}).line_to({0, 10}).close();
        // The gradient runs from black at x 20 to white at x 80. Before the start it stays black,
        // after the end it is white, and x 50, halfway, is near 128.
        p.fill_path(*box.build(), PointGradient{{20, 0}, {80, 0}, Rgba::hex(0x000000), Rgba::hex(0xFFFFFF)});
    });
    ASSERT_EQ(image.width, 100u);
    EXPECT_LE(pixel(image, 10, 5)[0], 3) << "the first colour before the start";
    EXPECT_GE(pixel(image, 90, 5)[0], 252) << "the last colour after the end";
    EXPECT_NEAR(pixel(image, 50, 5)[0], 128, 8);
}

// A rounded box and a translucent triangle at fractional places.
void draw_sample(Painter& p) {
    fill_rect(p, {10.5f, 8.25f, 50, 30}, 0x2667D4, 7);
    // An ASSERT here returns from draw_sample only, not from the test that called it.
    auto path = PathBuilder().move_to({20.3f, 40.6f}).line_to({90, 5}).line_to({70.7f, 55.2f}).close().build();
    ASSERT_TRUE(path.ok());
    p.fill_path(*path, Rgba{0.9f, 0.5f, 0.1f, 0.6f});
}

TEST(D2DPainter, AnImagePaintsAsTheDrawingItKeeps) {
    for (float scale : {1.0f, 1.5f}) {
        SCOPED_TRACE(scale);
        const Image direct = draw({100, 60}, [](Painter& p) { draw_sample(p); }, scale);
        int draws = 0;
        const Image kept = draw({100, 60}, [&](Painter& p) {
            // The bounds hold the whole sample, even past the canvas edge. Painting the kept image
            // must match direct drawing within 2 per channel at scales 1 and 1.5, and the
            // recording callback must run exactly once across making and painting.
            auto image = p.make_image({3.4f, -2.5f, 93.1f, 63}, [&](Painter& q) {
                ++draws;
                draw_sample(q);
            });
            ASSERT_TRUE(image);
            EXPECT_TRUE(p.paint_image(*image));
        }, scale);
        EXPECT_EQ(draws, 1);
        ASSERT_EQ(direct.rgba.size(), kept.rgba.size());
        int worst = 0;
        for (std::size_t i = 0; i < direct.rgba.size(); ++i) worst = std::max(worst, std::abs(direct.rgba[i] - kept.rgba[i]));
        EXPECT_LE(worst, 2);
    }
}

TEST(D2DPainter, ImagesOfAnotherTargetOrKindAreRefused) {
    // Foreign is a PaintImage the Direct2D painter did not make, so paint_image refuses it.
    struct Foreign final : PaintImage {
        Foreign() : PaintImage({0, 0, 10, 10}) {}
    };
    std::shared_ptr<PaintImage> image;
    draw({20, 20}, [&](Painter& p) {
        EXPECT_FALSE(p.paint_image(Foreign{}));
        // Bounds of zero width give no image.
        EXPECT_EQ(p.make_image({0, 0, 0, 10}, [](Painter&) {}), nullptr);
        image = p.make_image({0, 0, 10, 10}, [](Painter& q) { fill_rect(q, {0, 0, 10, 10}, 0xFFFFFF); });
        ASSERT_TRUE(image);
    });
    // Another offscreen target has its own device resources.
    const Image other = draw({20, 20}, [&](Painter& p) { EXPECT_FALSE(p.paint_image(*image)); });
    // The refused paint leaves the second target transparent.
    EXPECT_EQ(alpha(other, 5, 5), 0);
}

}  // namespace
}  // namespace tindrale::gui
