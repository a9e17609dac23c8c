// Where the window opens, its minimum and its maximised frame, for the displays people have.
#include <gtest/gtest.h>

#include "gui/backends/window_placement.h"

namespace tindrale::gui::backends {
namespace {

// Sizes and rectangles are whole physical pixels. `margin` is the gap the placement keeps from the
// work area's edges.
struct PlacementCase {
    const char* name;
    PixelSize wanted, minimum;
    PixelRect work;
    int margin;
    WindowPlacement expected;
};

// A window that fits inside the margins is centred: (1920 − 1560) / 2 = 180 and (1040 − 940) / 2 =
// 50. A side that does not fit is cut to the area less both margins, as at 125%, where 1920 − 40
// gives 1880. A minimum that no longer fits is cut the same way, as at 150%, where 1080 − 48 gives
// 1032. The left-hand monitor keeps its height, and y is 200 + (984 − 940) / 2 = 222. A window
// exactly the size of the area takes the area with no margin. When the margin is over half the
// area, the area becomes both the frame and the minimum. An empty area leaves the wanted size at
// the origin.
TEST(WindowPlacement, FitsTheWorkArea) {
    // The window's 1560 x 940 and minimum 1120 x 700 at each scale, with a 16-pixel margin scaled alike.
    const PlacementCase cases[] = {
        {"100% on 1920x1080, taskbar below", {1560, 940}, {1120, 700}, {0, 0, 1920, 1040}, 16,
         {{180, 50, 1560, 940}, {1120, 700}}},
        {"125% on 1920x1080: both sides too big", {1950, 1175}, {1400, 875}, {0, 0, 1920, 1032}, 20,
         {{20, 20, 1880, 992}, {1400, 875}}},
        {"150% on 1920x1080: the minimum height too", {2340, 1410}, {1680, 1050}, {0, 0, 1920, 1080}, 24,
         {{24, 24, 1872, 1032}, {1680, 1032}}},
        {"100% on 1366x768", {1560, 940}, {1120, 700}, {0, 0, 1366, 728}, 16, {{16, 16, 1334, 696}, {1120, 696}}},
        {"a monitor left of and below the primary: only the width is cut", {1560, 940}, {1120, 700},
         {-1280, 200, 1280, 984}, 16, {{-1264, 222, 1248, 940}, {1120, 700}}},
        {"exactly the work area", {1560, 940}, {1120, 700}, {0, 0, 1560, 940}, 16, {{0, 0, 1560, 940}, {1120, 700}}},
        {"a margin wider than half the area takes the whole area", {1560, 940}, {1120, 700}, {10, 10, 30, 20}, 16,
         {{10, 10, 30, 20}, {30, 20}}},
        {"no display information", {1560, 940}, {1120, 700}, {0, 0, 0, 0}, 16, {{0, 0, 1560, 940}, {1120, 700}}},
        {"a wanted size below the minimum grows to it", {800, 600}, {1120, 700}, {0, 0, 1920, 1040}, 16,
         {{400, 170, 1120, 700}, {1120, 700}}},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowPlacement got = place_window(c.wanted, c.minimum, c.work, c.margin);
        EXPECT_EQ(got.frame, c.expected.frame) << got.frame.x << "," << got.frame.y << " " << got.frame.width << "x"
                                               << got.frame.height;
        EXPECT_EQ(got.minimum, c.expected.minimum) << got.minimum.width << "x" << got.minimum.height;
        // These containment checks need a work area, so the "no display information" case skips
        // them.
        if (c.work.width > 0) {
            // Wholly inside the work area, and never smaller than the minimum it reports.
            EXPECT_GE(got.frame.x, c.work.x);
            EXPECT_GE(got.frame.y, c.work.y);
            EXPECT_LE(got.frame.x + got.frame.width, c.work.x + c.work.width);
            EXPECT_LE(got.frame.y + got.frame.height, c.work.y + c.work.height);
            EXPECT_GE(got.frame.width, got.minimum.width);
            EXPECT_GE(got.frame.height, got.minimum.height);
        }
    }
}

TEST(WindowPlacement, MinimumFollowsTheMonitorItIsOn) {
    // 1040 − 2 × 24 = 992 is below the wanted 1050, so the height is cut. The 2560 × 1400 monitor
    // holds the whole minimum.
    EXPECT_EQ(fit_minimum({1680, 1050}, {1920, 0, 1920, 1040}, 24), (PixelSize{1680, 992}));
    EXPECT_EQ(fit_minimum({1120, 700}, {0, 0, 2560, 1400}, 16), (PixelSize{1120, 700}));
}

// The frame is relative to the monitor's corner and reaches one border width past the work area on
// each side. With a taskbar on the left, x = 60 − 8 = 52 and width = 1860 + 16 = 1876.
TEST(WindowPlacement, MaximisedClientAreaIsTheWorkArea) {
    struct Case {
        const char* name;
        PixelRect monitor, work;
        int border;
        PixelRect expected;
    };
    const Case cases[] = {
        {"taskbar below", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 8, {-8, -8, 1936, 1056}},
        {"taskbar on the left", {0, 0, 1920, 1080}, {60, 0, 1860, 1080}, 8, {52, -8, 1876, 1096}},
        {"second monitor with its own taskbar, relative to its corner", {1920, -200, 1280, 1024},
         {1920, -200, 1280, 984}, 11, {-11, -11, 1302, 1006}},
        {"no taskbar, no border", {0, 0, 1366, 768}, {0, 0, 1366, 768}, 0, {0, 0, 1366, 768}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PixelRect frame = maximized_frame(c.monitor, c.work, c.border);
        EXPECT_EQ(frame, c.expected) << frame.x << "," << frame.y << " " << frame.width << "x" << frame.height;
        // The client area, inset by the border, lands on the work area in screen coordinates.
        EXPECT_EQ(c.monitor.x + frame.x + c.border, c.work.x);
        EXPECT_EQ(c.monitor.y + frame.y + c.border, c.work.y);
        EXPECT_EQ(frame.width - 2 * c.border, c.work.width);
        EXPECT_EQ(frame.height - 2 * c.border, c.work.height);
    }
}

}  // namespace
}  // namespace tindrale::gui::backends
