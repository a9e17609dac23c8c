// The first page group's parts: stick geometry and readout, the response chart's values and paths,
// the travel bar, the custom editor's slider values and the Overview's status texts.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ui/pages/overview_parts.h"
#include "ui/pages/stick_parts.h"
#include "ui/pages/trigger_parts.h"
#include "ui_widgets/widget_harness.h"

namespace tindrale::ui {
namespace {

using widgets::test::child_at;
using widgets::test::Harness;
using widgets::test::RecordingPainter;
using widgets::test::solid;
using widgets::test::Solid;

// Quiet NaN for the cases where settings or inputs are not numbers.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// ---- stick ring and readout ----

struct DotCase {
    // `xy` is the raw stick byte pair. `left` and `top` are the expected top-left corner of the 10
    // px dot, and `percent` the expected deflection.
    StickXY xy;
    float left, top;
    std::uint32_t percent;
};

TEST(StickRing, DotPlacesAndPercentages) {
    // The ring's centre is 64 and its radius 56, and 5 is subtracted for half the dot. Each axis
    // is offset by (v - 128) / 127.5, so 255 gives 127 / 127.5. Vectors longer than 1 are scaled
    // back onto the circle, so the (0, 0) corner sits at 56 / √2 on each axis. The percentage
    // rounds the vector length times 100.
    const std::vector<DotCase> cases = {
        {{128, 128}, 59.0f, 59.0f, 0},
        {{0, 0}, 64 - 56 / std::sqrt(2.0f) - 5, 64 - 56 / std::sqrt(2.0f) - 5, 100},  // about 19.4
        {{255, 255}, 64 + 56 / std::sqrt(2.0f) - 5, 64 + 56 / std::sqrt(2.0f) - 5, 100},  // about 98.6
        {{255, 128}, 64 + 56 * (127 / 127.5f) - 5, 59.0f, 100},  // 99.6 % rounds up
        {{0, 128}, 3.0f, 59.0f, 100},                            // -1.004 is scaled back to -1
        {{128, 0}, 59.0f, 3.0f, 100},                            // up moves the dot up
        {{191, 128}, 64 + 56 * (63 / 127.5f) - 5, 59.0f, 49},    // 49.4 %
        {{192, 128}, 64 + 56 * (64 / 127.5f) - 5, 59.0f, 50},    // 50.2 %
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.xy[0]) << "," << int(c.xy[1]));
        // The returned point is the dot's top-left corner, not its centre.
        const gui::Point at = stick_dot_origin(c.xy);
        EXPECT_NEAR(at.x, c.left, 1e-3);
        EXPECT_NEAR(at.y, c.top, 1e-3);
        EXPECT_EQ(stick_percent(c.xy), c.percent);
    }
    // With the third argument false, the prompt is shown whatever the stick positions. With it
    // true, the raw and processed percentages are joined.
    EXPECT_EQ(stick_readout({128, 128}, {128, 128}, false), "Move stick to test");
    EXPECT_EQ(stick_readout({128, 128}, {128, 128}, true), "In 0% · Out 0%");
    // Raw 255 is a full push (100%) and processed 191 reads 49%, matching the dot cases above.
    EXPECT_EQ(stick_readout({255, 128}, {191, 128}, true), "In 100% · Out 49%");
}

using K = RingMark::Kind;

struct RingCase {
    const char* name;
    config::StickTuning tuning;
    std::vector<K> kinds;
    // When set, the first mark of that kind must match this rectangle.
    std::optional<RingMark> probe;  // one mark's geometry to check
};

// Sets only the three zone sizes and the shape; the curve and every other field keep their
// defaults.
config::StickTuning tuning(float dz, float anti, float outer, config::DeadzoneShape shape) {
    config::StickTuning t;
    t.deadzone = dz;
    t.anti_deadzone = anti;
    t.outer_deadzone = outer;
    t.shape = shape;
    return t;
}

RingMark geometry(K kind, float left, float top, float w, float h) {
    // Only kind and rectangle matter here, because the probe loop compares nothing else. The look
    // fields are left empty.
    return RingMark{kind, left, top, w, h, std::nullopt, {}, {}, false};
}

