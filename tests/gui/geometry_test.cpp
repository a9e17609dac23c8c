// Rectangle helpers shared by layout, the window's repaint areas and the painters.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/geometry.h"

namespace tindrale::gui {
namespace {

struct PairCase {
    std::string name;
    Rect a, b;
    Rect intersection, union_;
};

TEST(Geometry, IntersectAndUniteTable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<PairCase> cases = {
        {"overlapping", {0, 0, 10, 10}, {5, 6, 10, 10}, {5, 6, 5, 4}, {0, 0, 15, 16}},
        {"nested", {0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}, {0, 0, 10, 10}},
        // Disjoint boxes give the empty Rect{}, not a zero-sized box at a corner of one of them.
        {"disjoint", {0, 0, 10, 10}, {20, 30, 5, 5}, {}, {0, 0, 25, 35}},
        {"disjoint in x only", {0, 0, 10, 10}, {12, 0, 10, 10}, {}, {0, 0, 22, 10}},
        {"touching edges", {0, 0, 10, 10}, {10, 0, 10, 10}, {}, {0, 0, 20, 10}},
        {"negative origin", {-10, -10, 15, 15}, {0, 0, 10, 10}, {0, 0, 5, 5}, {-10, -10, 20, 20}},
        // An empty side adds nothing to a union and leaves nothing in an intersection.
        {"empty side", {3, 4, 0, 5}, {0, 0, 10, 10}, {}, {0, 0, 10, 10}},
        {"NaN size", {0, 0, nan, 10}, {0, 0, 10, 10}, {}, {0, 0, 10, 10}},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(intersect(c.a, c.b), c.intersection);
        EXPECT_EQ(intersect(c.b, c.a), c.intersection);
        EXPECT_EQ(unite(c.a, c.b), c.union_);
        EXPECT_EQ(is_empty(c.intersection), c.intersection == Rect{});
    }
}

TEST(Geometry, EmptyAndFinite) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(is_empty(Rect{}));
    EXPECT_TRUE(is_empty(Rect{0, 0, -1, 5}));
    EXPECT_TRUE(is_empty(Rect{0, 0, 5, nan}));
    EXPECT_FALSE(is_empty(Rect{-3, -3, 1, 1}));
    EXPECT_TRUE(is_finite(Rect{1, 2, 3, 4}));
    EXPECT_FALSE(is_finite(Rect{inf, 0, 1, 1}));
    EXPECT_FALSE(is_finite(Rect{0, 0, 1, nan}));
}

}  // namespace
}  // namespace tindrale::gui
