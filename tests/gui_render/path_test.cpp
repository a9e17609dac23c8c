/*
 * Checks path building and the helpers around it. A table of builder steps is run through
 * PathBuilder::build and compared with either a compact text form of the result or the expected
 * PathError. Further tests cover reusing a builder, bounds that include control points, how
 * box_gradient places its endpoints, how check_stroke rejects styles, and the PathError texts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>

#include "gui/painter.h"
#include "gui/path.h"

namespace tindrale::gui {
namespace {

using K = PathCommand::Kind;

// A compact form of a built path: "M0,0 L1,0 Z". Appended piece by piece: GCC 12 at -O2 warns
// (-Wrestrict, wrongly) on "literal" + std::string here.
std::string describe(const Path& path) {
    std::string out;
    // Coordinates are cast to int, so fractions are truncated toward zero (2.7 becomes "2"); cases
    // here use whole numbers only.
    auto append_point = [&out](Point p) {
        out += std::to_string(static_cast<int>(p.x));
        out += ',';
        out += std::to_string(static_cast<int>(p.y));
    };
    for (const PathCommand& c : path.commands()) {
        if (!out.empty()) out += ' ';
        // The number of points printed per kind: Close prints none, so "Z" stands alone, and Cubic
        // prints all three of c.p.
        int points = 0;
        switch (c.kind) {
            case K::Move: out += 'M'; points = 1; break;
            case K::Line: out += 'L'; points = 1; break;
            case K::Quad: out += 'Q'; points = 2; break;
            case K::Cubic: out += 'C'; points = 3; break;
            case K::Close: out += 'Z'; break;
        }
        for (int i = 0; i < points; ++i) {
            if (i > 0) out += ' ';
            append_point(c.p[static_cast<std::size_t>(i)]);
        }
    }
    return out;
}

// One table row: `steps` drives a fresh builder, and either `expected` or `error` says what build
// must give.
struct BuildCase {
    const char* name;
    std::function<void(PathBuilder&)> steps;
    const char* expected;  // described path, or null when the build fails with `error`
    // Read only when `expected` is null; otherwise it is left at its default.
    PathError error = PathError::Empty;
};

class PathBuild : public ::testing::TestWithParam<BuildCase> {};

TEST_P(PathBuild, NormalisesOrFails) {
    const BuildCase& c = GetParam();
    PathBuilder builder;
    c.steps(builder);
    auto built = builder.build();
    if (c.expected) {
        // On an unexpected failure the error's text is streamed into the assertion message.
        ASSERT_TRUE(built.ok()) << to_string(built.error());
        EXPECT_EQ(describe(*built), c.expected);
    } else {
        ASSERT_FALSE(built.ok()) << describe(*built);
        EXPECT_EQ(built.error(), c.error);
    }
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, PathBuild,
    ::testing::Values(
        BuildCase{"all_kinds",
                  [](PathBuilder& b) {
                      // One command of each kind, with a Close, passes through unchanged, so the
                      // description matches the calls in order.
                      b.move_to({0, 0}).line_to({10, 0}).quadratic_to({20, 0}, {20, 10}).cubic_to({20, 20}, {10, 30}, {0, 30}).close();
                  },
                  "M0,0 L10,0 Q20,0 20,10 C20,20 10,30 0,30 Z"},
        BuildCase{"nothing", [](PathBuilder&) {}, nullptr, PathError::Empty},
        BuildCase{"moves_only", [](PathBuilder& b) { b.move_to({1, 1}).move_to({2, 2}); }, nullptr, PathError::Empty},
        BuildCase{"close_only", [](PathBuilder& b) { b.close().move_to({1, 1}).close(); }, nullptr, PathError::Empty},
        BuildCase{"nan_point", [](PathBuilder& b) { b.move_to({0, 0}).line_to({kNaN, 1}); }, nullptr, PathError::NonFinite},
        BuildCase{"infinite_control",
                  [](PathBuilder& b) { b.move_to({0, 0}).cubic_to({0, kInf}, {1, 1}, {2, 2}); }, nullptr,
                  PathError::NonFinite},
        BuildCase{"infinite_in_an_ignored_move",
                  [](PathBuilder& b) { b.move_to({kInf, 0}).move_to({0, 0}).line_to({1, 1}); }, nullptr,
                  PathError::NonFinite},
        // A move while a subpath is open ends it without closing it.
        BuildCase{"move_ends_subpath_open",
                  [](PathBuilder& b) { b.move_to({0, 0}).line_to({5, 0}).move_to({0, 5}).line_to({5, 5}); },
                  "M0,0 L5,0 M0,5 L5,5"},
        BuildCase{"consecutive_moves_collapse",
                  [](PathBuilder& b) { b.move_to({0, 0}).move_to({3, 3}).line_to({4, 4}); }, "M3,3 L4,4"},
        BuildCase{"segment_without_move_starts_there",
                  [](PathBuilder& b) { b.line_to({2, 2}).line_to({3, 2}); }, "M2,2 L2,2 L3,2"},
        BuildCase{"segment_after_close_restarts_at_subpath_start",
                  [](PathBuilder& b) { b.move_to({1, 1}).line_to({5, 1}).line_to({5, 5}).close().line_to({9, 9}); },
                  "M1,1 L5,1 L5,5 Z M1,1 L9,9"},
        BuildCase{"second_close_dropped",
                  [](PathBuilder& b) { b.move_to({0, 0}).line_to({4, 0}).line_to({4, 4}).close().close(); },
                  "M0,0 L4,0 L4,4 Z"},
        BuildCase{"trailing_move_dropped", [](PathBuilder& b) { b.move_to({0, 0}).line_to({1, 0}).move_to({7, 7}); },
                  "M0,0 L1,0"}),
    [](const ::testing::TestParamInfo<BuildCase>& info) { return std::string(info.param.name); });

// The second build also contains the first build's commands, so build does not reset the builder.
// The line_to({2, 2}) continues the same subpath from 1,1.
TEST(PathBuilder, BuildLeavesTheBuilderReusable) {
    PathBuilder builder;
    builder.move_to({0, 0}).line_to({1, 1});
    auto first = builder.build();
    builder.line_to({2, 2});
    auto second = builder.build();
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_EQ(describe(*first), "M0,0 L1,1");
    EXPECT_EQ(describe(*second), "M0,0 L1,1 L2,2");
}

TEST(PathBounds, CoverEveryPointIncludingControlPoints) {
    PathBuilder b;
    b.move_to({10, 20}).cubic_to({-5, 20}, {30, 60}, {12, 25}).close().move_to({40, 8}).quadratic_to({41, 2}, {44, 9});
    auto path = b.build();
    ASSERT_TRUE(path.ok());
    // The bounds span every point, control points included. x runs from -5 (a cubic control) to
    // 44, a width of 49. y runs from 2 (the quad control) to 60, a height of 58.
    EXPECT_EQ(path->bounds(), (Rect{-5, 2, 49, 58}));
}

TEST(BoxGradient, FollowsTheCssLineAndItsStops) {
    // 180° runs from the top edge's middle to the bottom edge's middle; stops move the ends.
    const Rect box{10, 20, 40, 100};
    // For box {10, 20, 40, 100} the vertical centre line is x = 30. At 180° the line runs from y =
    // 20 to y = 120, and stops 0.25 and 0.75 place the ends at 20 + 25 = 45 and 20 + 75 = 95.
    PointGradient g = box_gradient(box, {180, Rgba::hex(0xFF0000), Rgba::hex(0x0000FF), 0.25f, 0.75f});
    EXPECT_NEAR(g.start.x, 30, 1e-4);
    EXPECT_NEAR(g.start.y, 45, 1e-4);
    EXPECT_NEAR(g.end.x, 30, 1e-4);
    EXPECT_NEAR(g.end.y, 95, 1e-4);
    EXPECT_EQ(g.from, Rgba::hex(0xFF0000));
    EXPECT_EQ(g.to, Rgba::hex(0x0000FF));
    // 90° spans the width, left to right.
    g = box_gradient(box, {90, Rgba::hex(0), Rgba::hex(0xFFFFFF)});
    // At 90° with the default stops the line spans x 10 to 50, along the box's middle height, y =
    // 20 + 50 = 70.
    EXPECT_NEAR(g.start.x, 10, 1e-4);
    EXPECT_NEAR(g.end.x, 50, 1e-4);
    EXPECT_NEAR(g.start.y, 70, 1e-4);
}

TEST(StrokeCheck, RejectsUnusableStyles) {
    struct Case {
        StrokeStyle style;
        bool ok;
        PathError error;
    };
    // Fields are width, miter_limit and tolerance, in the order streamed below. A width that is
    // zero, negative, NaN or infinite gives BadWidth. Any other non-finite field gives NonFinite.
    const Case cases[] = {
        {{1, 4, 0.1f}, true, {}},
        {{0.01f, 1, 1}, true, {}},
        {{0, 4, 0.1f}, false, PathError::BadWidth},
        {{-2, 4, 0.1f}, false, PathError::BadWidth},
        {{kNaN, 4, 0.1f}, false, PathError::BadWidth},
        {{kInf, 4, 0.1f}, false, PathError::BadWidth},
        {{1, kNaN, 0.1f}, false, PathError::NonFinite},
        {{1, 4, kInf}, false, PathError::NonFinite},
    };
    for (const Case& c : cases) {
        auto result = check_stroke(c.style);
        EXPECT_EQ(result.ok(), c.ok) << c.style.width << " " << c.style.miter_limit << " " << c.style.tolerance;
        // The error is compared only when both expected and actual results fail; a mismatch in ok
        // is already reported above.
        if (!c.ok && !result.ok()) {
            EXPECT_EQ(result.error(), c.error);
        }
    }
}

TEST(PathError, HasDistinctTexts) {
    std::set<std::string_view> texts;
    // Distinct texts for all three kinds leave the set with exactly three entries.
    for (PathError e : {PathError::Empty, PathError::NonFinite, PathError::BadWidth}) texts.insert(to_string(e));
    EXPECT_EQ(texts.size(), 3u);
    EXPECT_EQ(to_string(PathError::Empty), "path has no segments");
}

}  // namespace
}  // namespace tindrale::gui
