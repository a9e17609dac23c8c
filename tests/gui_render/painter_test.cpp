/*
 * Tests of the Cairo-backed Painter, each drawing through render_image from render_support.h and
 * checking the result. Some tests probe single pixels against expected colours, some compute every
 * expected pixel from a formula (the CSS gradient projection, Gaussian edge integrals), and some
 * render the same scene two ways (with and without ShadowCache or BoxCache, direct or through a
 * rounded clip, drawn or kept as a PaintImage) and require the two to differ by at most one or two
 * levels. The helpers solid, mix, Probe and expect_probes build plain quads and compare colours
 * with a tolerance. In these checks, pixels that nothing covers read as kBlackPx.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <vector>

#include "gui/backends/cairo_painter.h"
#include "gui/backends/headless_backend.h"
#include "gui/backends/image_io.h"
#include "gui/backends/shadow_blur.h"
#include "render_support.h"

namespace tindrale::gui::backends {
namespace {

using test::distance;
using test::pixel;
using test::Pixel;
using test::rgb;

// Rgba channels are floats in 0..1, while the Pixel constants below hold 0..255 channels for
// comparison with rendered pixels.
constexpr Rgba kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1}, kWhite{1, 1, 1, 1}, kBlack{0, 0, 0, 1};
const Pixel kBlackPx = rgb(0x000000), kWhitePx = rgb(0xFFFFFF), kRedPx = rgb(0xFF0000), kGreenPx = rgb(0x00FF00),
            kBluePx = rgb(0x0000FF);

// Sets only bounds, background and corner radius, so every other Quad field keeps its default.
Quad solid(Rect r, Rgba c, float radius = 0) {
    Quad q;
    q.bounds = r;
    q.background = c;
    q.corner_radius = radius;
    return q;
}

// Blends two colours linearly per channel, rounds to 0..255 and forces alpha to 255; for example,
// mixing kRed and kBlue at t = 0.25 gives {191, 0, 64, 255}.
Pixel mix(Rgba a, Rgba b, double t) {
    auto ch = [t](float x, float y) { return static_cast<int>(std::lround((x * (1 - t) + y * t) * 255)); };
    return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), 255};
}

// One pixel check, whose tolerance is compared with test::distance; two levels is the default.
struct Probe {
    int x, y;
    Pixel expected;
    int tolerance = 2;
};

// Reports every failing probe with its place and both colours instead of stopping at the first, so
// a single run shows the whole pattern of a miss.
void expect_probes(const Image& image, std::initializer_list<Probe> probes) {
    for (const Probe& p : probes) {
        Pixel got = pixel(image, p.x, p.y);
        EXPECT_LE(distance(got, p.expected), p.tolerance)
            << "at (" << p.x << ", " << p.y << ") got " << got[0] << "," << got[1] << "," << got[2] << " want "
            << p.expected[0] << "," << p.expected[1] << "," << p.expected[2];
    }
}

TEST(Painter, QuadFillBorderAndCorners) {
    Image image = render_image({140, 200}, nullptr, [](Painter& p) {
        Quad q = solid({20, 20, 100, 60}, kGreen);
        // The probes below read these widths as top, right, bottom, left: 4 px on top, none on the
        // right, 2 px at the bottom and 1 px on the left.
        q.border_widths = {4, 0, 2, 1};
        q.border_color = kWhite;
        p.paint_quad(q);
        Quad round = solid({20, 100, 100, 60}, kGreen, 20);
        round.border_widths = {2, 2, 2, 2};
        round.border_color = kWhite;
        p.paint_quad(round);
    });
    // The ring probe (26, 106) lies about 19.8 px from the corner centre (40, 120), inside the 2
    // px ring between radii 18 and 20, where antialiasing blends colours; that is why it allows 40
    // levels.
    expect_probes(image, {
                             {60, 20, kWhitePx}, {60, 23, kWhitePx}, {60, 24, kGreenPx},   // top 4 px
                             {119, 50, kGreenPx}, {120, 50, kBlackPx},                     // no right border
                             {60, 77, kGreenPx}, {60, 78, kWhitePx}, {60, 79, kWhitePx},   // bottom 2 px
                             {20, 50, kWhitePx}, {21, 50, kGreenPx}, {19, 50, kBlackPx},   // left 1 px
                             {60, 19, kBlackPx}, {60, 80, kBlackPx},
                             // Rounded: outside the arc, on the 2 px ring, inside.
                             {21, 101, kBlackPx}, {26, 106, kWhitePx, 40}, {30, 110, kGreenPx},
                             {70, 100, kWhitePx}, {70, 102, kGreenPx},
                         });
}

TEST(Painter, PillAndOversizedRadiusIsClamped) {
    // A radius of 9999 on a 20 px tall box is clamped to 10. Hence (1, 11), 12.7 px from the
    // centre (10, 20), is black, and (98, 28), 11.3 px from (90, 20), is black too.
    Image image = render_image({100, 40}, nullptr, [](Painter& p) { p.paint_quad(solid({0, 10, 100, 20}, kRed, 9999)); });
    // A pill: round ends of radius 10 centred at (10, 20) and (90, 20).
    expect_probes(image, {{50, 10, kRedPx}, {10, 20, kRedPx}, {1, 11, kBlackPx}, {98, 28, kBlackPx}, {1, 20, kRedPx}});
}

TEST(Painter, GradientFollowsCssAngles) {
    struct Case {
        float angle;
        float from_position, to_position;
    };
    // The final case starts at position 0.5, so everything left of the centre stays pure red and
    // the blend runs over the right half only.
    const Case cases[] = {{180, 0, 1}, {0, 0, 1}, {90, 0, 1}, {270, 0, 1}, {45, 0, 1}, {135, 0, 1}, {200, 0, 1}, {90, 0.5f, 1}};
    const Rect box{0, 0, 200, 100};
    for (const Case& c : cases) {
        Image image = render_image({200, 100}, nullptr, [&](Painter& p) {
            Quad q;
            q.bounds = box;
            q.gradient = LinearGradient{c.angle, kRed, kBlue, c.from_position, c.to_position};
            p.paint_quad(q);
        });
        // Where a point falls on the CSS gradient line: its projection on the direction vector,
        // relative to the centre, over the line's length |W sin a| + |H cos a|.
        const double a = c.angle * std::numbers::pi / 180;
        // For 90°, the length is 200 and t = 0.5 + (x + 0.5 - 100) / 200, so pixel 0 gets t =
        // 0.0025. For 180°, the length is 100 and t runs from top to bottom.
        const double length = std::abs(200 * std::sin(a)) + std::abs(100 * std::cos(a));
        for (auto [x, y] : {std::pair{0, 0}, {199, 0}, {0, 99}, {199, 99}, {100, 50}, {37, 81}, {150, 12}}) {
            // The y term is subtracted because screen y grows downward while 0° points up; pixel
            // centres are taken at +0.5.
            double t = 0.5 + ((x + 0.5 - 100) * std::sin(a) - (y + 0.5 - 50) * std::cos(a)) / length;
            // Remaps t onto the stop range; points before the first stop or past the last get the
            // end colours.
            t = std::clamp((t - c.from_position) / (c.to_position - c.from_position), 0.0, 1.0);
            Pixel got = pixel(image, x, y);
            EXPECT_LE(distance(got, mix(kRed, kBlue, t)), 3) << c.angle << "° at " << x << "," << y << " t=" << t;
        }
    }
    // The corner the angle points away from gets exactly the first colour.
    GradientLine line = css_gradient_line(box, 45);
    // For 45° in a 200 by 100 box, the line length is 300/√2 ≈ 212.13. Half of it along the
    // direction (0.707, -0.707) from the centre (100, 50) reaches (25, 125) and (175, -25).
    EXPECT_NEAR(line.start.x, 25, 1e-3);
    EXPECT_NEAR(line.start.y, 125, 1e-3);
    EXPECT_NEAR(line.end.x, 175, 1e-3);
    EXPECT_NEAR(line.end.y, -25, 1e-3);
}

// The standard normal cumulative distribution, written through erfc.
double phi(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

TEST(Painter, BlurredShadowApproximatesAGaussian) {
    const Rect box{100, 100, 100, 60};
    const double sigma = 10;  // blur 20
    Image image = render_image({300, 300}, nullptr, [&](Painter& p) {
        p.paint_quad(solid({0, 0, 300, 300}, kWhite));
        // The shadow literal is colour, offset, blur, spread. Here the box is moved to y 110..170,
        // blurred by 20 and neither grown nor shrunk.
        p.paint_shadow(box, 0, {kBlack, {0, 10}, 20, 0});
    });
    // The shadow's shape is the box moved down 10 px; its coverage is the product of two
    // one-dimensional Gaussian edge integrals.
    auto coverage = [&](int x, int y) {
        double px = x + 0.5, py = y + 0.5;
        // The share of the Gaussian mass that falls between x = 100 and x = 200. At x = 205 this
        // is about 0.291, so the expected red level is 181.
        double gx = phi((200 - px) / sigma) - phi((100 - px) / sigma);
        double gy = phi((170 - py) / sigma) - phi((110 - py) / sigma);
        return gx * gy;
    };
    int checked = 0;
    // Rows from 160 downward lie below the casting box, where only the shadow's lower fall-off
    // shows. The loop checks 17 rows at 6 columns, 102 samples in all.
    for (int y = 160; y < 210; y += 3) {
        for (int x : {60, 90, 100, 150, 205, 230}) {
            int expected = static_cast<int>(std::lround(255 * (1 - coverage(x, y))));
            // Only the red channel is read, because black over white gives grey. The 9-level
            // tolerance allows for a blur that only approximates a Gaussian.
            EXPECT_NEAR(pixel(image, x, y)[0], expected, 9) << x << "," << y;
            ++checked;
        }
    }
    // Row 130 runs beside the box, so these samples check the shadow's left and right edges.
    for (int x : {80, 95, 215}) {
        int expected = static_cast<int>(std::lround(255 * (1 - coverage(x, 130))));
        EXPECT_NEAR(pixel(image, x, 130)[0], expected, 9) << x;
    }
    // Guards against the loops silently checking nothing.
    EXPECT_GT(checked, 50);
    // The shadow does not show through the box that casts it.
    expect_probes(image, {{150, 130, kWhitePx}, {101, 158, kWhitePx}});
}

TEST(Painter, ShadowSpreadAndBlurBoxSizes) {
    Image image = render_image({100, 100}, nullptr, [](Painter& p) {
        // A spread of 4 grows the 40 px box to x 26..74, which the probes at 26/25 and 73/74 pin
        // down.
        p.paint_shadow({30, 30, 40, 40}, 0, {kRed, {0, 0}, 0, 4});
        // A spread of -30 on a 40 px box leaves nothing to paint. The black probe at (50, 50) also
        // shows that the red shadow is not painted under its own box.
        p.paint_shadow({30, 30, 40, 40}, 0, {kBlue, {0, 0}, 0, -30});  // shrinks to nothing
    });
    expect_probes(image, {{27, 50, kRedPx}, {26, 50, kRedPx}, {25, 50, kBlackPx}, {73, 50, kRedPx}, {74, 50, kBlackPx},
                          {50, 50, kBlackPx}});
    // Pins box_blur_size at three inputs: 10 gives 19, and both 0 and 0.2 give 0.
    EXPECT_EQ(box_blur_size(10), 19);
    EXPECT_EQ(box_blur_size(0), 0);
    EXPECT_EQ(box_blur_size(0.2f), 0);
    // spread_radius(radius, spread): a radius of 8 with spread 4 becomes 12, and a square corner
    // stays square. A radius of 2 with spread 4 gets only 87.5% of the spread, 5.5 in all. A
    // spread that eats the whole radius clamps to 0.
    EXPECT_NEAR(spread_radius(8, 4), 12, 1e-5);
    EXPECT_NEAR(spread_radius(0, 4), 0, 1e-5);
    EXPECT_NEAR(spread_radius(2, 4), 2 + 4 * (1 - 0.125), 1e-5);
    EXPECT_NEAR(spread_radius(8, -10), 0, 1e-5);
}

TEST(Painter, ShadowCacheServesRepeatsAndMatchesUncached) {
    ShadowCache cache;
    auto paint = [](Painter& p) {
        // The second shadow sits at x 20.5, a fractional place, and it takes its own cache entry;
        // so the cache holds two entries.
        p.paint_shadow({20, 20, 50, 30}, 8, {Rgba{0, 0, 0, 0.5f}, {2, 4}, 12, 2});
        p.paint_shadow({20.5f, 70, 50, 30}, 8, {Rgba{0, 0, 0, 0.5f}, {2, 4}, 12, 2});
    };
    Image cached = render_image({120, 120}, &cache, paint);
    EXPECT_EQ(cache.size(), 2u);
    // A second frame with the same cache adds nothing, so both shadows come from the cache. Its
    // pixels must still equal the uncached frame exactly.
    Image again = render_image({120, 120}, &cache, paint);
    EXPECT_EQ(cache.size(), 2u);
    Image uncached = render_image({120, 120}, nullptr, paint);
    EXPECT_EQ(cached.rgba, uncached.rgba);
    EXPECT_EQ(again.rgba, uncached.rgba);
}

TEST(Painter, BoxesPutTogetherFromCachedCopiesMatchRasterisedBoxes) {
    struct Case {
        const char* name;
        Quad quad;
        std::optional<Rect> clip;  // pushed before the box
        float clip_radius = 0;
    };
    auto box = [](Rect r, float radius, std::optional<Rgba> bg, Edges border, Rgba border_color) {
        Quad q;
        q.bounds = r;
        q.corner_radius = radius;
        q.background = bg;
        q.border_widths = border;
        q.border_color = border_color;
        return q;
    };
    const Rgba grey{0.2f, 0.22f, 0.25f, 1}, blue{0.35f, 0.6f, 0.98f, 1};
    const std::vector<Case> cases = {
        {"card on whole pixels", box({10, 10, 132, 95}, 10, grey, {1, 1, 1, 1}, blue)},
        {"chip at fractions", box({20.3f, 15.6f, 41.7f, 18}, 6, grey, {1, 1, 1, 1}, blue)},
        {"pill", box({12, 30.5f, 60.25f, 17}, 8.5f, blue, {}, {})},
        {"translucent fill and border", box({8, 8, 70, 50}, 12, Rgba{1, 0, 0, 0.4f}, {2, 2, 2, 2}, Rgba{0, 1, 0, 0.5f})},
        {"border only, uneven widths", box({5.5f, 6, 90, 60.5f}, 14, std::nullopt, {4, 1, 2, 6}, blue)},
        {"square corners", box({3, 4, 50, 30}, 0, grey, {3, 0, 3, 0}, blue)},
        {"wider border than radius", box({30, 20, 60, 40}, 3, grey, {8, 8, 8, 8}, blue)},
        {"tiny", box({40.5f, 40.5f, 3, 2}, 1, blue, {1, 1, 1, 1}, grey)},
        {"clipped to a rectangle", box({10, 10, 132, 95}, 10, grey, {1, 1, 1, 1}, blue), Rect{20, 15, 50, 40}},
        {"clipped to a rounded rectangle", box({10, 10, 132, 95}, 10, grey, {1, 1, 1, 1}, blue), Rect{20, 15, 50, 40}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A yellow triangle under the box, so translucent fill, border and antialiased edges all
        // blend over something that varies.
        auto paint = [&](Painter& p) {
            // Something under the box for translucent parts to show.
            p.fill_path(*PathBuilder().move_to({0, 0}).line_to({160, 0}).line_to({0, 120}).close().build(),
                        Rgba{0.9f, 0.8f, 0.1f, 1});
            // The clip is pushed before the box, so the copy from the cache must be clipped the
            // same way the rasterised box would be.
            if (c.clip) p.push_clip(*c.clip, c.clip_radius);
            p.paint_quad(c.quad);
            if (c.clip) p.pop_clip();
        };
        BoxCache boxes;
        const Image rasterised = render_image({160, 120}, nullptr, paint);
        const Image assembled = render_image({160, 120}, nullptr, paint, &boxes);
        // Only the rounded-clip case leaves the cache empty, so a box under a rounded clip is
        // rasterised rather than assembled.
        EXPECT_EQ(boxes.size(), c.clip_radius > 0 ? 0u : 1u) << "the copy is used where the clip allows it";
        int worst = 0;
        for (int y = 0; y < 120; ++y) {
            for (int x = 0; x < 160; ++x) worst = std::max(worst, distance(pixel(rasterised, x, y), pixel(assembled, x, y)));
        }
        // Every pixel of the whole surface may differ by at most one level.
        EXPECT_LE(worst, 1);
    }
}

TEST(Painter, BoxRepeatingTheColourUnderItCoversWhatWasPaintedSince) {
    // A panel of the window's colour over the window: painted where something else lies between
    // them, left out only where the colour is still there (both give Cairo's pixels).
    const Rgba window{0.09f, 0.1f, 0.11f, 1}, red{0.9f, 0.1f, 0.1f, 1};
    const Rect panel{40, 20, 100, 80};
    struct Case {
        const char* name;
        std::function<void(Painter&)> between;
    };
    const std::vector<Case> cases = {
        {"nothing", [](Painter&) {}},
        {"a box inside", [&](Painter& p) { p.paint_quad(solid({60, 40, 20, 20}, red)); }},
        {"a box astride the edge", [&](Painter& p) { p.paint_quad(solid({30.5f, 10.5f, 20, 20}, red, 4)); }},
        {"a translucent box", [&](Painter& p) { p.paint_quad(solid({70, 50, 40, 30}, Rgba{1, 1, 1, 0.3f})); }},
        {"a box of the colour with a border", [&](Painter& p) {
             Quad q = solid({50, 30, 60, 40}, window, 6);
             q.border_widths = {2, 2, 2, 2};
             q.border_color = red;
             p.paint_quad(q);
         }},
        {"a path", [&](Painter& p) {
             p.fill_path(*PathBuilder().move_to({100, 60}).line_to({130, 90}).line_to({90, 95}).close().build(), red);
         }},
        {"a stroke", [&](Painter& p) {
             p.stroke_path(*PathBuilder().move_to({20, 110}).line_to({60, 90}).line_to({20, 70}).build(), {3, 4, 0.1f}, red);
         }},
        {"a shadow", [&](Painter& p) { p.paint_shadow({0, 0, 38, 18}, 4, {Rgba{1, 0, 0, 0.8f}, {0, 2}, 12, 2}); }},
        {"a clipped box", [&](Painter& p) {
             p.push_clip({0, 0, 45, 120}, 0);
             p.paint_quad(solid({30, 50, 40, 10}, red));
             p.pop_clip();
         }},
        {"a box at half opacity", [&](Painter& p) {
             p.push_opacity(0.5f);
             p.paint_quad(solid({90, 70, 30, 20}, red));
             p.pop_opacity();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto paint = [&](Painter& p) {
            // The first fill is the window colour that the repeated panel later matches; each case
            // then puts something between the two.
            p.paint_quad(solid({0, 0, 160, 120}, window));
            c.between(p);
            Quad repeat = solid(panel, window, 8);
            // Only a 1 px left border, in the top-right-bottom-left order, so the panel differs
            // from a plain fill of the colour.
            repeat.border_widths = {0, 0, 0, 1};
            repeat.border_color = kBlue;
            p.paint_quad(repeat);
            // A second box of the window colour inside the panel, where the colour under it is the
            // panel's own.
            p.paint_quad(solid({panel.x + 10, panel.y + 10, 30, 30}, window));  // inside the repeat
        };
        const Image rasterised = render_image({160, 120}, nullptr, paint);
        BoxCache boxes;
        // Each case runs twice with one BoxCache: first as a whole frame, then limited to two
        // overlapping areas, so the second run can reuse what the first stored.
        for (const std::vector<Rect>& areas : {std::vector<Rect>{}, std::vector<Rect>{{0, 0, 90, 70}, {60, 40, 100, 80}}}) {
            cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 160, 120);
            // Prefills the surface with green, so any pixel inside an area that the partial paint
            // fails to cover shows green and fails the comparison.
            paint_frame(surface, nullptr, [](Painter& p) { p.paint_quad(solid({0, 0, 160, 120}, kGreen)); });
            paint_frame(surface, nullptr, paint, areas, &boxes);
            const Image assembled = image_from_surface(surface);
            cairo_surface_destroy(surface);
            int worst = 0;
            for (int y = 0; y < 120; ++y) {
                for (int x = 0; x < 160; ++x) {
                    // A pixel counts as repainted when its centre lies in one of the areas; pixels
                    // outside every area keep the green and are not compared.
                    const bool painted = areas.empty() || std::any_of(areas.begin(), areas.end(), [&](const Rect& r) {
                        return r.contains({x + 0.5f, y + 0.5f});
                    });
                    if (painted) worst = std::max(worst, distance(pixel(rasterised, x, y), pixel(assembled, x, y)));
                }
            }
            EXPECT_LE(worst, 1) << (areas.empty() ? "whole frame" : "two overlapping areas");
        }
    }
}

TEST(Painter, ShadowsCompositedDirectlyMatchCairosCompositing) {
    // A rounded clip that cuts nothing here makes Cairo composite the mask; without it the painter
    // composites the mask around the box itself.
    const std::vector<std::pair<Rect, BoxShadow>> shadows = {
        {{20, 20, 60, 40}, {Rgba{0, 0, 0, 0.5f}, {0, 4}, 12, 0}},
        {{100.5f, 30.25f, 50, 30}, {Rgba{0.2f, 0.4f, 1, 0.8f}, {3, -2}, 8, 3}},
        {{30, 90, 40, 20}, {Rgba{1, 0, 0, 1}, {0, 0}, 0, 4}},
        {{110, 90, 44, 24}, {Rgba{0, 0, 0, 0.6f}, {0, 2}, 20, -6}},
    };
    for (float radius : {0.0f, 8.0f}) {
        SCOPED_TRACE(radius);
        auto paint = [&](bool rounded_clip) {
            return [&, rounded_clip](Painter& p) {
                p.paint_quad(solid({0, 0, 180, 140}, kWhite));
                // The clip reaches 50 px past every side of the 180 by 140 surface, so its 20 px
                // corners fall outside the surface.
                if (rounded_clip) p.push_clip({-50, -50, 280, 240}, 20);
                for (const auto& [box, shadow] : shadows) p.paint_shadow(box, radius, shadow);
                if (rounded_clip) p.pop_clip();
                for (const auto& [box, shadow] : shadows) p.paint_quad(solid(box, kGreen, radius));
            };
        };
        ShadowCache cache;
        BoxCache boxes;
        // Both frames share one ShadowCache and one BoxCache, so the shadow masks that the two
        // compositing paths use are the same.
        const Image direct = render_image({180, 140}, &cache, paint(false), &boxes);
        const Image through_cairo = render_image({180, 140}, &cache, paint(true), &boxes);
        int worst = 0;
        for (int y = 0; y < 140; ++y) {
            for (int x = 0; x < 180; ++x) worst = std::max(worst, distance(pixel(direct, x, y), pixel(through_cairo, x, y)));
        }
        EXPECT_LE(worst, 1);
        // The first box ends at y 60; its shadow, moved down 4 and blurred by 12, still darkens y
        // 66.
        EXPECT_NE(pixel(direct, 50, 66), kWhitePx) << "the shadow shows below the first box";
    }
}

TEST(Painter, NestedRoundedClips) {
    Image image = render_image({100, 100}, nullptr, [](Painter& p) {
        p.push_clip({10, 10, 60, 60}, 0);
        // The two clips intersect in x and y 40..70. Only the inner clip's top-left rounding falls
        // inside that square, so (41, 41) is cut and (48, 48) is kept.
        p.push_clip({40, 40, 50, 50}, 10);
        p.paint_quad(solid({0, 0, 100, 100}, kRed));
        p.pop_clip();
        // After the inner pop only the outer square applies, so this green box shows at (12, 12)
        // but not at (5, 5).
        p.paint_quad(solid({0, 0, 15, 15}, kGreen));
        p.pop_clip();
        // With both clips popped, the blue box is unclipped.
        p.paint_quad(solid({0, 90, 10, 10}, kBlue));
    });
    expect_probes(image, {{50, 50, kRedPx},  {69, 69, kRedPx},   {20, 45, kBlackPx}, {80, 80, kBlackPx},
                          {41, 41, kBlackPx}, {48, 48, kRedPx},  {12, 12, kGreenPx}, {5, 5, kBlackPx},
                          {5, 95, kBluePx}});
}

TEST(Painter, OpacityAppliesToTheGroupAsAWhole) {
    Image image = render_image({120, 60}, nullptr, [](Painter& p) {
        p.push_opacity(0.5f);
        p.paint_quad(solid({0, 0, 60, 20}, kRed));
        // Inside the group, green covers red on x 40..60 before the group is halved, so the
        // overlap reads (0, 128, 0) rather than a blend of the two.
        p.paint_quad(solid({40, 0, 60, 20}, kGreen));
        p.pop_opacity();
        p.push_opacity(0.5f);
        // Nested opacities multiply: 0.5 × 0.5 leaves white at 64.
        p.push_opacity(0.5f);
        p.paint_quad(solid({0, 20, 20, 20}, kWhite));
        p.pop_opacity();
        p.pop_opacity();
        // Opacity 0 hides its group, and opacity 1 paints at full strength.
        p.push_opacity(0);
        p.paint_quad(solid({20, 20, 20, 20}, kWhite));
        p.pop_opacity();
        p.push_opacity(1);
        p.paint_quad(solid({40, 20, 20, 20}, kWhite));
        p.pop_opacity();
        // A pop of the wrong kind is ignored: the clip stays until its own pop.
        p.push_clip({0, 40, 10, 20}, 0);
        // The top of the stack is a clip, so this pop does nothing. The blue quad stays cut to x
        // 0..10, and (50, 50) stays black.
        p.pop_opacity();
        p.paint_quad(solid({0, 40, 120, 20}, kBlue));
        p.pop_clip();
    });
    expect_probes(image, {{20, 10, {128, 0, 0, 255}},
                          {50, 10, {0, 128, 0, 255}},  // green over red inside the group, then halved
                          {80, 10, {0, 128, 0, 255}},
                          {10, 30, {64, 64, 64, 255}},
                          {30, 30, kBlackPx},
                          {50, 30, kWhitePx},
                          {5, 50, kBluePx},
                          {50, 50, kBlackPx}});
}

// Records a failed build as a test failure and returns an empty Path, so the test goes on instead
// of dereferencing an error.
Path build(const std::function<void(PathBuilder&)>& steps) {
    PathBuilder b;
    steps(b);
    auto built = b.build();
    EXPECT_TRUE(built.ok());
    return built.ok() ? *built : Path{};
}

TEST(Painter, PathFillsAreEvenOddAndCurvesAreExact) {
    Image image = render_image({300, 100}, nullptr, [](Painter& p) {
        p.fill_path(build([](PathBuilder& b) {
                        b.move_to({10, 10}).line_to({90, 10}).line_to({90, 90}).line_to({10, 90}).close();
                        // The inner square has the same winding as the outer one, so only an
                        // even-odd fill leaves the hole that the black probe at (50, 50) expects.
                        b.move_to({30, 30}).line_to({70, 30}).line_to({70, 70}).line_to({30, 70}).close();
                    }),
                    kRed);
        // Open subpaths are closed by the fill.
        p.fill_path(build([](PathBuilder& b) { b.move_to({100, 100}).quadratic_to({150, 0}, {200, 100}); }), kGreen);
        // The probes stand 2 to 3 px inside and outside each curve's midpoint, so only a curve
        // traced close to the exact one passes.
        p.fill_path(build([](PathBuilder& b) { b.move_to({200, 100}).cubic_to({200, 0}, {300, 0}, {300, 100}).close(); }),
                    kBlue);
    });
    expect_probes(image, {{20, 20, kRedPx}, {50, 50, kBlackPx}, {80, 50, kRedPx},
                          // The quadratic's midpoint is (150, 50); the cubic's is (250, 25).
                          {150, 52, kGreenPx}, {150, 47, kBlackPx}, {250, 27, kBluePx}, {250, 22, kBlackPx}});
}

TEST(Painter, StrokesHaveButtCapsAndLimitedMiters) {
    Image image = render_image({200, 100}, nullptr, [](Painter& p) {
        // A 4 px line on y = 20 covers rows 18 to 21. With butt caps it runs exactly from x 10 to
        // 49, as the probes at 9 and 50 confirm.
        p.stroke_path(build([](PathBuilder& b) { b.move_to({10, 20}).line_to({50, 20}); }), {4, 4, 0.1f}, kWhite);
        auto corner = [](float dx) {
            return build([dx](PathBuilder& b) { b.move_to({20 + dx, 60}).line_to({60 + dx, 60}).line_to({60 + dx, 30}); });
        };
        p.stroke_path(corner(0), {8, 4, 0.1f}, kWhite);    // sqrt(2) < 4: a mitred corner
        // With a miter limit of 1 the 90° corner is bevelled, so (163, 63), which the miter would
        // have filled, stays black while (161, 61) is covered.
        p.stroke_path(corner(100), {8, 1, 0.1f}, kWhite);  // limit 1: bevelled
        // Unusable strokes paint nothing.
        p.stroke_path(build([](PathBuilder& b) { b.move_to({0, 90}).line_to({200, 90}); }), {0, 4, 0.1f}, kWhite);
        p.stroke_path(build([](PathBuilder& b) { b.move_to({0, 95}).line_to({200, 95}); }), {NAN, 4, 0.1f}, kWhite);
    });
    expect_probes(image, {{30, 18, kWhitePx}, {30, 21, kWhitePx}, {30, 22, kBlackPx}, {30, 17, kBlackPx},
                          {10, 20, kWhitePx}, {9, 20, kBlackPx}, {49, 20, kWhitePx}, {50, 20, kBlackPx},
                          {63, 63, kWhitePx}, {163, 63, kBlackPx}, {161, 61, kWhitePx},
                          {100, 90, kBlackPx}, {100, 95, kBlackPx}});
}

TEST(Painter, PathGradientPaint) {
    Image image = render_image({100, 10}, nullptr, [](Painter& p) {
        p.fill_path(build([](PathBuilder& b) { b.move_to({0, 0}).line_to({100, 0}).line_to({100, 10}).line_to({0, 10}).close(); }),
                    PointGradient{{0, 0}, {100, 0}, kRed, kBlue});
    });
    for (int x : {0, 25, 50, 99}) {
        // The stops run from x 0 to 100, so pixel x takes t = (x + 0.5) / 100 at its centre.
        EXPECT_LE(distance(pixel(image, x, 5), mix(kRed, kBlue, (x + 0.5) / 100)), 2) << x;
    }
    // A gradient without length paints its last colour.
    Image flat = render_image({10, 10}, nullptr, [](Painter& p) {
        p.fill_path(build([](PathBuilder& b) { b.move_to({0, 0}).line_to({10, 0}).line_to({10, 10}).close(); }),
                    PointGradient{{5, 5}, {5, 5}, kRed, kBlue});
    });
    EXPECT_EQ(pixel(flat, 8, 2), kBluePx);
}

TEST(Painter, IgnoresNonFiniteGeometry) {
    Image image = render_image({20, 20}, nullptr, [](Painter& p) {
        // NaN position, infinite width and negative width each make the quad paint nothing, and so
        // does a shadow with a NaN offset.
        p.paint_quad(solid({NAN, 0, 10, 10}, kRed));
        p.paint_quad(solid({0, 0, INFINITY, 10}, kRed));
        p.paint_quad(solid({0, 0, -5, 10}, kRed));
        p.paint_shadow({0, 0, 10, 10}, 0, {kRed, {NAN, 0}, 4, 0});
        // The red quad under this clip is finite. The all-black samples therefore show that a clip
        // of non-finite size hides what is drawn inside it; it is not simply dropped.
        p.push_clip({0, 0, NAN, 5}, 0);
        p.paint_quad(solid({0, 0, 20, 20}, kRed));
        p.pop_clip();
    });
    for (int y = 0; y < 20; y += 3) {
        for (int x = 0; x < 20; x += 3) EXPECT_EQ(pixel(image, x, y), kBlackPx) << x << "," << y;
    }
}

// A translucent gradient shape and a clipped stroke, at a fractional place.
void draw_sample(Painter& p) {
    p.fill_path(build([](PathBuilder& b) { b.move_to({10.3f, 5.6f}).cubic_to({60, -10}, {90, 40}, {70.7f, 55.2f}).close(); }),
                PointGradient{{10, 0}, {70, 60}, Rgba{1, 0, 0, 0.6f}, Rgba{0, 0, 1, 0.9f}});
    p.push_clip({20.5f, 20.5f, 40, 30}, 6);
    p.stroke_path(build([](PathBuilder& b) { b.move_to({5, 45.25f}).line_to({95, 30.75f}); }), {3.5f, 4, 0.1f}, kWhite);
    p.pop_clip();
}

TEST(Painter, AnImagePaintsAsTheDrawingItKeeps) {
    const Image direct = render_image({100, 60}, nullptr, [](Painter& p) {
        p.paint_quad(solid({0, 0, 100, 60}, Rgba{0.2f, 0.3f, 0.4f, 1}));
        draw_sample(p);
    });
    std::shared_ptr<PaintImage> image;
    int draws = 0;
    const Image kept = render_image({100, 60}, nullptr, [&](Painter& p) {
        p.paint_quad(solid({0, 0, 100, 60}, Rgba{0.2f, 0.3f, 0.4f, 1}));
        // make_image records the drawing for the given area. The counter shows that the callback
        // ran once, even though the image was painted as well.
        image = p.make_image({3.4f, -2.5f, 93.1f, 60}, [&](Painter& q) {
            ++draws;
            draw_sample(q);
        });
        ASSERT_TRUE(image);
        EXPECT_TRUE(p.paint_image(*image));
    });
    ASSERT_TRUE(image);
    EXPECT_EQ(draws, 1);
    // Grown to whole pixels.
    EXPECT_EQ(image->area(), (Rect{3, -3, 94, 61}));
    int worst = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 100; ++x) worst = std::max(worst, distance(pixel(direct, x, y), pixel(kept, x, y)));
    }
    EXPECT_LE(worst, 2);
    // Painted again by another painter of the backend, over another background: the image is
    // transparent outside the drawing.
    const Image again = render_image({100, 60}, nullptr, [&](Painter& p) { EXPECT_TRUE(p.paint_image(*image)); });
    EXPECT_EQ(pixel(again, 1, 1), kBlackPx);
    EXPECT_EQ(pixel(again, 98, 58), kBlackPx);
    EXPECT_NE(pixel(again, 40, 20), kBlackPx);
}

TEST(Painter, ImagesOfAnotherKindOrAreaAreRefused) {
    struct Foreign final : PaintImage {
        Foreign() : PaintImage({0, 0, 10, 10}) {}
    };
    const Image image = render_image({20, 20}, nullptr, [](Painter& p) {
        // An image that the backend did not make is refused. So is an area that is empty, not
        // finite, or as large as 1e6 by 1e6.
        EXPECT_FALSE(p.paint_image(Foreign{}));
        EXPECT_EQ(p.make_image({0, 0, 0, 10}, [](Painter&) {}), nullptr);
        EXPECT_EQ(p.make_image({0, 0, NAN, 10}, [](Painter&) {}), nullptr);
        EXPECT_EQ(p.make_image({0, 0, 1e6f, 1e6f}, [](Painter&) {}), nullptr);
    });
    EXPECT_EQ(pixel(image, 5, 5), kBlackPx);
}

}  // namespace
}  // namespace tindrale::gui::backends
