// The slider scales: every grid position a slider can write reads back at the place it was
// written from, positions between grid points snap to one of them (the hue strip has no grid), and the track's ends give the
// range. What the commits store is checked against an independent reference in the shell tests.

#include <gtest/gtest.h>

#include <cmath>

#include "ui/widgets/slider_scale.h"

namespace tindrale::ui::widgets {
namespace {

TEST(SliderScale, EveryGridValueReadsBackWhereItWasWritten) {
    for (std::size_t k = 0; k < kSliderKindCount; ++k) {
        const auto kind = static_cast<SliderKind>(k);
        const SliderScale& s = slider_scale(kind);
        // The hue strip has no grid: its whole degrees stand in for one.
        const bool grid = s.steps > 0;
        const unsigned steps = grid ? s.steps : 360;
        const float n = static_cast<float>(steps);
        EXPECT_EQ(s.to_value(0.0f), s.lo) << k;
        EXPECT_EQ(s.to_value(1.0f), s.hi) << k;
        for (unsigned i = 0; i <= steps; ++i) {
            const float x = static_cast<float>(i) / n;
            const float v = s.to_value(x);
            // Back within a tenth of a grid step, and pressing there writes the same value.
            EXPECT_NEAR(s.to_fraction(v), x, 0.1f / n) << k << " step " << i;
            EXPECT_EQ(s.to_value(s.to_fraction(v)), v) << k << " step " << i;
            // A position a third of a step either side snaps to the same value.
            if (!grid) continue;
            if (i > 0) {
                EXPECT_EQ(s.to_value(x - 0.3f / n), v) << k << " step " << i;
            }
            if (i < s.steps) {
                EXPECT_EQ(s.to_value(x + 0.3f / n), v) << k << " step " << i;
            }
        }
    }
}

TEST(SliderScale, ValuesOnlyGrowAlongTheTrack) {
    for (std::size_t k = 0; k < kSliderKindCount; ++k) {
        const SliderScale& s = slider_scale(static_cast<SliderKind>(k));
        float last = s.to_value(0.0f);
        for (int i = 1; i <= 1000; ++i) {
            const float v = s.to_value(static_cast<float>(i) / 1000.0f);
            EXPECT_GE(v, last) << k << " at " << i;
            last = v;
        }
    }
}

}  // namespace
}  // namespace tindrale::ui::widgets