TEST(StickRing, MarksFollowShapeAndThresholds) {
    using S = config::DeadzoneShape;
    // Every mark list starts with the ring and both axes and ends with the raw and processed dots.
    // Zone marks, when drawn, sit between them.
    const std::vector<K> base_start{K::InnerRing, K::VerticalAxis, K::HorizontalAxis};
    auto kinds = [&](std::vector<K> middle) {
        std::vector<K> v = base_start;
        v.insert(v.end(), middle.begin(), middle.end());
        v.push_back(K::RawDot);
        v.push_back(K::ProcessedDot);
        return v;
    };
    // Sizes are fractions of the 128 px ring, centred at 64. A 0.05 deadzone draws a 6.4 px circle
    // at 60.8. The deadzone is capped at 0.49, so 0.6 draws 62.72 px. The outer ring is (1 -
    // outer) × 128 with outer capped at 0.4, giving 76.8 px. The anti-deadzone is at least 6 px
    // and capped at 0.45, giving 57.6 px. The tiny values in the threshold case draw nothing. An
    // axial 0.2 deadzone draws full-length bands 25.6 px wide at 51.2.
    const std::vector<RingCase> cases = {
        {"default radial", tuning(0.05f, 0, 0, S::Radial), kinds({K::DeadzoneCircle}),
         geometry(K::DeadzoneCircle, 60.8f, 60.8f, 6.4f, 6.4f)},
        {"no deadzone", tuning(0, 0, 0, S::Radial), kinds({}), std::nullopt},
        {"deadzone at threshold", tuning(0.001f, 0.001f, 0.005f, S::Radial), kinds({}), std::nullopt},
        {"deadzone above slider", tuning(0.6f, 0, 0, S::Radial), kinds({K::DeadzoneCircle}),
         geometry(K::DeadzoneCircle, (128 - 62.72f) / 2, (128 - 62.72f) / 2, 62.72f, 62.72f)},
        {"outer 0.4", tuning(0, 0, 0.4f, S::Radial), kinds({K::OuterDeadzone}),
         geometry(K::OuterDeadzone, 25.6f, 25.6f, 76.8f, 76.8f)},
        {"outer beyond 0.4", tuning(0, 0, 0.9f, S::Radial), kinds({K::OuterDeadzone}),
         geometry(K::OuterDeadzone, 25.6f, 25.6f, 76.8f, 76.8f)},
        {"small anti", tuning(0, 0.002f, 0, S::Radial), kinds({K::AntiDeadzone}),
         geometry(K::AntiDeadzone, 61, 61, 6, 6)},
        {"anti capped", tuning(0, 0.9f, 0, S::Radial), kinds({K::AntiDeadzone}),
         geometry(K::AntiDeadzone, (128 - 57.6f) / 2, (128 - 57.6f) / 2, 57.6f, 57.6f)},
        {"axial bands", tuning(0.2f, 0.1f, 0.1f, S::Axial),
         kinds({K::OuterDeadzone, K::AntiDeadzone, K::DeadzoneVerticalBand, K::DeadzoneHorizontalBand}),
         geometry(K::DeadzoneHorizontalBand, 0, 51.2f, 128, 25.6f)},
        {"axial vertical band", tuning(0.2f, 0, 0, S::Axial), kinds({K::DeadzoneVerticalBand, K::DeadzoneHorizontalBand}),
         geometry(K::DeadzoneVerticalBand, 51.2f, 0, 25.6f, 128)},
        {"passthrough draws no zone", tuning(0.3f, 0.2f, 0.2f, S::Passthrough), kinds({}), std::nullopt},
        {"NaN settings draw nothing", tuning(kNaN, kNaN, kNaN, S::Radial), kinds({}), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The raw stick is centred and the processed stick is pushed fully right; neither changes
        // which zone marks appear.
        const auto marks = stick_ring_marks(c.tuning, {128, 128}, {255, 128});
        std::vector<K> got;
        for (const auto& m : marks) got.push_back(m.kind);
        EXPECT_EQ(got, c.kinds);
        if (!c.probe) continue;
        for (const auto& m : marks) {
            if (m.kind != c.probe->kind) continue;
            EXPECT_NEAR(m.left, c.probe->left, 1e-3);
            EXPECT_NEAR(m.top, c.probe->top, 1e-3);
            EXPECT_NEAR(m.width, c.probe->width, 1e-3);
            EXPECT_NEAR(m.height, c.probe->height, 1e-3);
        }
    }
}

TEST(StickRing, MarkLooks) {
    const auto marks = stick_ring_marks(tuning(0.2f, 0, 0, config::DeadzoneShape::Axial), {0, 128}, {255, 128});
    // Returns the first mark of the given kind. A missing kind records a failure and returns the
    // first mark, so the remaining checks still run.
    auto find = [&](K kind) {
        for (const auto& m : marks)
            if (m.kind == kind) return m;
        ADD_FAILURE();
        return marks.front();
    };
    const RingMark inner = find(K::InnerRing);
    // Each edge is 1 px on the ring outline, and the ring has no fill.
    EXPECT_EQ(inner.border, (gui::Edges{1, 1, 1, 1}));
    EXPECT_EQ(inner.border_colour, gui::Rgba::hex(0x3E434E, 85 / 255.0f));
    EXPECT_FALSE(inner.fill);
    EXPECT_EQ(find(K::VerticalAxis).fill, gui::Rgba::hex(0x3E434E, 112 / 255.0f));
    const RingMark band = find(K::DeadzoneVerticalBand);
    EXPECT_EQ(band.border, (gui::Edges{0, 1, 0, 1}));  // left and right only
    EXPECT_EQ(band.border_colour, gui::Rgba::hex(0x5898FA, 128 / 255.0f));
    EXPECT_EQ(band.fill, gui::Rgba::hex(0x5898FA, 24 / 255.0f));
    EXPECT_EQ(find(K::DeadzoneHorizontalBand).border, (gui::Edges{1, 0, 1, 0}));
    const RingMark raw = find(K::RawDot);
    // Raw x = 0 clamps to the ring's left edge: 64 - 56 - 5 = 3.
    EXPECT_EQ(raw.left, 3.0f);
    EXPECT_EQ(raw.border, (gui::Edges{2, 2, 2, 2}));
    EXPECT_EQ(raw.border_colour, gui::Rgba::hex(0xA8B0BC));
    EXPECT_EQ(raw.fill, gui::Rgba::hex(0x15171A));
    const RingMark out = find(K::ProcessedDot);
    EXPECT_EQ(out.fill, gui::Rgba::hex(0x5898FA));
    EXPECT_EQ(out.border, (gui::Edges{1, 1, 1, 1}));
    // Only the processed dot is checked for `round`.
    EXPECT_TRUE(out.round);
}

// ---- response chart ----

StickPreviewParams params(float dz, float anti, float outer, config::ResponseCurve curve,
                          config::DeadzoneShape shape = config::DeadzoneShape::Radial, float live = 0) {
    // The one deadzone value fills both the curve's deadzone and the band's, which is the third
    // field. The live input goes second, and the curve and shape are stored as their enum bytes.
    return StickPreviewParams{dz, live, dz, anti, outer, static_cast<std::uint8_t>(curve), static_cast<std::uint8_t>(shape)};
}

struct ResponseCase {
    const char* name;
    StickPreviewParams p;
    // `x` is the input magnitude from 0 to 1 and `expected` is the curve output.
    float x;
    float expected;
};

TEST(StickResponse, CurveValues) {
    using C = config::ResponseCurve;
    // With deadzone 0.1 and anti 0.2, an input of 0.55 is (0.55 - 0.1) / 0.9 = 0.5 of the way
    // across the span. Linear gives 0.2 + 0.5 × 0.8 = 0.6. The other curves bend that 0.5 before
    // the same lift, so quadratic gives 0.2 + 0.35355 × 0.8. At or below the deadzone the output
    // is 0, so anti is not added there. Input past 1 - outer reads 1. Negative and NaN settings
    // act as 0, and passthrough returns the input unchanged.
    const std::vector<ResponseCase> cases = {
        {"quadratic mid", params(0.1f, 0.2f, 0, C::Quadratic), 0.55f, 0.48284f},
        {"linear mid", params(0.1f, 0.2f, 0, C::Linear), 0.55f, 0.6f},
        {"cubic mid", params(0.1f, 0.2f, 0, C::Cubic), 0.55f, 0.37411f},
        {"aggressive mid", params(0.1f, 0.2f, 0, C::Aggressive), 0.55f, 0.70982f},
        {"at the deadzone", params(0.1f, 0.2f, 0, C::Quadratic), 0.1f, 0.0f},
        {"zero input, no deadzone", params(0, 0.2f, 0, C::Linear), 0.0f, 0.0f},
        {"just above no deadzone", params(0, 0.2f, 0, C::Linear), 1.0f / 40, 0.2f + 0.025f * 0.8f},
        {"narrow span reaches 1", params(0.49f, 0.3f, 0.4f, C::Linear), 0.6f, 1.0f},
        {"narrow span just above", params(0.49f, 0.3f, 0.4f, C::Linear), 0.4901f, 0.3f + (0.0001f / 0.11f) * 0.7f},
        {"deadzone capped at 0.49", params(0.7f, 0, 0, C::Linear), 0.5f, 0.01f / 0.51f},
        {"negative values count as 0", params(-1, -1, -1, C::Linear), 0.5f, 0.5f},
        {"NaN settings count as 0", params(kNaN, kNaN, kNaN, C::Linear), 0.25f, 0.25f},
        {"passthrough ignores zones", params(0.3f, 0.3f, 0.3f, C::Cubic, config::DeadzoneShape::Passthrough), 0.2f, 0.2f},
        {"outer stops at 1", params(0.05f, 0, 0.2f, C::Linear), 0.9f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(stick_response(c.p, c.x), c.expected, 2e-5);
    }
}

TEST(StickPreview, ParamsFromTuningAndRawStick) {
    // Cubic is stored as byte 2 and Axial as 1, as the expected struct shows.
    config::StickTuning t = tuning(0.1f, 0.2f, 0.3f, config::DeadzoneShape::Axial);
    t.curve = config::ResponseCurve::Cubic;
    // A raw stick in the (0, 0) corner gives a live input of 1.0, and a centred stick gives 0.
    const StickPreviewParams p = stick_preview_params(t, {0, 0});
    EXPECT_EQ(p, (StickPreviewParams{0.1f, 1.0f, 0.1f, 0.2f, 0.3f, 2, 1}));
    EXPECT_EQ(stick_preview_params(t, {128, 128}).live_input, 0.0f);
}

// Collects each command's end point: the only point of a Move or Line, and the third point of a
// Cubic. Close adds nothing.
std::vector<gui::Point> points(const gui::Path& path) {
    std::vector<gui::Point> v;
    for (const auto& c : path.commands()) {
        using Kc = gui::PathCommand::Kind;
        if (c.kind == Kc::Move || c.kind == Kc::Line) v.push_back(c.p[0]);
        if (c.kind == Kc::Cubic) v.push_back(c.p[2]);
    }
    return v;
}

TEST(StickPreview, LayersInOrderWithTheirPaint) {
    // A live input of 0.5 places the marker, which produces all eight layers.
    const auto layers = stick_preview_layers(params(0.05f, 0, 0, config::ResponseCurve::Linear, config::DeadzoneShape::Radial, 0.5f),
                                             {0, 0, 128, 128});
    ASSERT_EQ(layers.size(), 8u);
    struct Want {
        bool stroke;
        float width;
        std::uint32_t rgb;
        int alpha;
        // `commands` is the expected number of path commands in the layer.
        std::size_t commands;
    };
    const std::vector<Want> want = {
        {true, 1, 0x3E434E, 69, 20},   // grid: ten open segments
        {true, 1, 0x828B99, 85, 2},    // diagonal
        {false, 0, 0x828B99, 26, 5},   // deadzone band
        {false, 0, 0x5898FA, 20, 44},  // area: corner, 41 samples, corner, close
        {true, 2, 0x5898FA, 255, 41},  // curve
        {true, 1, 0xA8B0BC, 101, 3},   // guides
        {false, 0, 0x15171A, 255, 6},  // halo
        {false, 0, 0xF0F2F5, 255, 6},  // dot
    };
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        // A layer whose path failed to build would make the dereferences below undefined, so the
        // test stops here instead.
        ASSERT_TRUE(layers[i].path.ok());
        EXPECT_EQ(layers[i].stroke, want[i].stroke);
        EXPECT_EQ(layers[i].width, want[i].width);
        EXPECT_EQ(solid(layers[i].colour), (Solid{want[i].rgb, want[i].alpha}));
        EXPECT_EQ(layers[i].path->commands().size(), want[i].commands);
    }
    // The marker of a 0.5 input on the default linear tuning: (64, 66.737) in a 128 px box.
    const auto guide = points(*layers[5].path);
    EXPECT_NEAR(guide[1].x, 64.0f, 1e-4);
    EXPECT_NEAR(guide[1].y, 12 + (1 - 0.45f / 0.95f) * 104, 1e-3);
    EXPECT_NEAR(guide[1].y, 66.737f, 1e-3);
    EXPECT_EQ(guide[0], (gui::Point{guide[1].x, 116}));
    EXPECT_EQ(guide[2], (gui::Point{12, guide[1].y}));
    // The band covers the deadzone over the whole height.
    EXPECT_EQ(points(*layers[2].path),
              (std::vector<gui::Point>{{12, 116}, {12 + 0.05f * 104, 116}, {12 + 0.05f * 104, 12}, {12, 12}}));
    // Grid lines at quarters, the outer ones forming the frame.
    const auto grid = points(*layers[0].path);
    EXPECT_EQ(grid[0], (gui::Point{12, 116}));
    EXPECT_EQ(grid[1], (gui::Point{12, 12}));
    EXPECT_EQ(grid[2], (gui::Point{12, 116}));
    EXPECT_EQ(grid[3], (gui::Point{116, 116}));
    EXPECT_EQ(grid[4], (gui::Point{38, 116}));
    EXPECT_EQ(grid[19], (gui::Point{116, 12}));
    // Samples: the first at output 0, the last at the top right.
    const auto curve = points(*layers[4].path);
    EXPECT_EQ(curve.front(), (gui::Point{12, 116}));
    EXPECT_EQ(curve.back(), (gui::Point{116, 12}));
    EXPECT_NEAR(curve[2].y, 12 + (1 - (0.05f - 0.05f) / 0.95f) * 104, 1e-4);  // x = 0.05 lies on the deadzone
}

struct BandCase {
    float band;
    // `nullopt` means no band layer is expected.
    std::optional<float> right;  // band's right edge in a 128 px box
};

TEST(StickPreview, BandWidthAndSmallCanvas) {
    // The band is drawn only above 0.005 and is capped at 0.9, so 1.5 ends at 12 + 0.9 × 104.
    // Zero, negative and NaN values draw no band, which leaves seven layers.
    const std::vector<BandCase> cases = {{0.0f, std::nullopt},       {0.005f, std::nullopt}, {0.006f, 12 + 0.006f * 104},
                                         {0.7f, 12 + 0.7f * 104},    {1.5f, 12 + 0.9f * 104}, {-0.2f, std::nullopt},
                                         {kNaN, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.band);
        StickPreviewParams p = params(0.05f, 0, 0, config::ResponseCurve::Linear);
        p.band_deadzone = c.band;
        const auto layers = stick_preview_layers(p, {0, 0, 128, 128});
        // Dropping the band shifts every later layer down by one index, so the count is checked
        // first.
        ASSERT_EQ(layers.size(), c.right ? 8u : 7u);
        if (c.right) {
            EXPECT_NEAR(points(*layers[2].path)[1].x, *c.right, 1e-4);
        }
    }
    // A 20 px canvas still gets a 10 px chart 12 px from its edge.
    const auto small = stick_preview_layers(params(0, 0, 0, config::ResponseCurve::Linear), {100, 200, 20, 20});
    EXPECT_EQ(points(*small[1].path), (std::vector<gui::Point>{{112, 222}, {122, 212}}));
}

TEST(StickPreview, NoControllerPutsTheMarkerOnTheCorner) {
    // With the default live input of 0, all three guide points sit on the bottom-left corner.
    const auto layers = stick_preview_layers(params(0.05f, 0, 0, config::ResponseCurve::Linear), {0, 0, 128, 128});
    EXPECT_EQ(points(*layers[5].path), (std::vector<gui::Point>{{12, 116}, {12, 116}, {12, 116}}));
}

TEST(StickPreview, DotPathIsFourClockwiseArcsFromTheTop) {
    gui::PathBuilder b;
    // Arguments are the centre, the builder and the radius, so the circle spans 5 to 15
    // horizontally and 15 to 25 vertically.
    stick_dot_path(10, 20, b, 5);
    const auto path = b.build();
    ASSERT_TRUE(path.ok());
    const auto& c = path->commands();
    ASSERT_EQ(c.size(), 6u);
    // 0.5522847 is the usual control-point factor for drawing a quarter circle with a cubic
    // Bézier.
    const float k = 0.5522847f * 5;
    using Kc = gui::PathCommand::Kind;
    EXPECT_EQ(c[0].kind, Kc::Move);
    EXPECT_EQ(c[0].p[0], (gui::Point{10, 15}));
    // Starting at the top, the four arcs pass through the right, bottom and left points in screen
    // coordinates, with y growing downward, and return to the top.
    const std::vector<std::array<gui::Point, 3>> arcs = {
        {{{10 + k, 15}, {15, 20 - k}, {15, 20}}},
        {{{15, 20 + k}, {10 + k, 25}, {10, 25}}},
        {{{10 - k, 25}, {5, 20 + k}, {5, 20}}},
        {{{5, 20 - k}, {10 - k, 15}, {10, 15}}},
    };
    for (std::size_t i = 0; i < arcs.size(); ++i) {
        EXPECT_EQ(c[i + 1].kind, Kc::Cubic);
        for (int j = 0; j < 3; ++j) EXPECT_EQ(c[i + 1].p[j], arcs[i][static_cast<std::size_t>(j)]) << i << "," << j;
    }
    EXPECT_EQ(c[5].kind, Kc::Close);
}

TEST(StickPreview, PainterSkipsLayersThatFailToBuild) {
    RecordingPainter painter;
    // One paint operation is recorded per layer. The grid is stroked first and the dot is filled
    // last.
    paint_stick_preview(params(0.05f, 0, 0, config::ResponseCurve::Linear, config::DeadzoneShape::Radial, 0.5f),
                        {0, 0, 128, 128}, painter);
    ASSERT_EQ(painter.ops.size(), 8u);
    EXPECT_TRUE(painter.ops[0].stroke);
    EXPECT_FALSE(painter.ops[7].stroke);
    // A NaN input cannot place the marker: guides, halo and dot are skipped, the rest is drawn.
    RecordingPainter broken;
    paint_stick_preview(params(0.05f, 0, 0, config::ResponseCurve::Linear, config::DeadzoneShape::Radial, kNaN),
                        {0, 0, 128, 128}, broken);
    // The first five layers do not depend on the marker, so they are still painted.
    EXPECT_EQ(broken.ops.size(), 5u);
}

// ---- triggers ----

TEST(TriggerParts, PresetTablesAndPercentages) {
    EXPECT_EQ(trigger_preset_label(config::TriggerPreset::Galloping), "Galloping");
    EXPECT_EQ(trigger_preset_description(config::TriggerPreset::Weapon), "Crisp snap-break wall halfway down");
    // An unknown preset value such as 42 is labelled "Off".
    EXPECT_EQ(trigger_preset_label(static_cast<config::TriggerPreset>(42)), "Off");
    struct Pct {
        std::uint8_t raw;
        std::uint32_t percent;
    };
    // The percentage is raw × 100 / 255, rounded: 46 gives 18.04, 89 gives 34.9 and 90 gives 35.3,
    // so both show 35, and 200 gives 78.4.
    for (const Pct c : {Pct{0, 0}, Pct{46, 18}, Pct{89, 35}, Pct{90, 35}, Pct{128, 50}, Pct{190, 75}, Pct{200, 78},
                        Pct{64, 25}, Pct{255, 100}}) {
        EXPECT_EQ(raw_percent(c.raw), c.percent) << int(c.raw);
    }
    struct Rumble {
        float strength;
        std::uint32_t percent;
    };
    // The percentage is strength × 100 rounded half away from zero, so 0.125 shows 13. It is not
    // capped at 100 (1.25 shows 125). Negative and NaN strengths show 0.
    for (const Rumble c : {Rumble{1.0f, 100}, Rumble{0.5f, 50}, Rumble{0.05f, 5}, Rumble{1.25f, 125}, Rumble{0.125f, 13},
                           Rumble{-0.3f, 0}, Rumble{kNaN, 0}}) {
        EXPECT_EQ(rumble_percent(c.strength), c.percent) << c.strength;
    }
}

struct BarCase {
    std::uint8_t pull, deadzone, cap;
    const char* live;
    std::uint32_t live_colour;
    std::uint32_t dz_pct, cap_pct;
    // `zone`, `fill` and `line` are the fractions of the track used by the deadzone shade, the
    // pull fill and the cap line.
    float zone, fill, line;
};

TEST(TravelBar, Numbers) {
    // The live text is the rounded percentage and the raw pull (4 / 255 ≈ 1.6 shows 2%). Across
    // these rows the live colour changes between a pull of 4 and one of 5, whatever the deadzone.
    // The zone fraction is deadzone / 255 capped at 0.5, so 128, 200 and 255 all give 0.5. The cap
    // line never sits below 0.15, so 38 and 0 give 0.15. The two percentages stay unclamped.
    const std::vector<BarCase> cases = {
        {0, 0, 255, "0% · 0", 0xA8B0BC, 0, 100, 0, 0, 1},
        {4, 89, 190, "2% · 4", 0xA8B0BC, 35, 75, 89 / 255.0f, 4 / 255.0f, 190 / 255.0f},
        {5, 128, 128, "2% · 5", 0x5898FA, 50, 50, 0.5f, 5 / 255.0f, 128 / 255.0f},
        {128, 200, 64, "50% · 128", 0x5898FA, 78, 25, 0.5f, 128 / 255.0f, 64 / 255.0f},
        {255, 0, 38, "100% · 255", 0x5898FA, 0, 15, 0, 1, 0.15f},
        {255, 255, 0, "100% · 255", 0x5898FA, 100, 0, 0.5f, 1, 0.15f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.live);
        const TravelBarNumbers n = travel_bar_numbers(c.pull, c.deadzone, c.cap);
        EXPECT_EQ(n.live_text, c.live);
        EXPECT_EQ(n.live_colour, c.live_colour);
        EXPECT_EQ(n.deadzone_percent, c.dz_pct);
        EXPECT_EQ(n.cap_percent, c.cap_pct);
        EXPECT_FLOAT_EQ(n.zone_fraction, c.zone);
        EXPECT_FLOAT_EQ(n.fill_fraction, c.fill);
        EXPECT_FLOAT_EQ(n.cap_fraction, c.line);
    }
}

TEST(TravelBar, TrackLayout) {
    Harness h({400, 200});
    h.show([] {
        // Pull 128, deadzone 89 and cap 0, inside a row 302 px wide.
        return gui::div().w(gui::px(302)).flex_row().child(trigger_travel_bar("L2 trigger", 128, 89, 0, "Galloping", true));
    });
    h.frame();
    // The bar is the first child of the root's first child.
    const gui::Element& bar = child_at(h.root(), {0, 0});
    const gui::Element& track = child_at(bar, {1});
    EXPECT_EQ(track.bounds().width, 302.0f);
    EXPECT_EQ(track.bounds().height, 12.0f);
    // The 302 px track minus a 1 px border on each side leaves 300 px for its children.
    const float inner = 300.0f;
    const gui::Rect zone = child_at(track, {0}).bounds();
    const gui::Rect fill = child_at(track, {1}).bounds();
    const gui::Rect line = child_at(track, {2}).bounds();
    EXPECT_NEAR(zone.width, inner * 89 / 255.0f, 0.01);
    EXPECT_EQ(zone.height, 10.0f);
    EXPECT_NEAR(fill.width, inner * 128 / 255.0f, 0.01);
    // Compares the centre of the 2 px line with the track's inner left edge. A cap of 0 still
    // draws the line at 15%.
    EXPECT_NEAR(line.x + 1 - (track.bounds().x + 1), inner * 0.15f, 0.01);  // cap 0 stays at 15 %
    EXPECT_EQ(line.width, 2.0f);
    const gui::Element& texts = child_at(bar, {2});
    EXPECT_EQ(child_at(texts, {0}).run_text(), "Deadzone 35%");
    // The text shows the stored cap of 0%, not the 15% place the line is drawn at.
    EXPECT_EQ(child_at(texts, {1}).run_text(), "Hair cap 0%");
    EXPECT_EQ(child_at(bar, {0, 1}).run_text(), "50% · 128");
    EXPECT_EQ(child_at(bar, {0, 0, 1}).run_text(), "Galloping");
}

TEST(CustomEditor, SliderValuesAreTheWritesInverse) {
    // A start of 1 and an end of 6 map to value / 8. A strength of 5 shows "5/8" at (5 - 1) / 7,
    // and a frequency of 30 shows "30 Hz" at (30 - 1) / 99.
    const CustomEditorValues v = custom_editor_values({config::CustomTriggerMode::Feedback, 1, 6, 5, 7, 30});
    EXPECT_EQ(v.start, (SliderValue{"1", 0.125f}));
    EXPECT_EQ(v.end, (SliderValue{"6", 0.625f}));
    EXPECT_EQ(v.strength, (SliderValue{"5/8", 4.0f / 7.0f}));
    EXPECT_EQ(v.frequency, (SliderValue{"30 Hz", 29.0f / 99.0f}));
    // Stored values outside the ranges are shown as they are.
    const CustomEditorValues odd = custom_editor_values({config::CustomTriggerMode::Galloping, 9, 0, 0, 7, 0});
    // Fractions are not capped at 1, so a start of 9 reads 1.125. A strength or frequency of 0
    // floors at 0 instead of going negative.
    EXPECT_EQ(odd.start, (SliderValue{"9", 1.125f}));
    EXPECT_EQ(odd.end, (SliderValue{"0", 0.0f}));
    EXPECT_EQ(odd.strength, (SliderValue{"0/8", 0.0f}));
    EXPECT_EQ(odd.frequency, (SliderValue{"0 Hz", 0.0f}));
    // Every value a slider can write reads back at the track place it was written from.
    for (int s = 1; s <= 8; ++s) {
        const float x = custom_editor_values({{}, 0, 1, static_cast<std::uint8_t>(s), 0, 1}).strength.fraction;
        // The slider writes lround(7x + 1) for strength and lround(99x + 1) for frequency. Reading
        // each value back through the fraction must land on the same integer.
        EXPECT_EQ(std::lround(7 * x + 1), s);
    }
    for (int f = 1; f <= 100; ++f) {
        const float x = custom_editor_values({{}, 0, 1, 1, 0, static_cast<std::uint8_t>(f)}).frequency.fraction;
        EXPECT_EQ(std::lround(99 * x + 1), f);
    }
}

// ---- Overview ----

engine::ControllerSnapshot controller() {
    // A connected snapshot; every other field keeps its default.
    engine::ControllerSnapshot s;
    s.connected = true;
    return s;
}

TEST(OverviewColour, StatusTable) {
    using M = config::LightbarMode;
    engine::ControllerSnapshot lit = controller();
    // Both snapshots carry the same colour and differ only in `lightbar_lit`.
    lit.lightbar_lit = true;
    lit.lightbar = {0x12, 0x34, 0x56};
    engine::ControllerSnapshot dark = controller();
    dark.lightbar = {0x12, 0x34, 0x56};
    struct Case {
        const char* name;
        LightbarSettings s;
        const engine::ControllerSnapshot* c;
        ColourStatus want;
    };
    // With the first setting false ("Native"), the swatch shows the snapshot's colour only when a
    // controller is present and lit. Otherwise it shows a fixed colour, not the stored one.
    // Rainbow and Battery take the snapshot colour when lit and the stored colour when not. Static
    // and Breathing show the stored colour as hex. An all-zero colour reads "Off" in any mode.
    const std::vector<Case> cases = {
        {"native, none", {false, M::Static, {0, 96, 255}}, nullptr, {{"Native", 0x828B99, false}, 0x0070FF}},
        {"native, lit", {false, M::Rainbow, {0, 96, 255}}, &lit, {{"Native", 0x828B99, false}, 0x123456}},
        {"native, unlit", {false, M::Static, {0, 96, 255}}, &dark, {{"Native", 0x828B99, false}, 0x0070FF}},
        {"rainbow, lit", {true, M::Rainbow, {1, 2, 3}}, &lit, {{"Rainbow", 0x828B99, false}, 0x123456}},
        {"battery, unlit", {true, M::BatteryIndicator, {1, 2, 3}}, &dark, {{"Battery", 0x828B99, false}, 0x010203}},
        {"static hex", {true, M::Static, {0, 96, 255}}, &lit, {{"#0060FF", 0xA8B0BC, true}, 0x0060FF}},
        {"breathing hex", {true, M::Breathing, {0x00, 0x66, 0xFF}}, nullptr, {{"#0066FF", 0xA8B0BC, true}, 0x0066FF}},
        {"off", {true, M::TriggerReactive, {0, 0, 0}}, nullptr, {{"Off", 0x828B99, false}, 0x15171A}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(colour_status(c.s, c.c), c.want);
    }
}

TEST(OverviewColour, SwatchSelection) {
    using M = config::LightbarMode;
    const std::array<std::uint8_t, 3> cobalt{0x00, 0x66, 0xFF};
    // A swatch is selected only when the first setting is true, the mode is Static or Breathing,
    // and the colours match exactly.
    EXPECT_TRUE(swatch_selected({true, M::Static, cobalt}, cobalt));
    EXPECT_TRUE(swatch_selected({true, M::Breathing, cobalt}, cobalt));
    EXPECT_FALSE(swatch_selected({false, M::Static, cobalt}, cobalt));
    EXPECT_FALSE(swatch_selected({true, M::Rainbow, cobalt}, cobalt));
    EXPECT_FALSE(swatch_selected({true, M::BatteryIndicator, cobalt}, cobalt));
    EXPECT_FALSE(swatch_selected({true, M::Static, {0, 96, 255}}, cobalt));
    int selected = 0;
    // Each `bool` adds 0 or 1, so the total counts the matching swatches for an all-zero colour.
    for (const auto& s : kLightbarSwatches) selected += swatch_selected({true, M::Static, {0, 0, 0}}, s.rgb);
    EXPECT_EQ(selected, 1);  // only "Off"
}

TEST(OverviewStatus, Battery) {
    using B = protocol::BatteryState;
    struct Case {
        std::uint8_t percent;
        B state;
        const char* text;
        std::uint32_t bar;
        float width;
    };
    // Across these rows, 10% or less uses the first colour, 11 to 25 the second and 26 or more the
    // third. Charging uses the third colour even at 5%, and only Charging and Full add a suffix. A
    // percentage above 100, such as 180, shows 100% with a full bar.
    const std::vector<Case> cases = {
        {8, B::Discharging, "8%", 0xE56B6F, 0.08f},     {10, B::Unknown, "10%", 0xE56B6F, 0.10f},
        {11, B::Discharging, "11%", 0xE5A83B, 0.11f},   {25, B::Discharging, "25%", 0xE5A83B, 0.25f},
        {26, B::Discharging, "26%", 0x4CC38A, 0.26f},   {50, B::Error, "50%", 0x4CC38A, 0.5f},
        {40, B::Charging, "40% · Charging", 0x4CC38A, 0.4f}, {5, B::Charging, "5% · Charging", 0x4CC38A, 0.05f},
        {100, B::Full, "100% · Full", 0x4CC38A, 1.0f},  {180, B::Discharging, "100%", 0x4CC38A, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        engine::ControllerSnapshot s = controller();
        s.battery_percent = c.percent;
        s.battery_state = c.state;
        const BatteryStatus b = battery_status(&s);
        EXPECT_EQ(b.text, (StatusText{c.text, 0xA8B0BC, true}));
        EXPECT_EQ(b.bar_colour, c.bar);
        EXPECT_FLOAT_EQ(b.bar_fraction, c.width);
    }
    // Without a snapshot, a dash, an empty bar and the dimmer colour are shown.
    EXPECT_EQ(battery_status(nullptr), (BatteryStatus{{"—", 0x828B99, false}, 0x828B99, 0.0f}));
}

TEST(OverviewStatus, Polling) {
    struct Case {
        float rate;
        const char* rate_text;
        StatusText interval;
    };
    // The rate is rounded half away from zero. The interval is 1000 / rate worked from the
    // unrounded rate: 2.5 gives 400.0 and 1000.4 gives 1.0. At 0 and 0.5 Hz it still reads
    // "Measuring…". One decimal turns 0.25 ms into 0.3.
    const std::vector<Case> cases = {
        {0.0f, "0 Hz", {"Measuring…", 0xA8B0BC, false}},
        {0.5f, "1 Hz", {"Measuring…", 0xA8B0BC, false}},  // halves round away from zero
        {2.5f, "3 Hz", {"400.0 ms interval", 0xA8B0BC, true}},
        {250.0f, "250 Hz", {"4.0 ms interval", 0xA8B0BC, true}},
        {1000.4f, "1000 Hz", {"1.0 ms interval", 0xA8B0BC, true}},
        {4000.0f, "4000 Hz", {"0.3 ms interval", 0xA8B0BC, true}},  // 0.25 ms
        {125.0f, "125 Hz", {"8.0 ms interval", 0xA8B0BC, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        engine::ControllerSnapshot s = controller();
        s.polling_rate = c.rate;
        const PollingStatus p = polling_status(&s);
        EXPECT_EQ(p.rate, (StatusText{c.rate_text, 0x5898FA, true}));
        EXPECT_EQ(p.interval, c.interval);
    }
    EXPECT_EQ(polling_status(nullptr),
              (PollingStatus{{"Idle", 0x828B99, false}, {"Waiting for HID", 0x828B99, false}}));
}

TEST(OverviewStatus, TilesAndFooter) {
    engine::ControllerSnapshot s = controller();
    s.emulation = config::EmulationMode::Xbox360;
    // 100 hours and 5 seconds: hours are not wrapped, so the field grows past two digits.
    s.connected_secs = 100 * 3600 + 5;
    // With a snapshot, the emulation tile names the snapshot's mode (Xbox 360) rather than the
    // passed DualSense.
    const StatusTiles live = status_tiles(&s, config::EmulationMode::DualSense, false);
    EXPECT_EQ(live.emulation, (StatusText{"Xbox 360", 0xF0F2F5, false}));
    EXPECT_EQ(live.session, (StatusText{"100:00:05", 0xF0F2F5, true}));
    EXPECT_EQ(live.cloak, (StatusText{"Off", 0x828B99, false}));
    EXPECT_EQ(live.audio, (StatusText{"Internal mic", 0xF0F2F5, false}));
    // Without a snapshot, the passed mode is shown dimmed. In these two calls the cloak text
    // follows the third argument.
    const StatusTiles idle = status_tiles(nullptr, config::EmulationMode::DualSense, true);
    EXPECT_EQ(idle.emulation, (StatusText{"DualSense", 0x828B99, false}));
    EXPECT_EQ(idle.session, (StatusText{"—", 0x828B99, false}));
    EXPECT_EQ(idle.audio, (StatusText{"—", 0x828B99, false}));
    EXPECT_EQ(idle.cloak, (StatusText{"Protected", 0x4CC38A, false}));
    EXPECT_EQ(session_time(0), "00:00:00");
    EXPECT_EQ(session_time(3661), "01:01:01");
    EXPECT_EQ(emulation_name(config::EmulationMode::None), "Passthrough");
    EXPECT_EQ(emulation_name(config::EmulationMode::DualShock4), "DualShock 4");

    struct Audio {
        bool speaker, haptics, jack, muted;
        const char* text;
    };
    // In this table, speaker or haptics activity reads "BT streaming" whatever else is set. Next
    // comes the headphone jack, muted or not, then a muted mic, and otherwise "Internal mic".
    for (const Audio a : {Audio{true, false, true, true, "BT streaming"}, Audio{false, true, false, false, "BT streaming"},
                          Audio{false, false, true, true, "Jack · muted"}, Audio{false, false, true, false, "Jack in"},
                          Audio{false, false, false, true, "Mic muted"}, Audio{false, false, false, false, "Internal mic"}}) {
        engine::ControllerSnapshot c = controller();
        c.speaker_active = a.speaker;
        c.haptics_active = a.haptics;
        c.headphones = a.jack;
        c.mic_muted = a.muted;
        EXPECT_EQ(audio_status(&c), a.text);
    }
    s.is_edge = true;
    // The Edge flag adds "Edge" to the name, and the transport picks the suffix.
    s.transport = hid::Transport::Bluetooth;
    EXPECT_EQ(connection_text(&s), "DualSense Edge · Bluetooth");
    s.is_edge = false;
    s.transport = hid::Transport::Usb;
    EXPECT_EQ(connection_text(&s), "DualSense · USB direct");
    // Without a snapshot, the connection prompt is shown.
    EXPECT_EQ(connection_text(nullptr), "Connect DualSense over USB or BT");
}

}  // namespace
}  // namespace tindrale::ui
