/*
 * Each expected entry's id is looked up under the root, and a missing id stops expect_rects there,
 * skipping later entries. x, y, width and height are checked separately against the tolerance, so
 * one box can give up to four failures, each tagged with its id.
 */
#pragma once
// Checks laid-out boxes against a table of expected rectangles, by element id.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/element.h"
#include "gui/geometry.h"

namespace tindrale::gui::test {

struct ExpectedRect {
    std::string id;
    Rect rect;
};

inline void expect_rect_near(const Rect& actual, const Rect& expected, float tolerance, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.width, expected.width, tolerance) << what;
    EXPECT_NEAR(actual.height, expected.height, tolerance) << what;
}

inline void expect_rects(const Element& root, const std::vector<ExpectedRect>& expected, float tolerance) {
    for (const auto& e : expected) {
        const Element* found = find_element(root, e.id);
        ASSERT_NE(found, nullptr) << e.id;
        expect_rect_near(found->bounds(), e.rect, tolerance, e.id);
    }
}

}  // namespace tindrale::gui::test
