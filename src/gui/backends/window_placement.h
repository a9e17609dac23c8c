#pragma once
// Where a top-level window opens and how far it may grow or shrink, in device pixels, so that it
// always fits the display it is on: the part of the screen that windows may use (the work area,
// without taskbars and docks) bounds the opening size, the minimum size and the maximised frame.

namespace tindrale::gui::backends {

struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelRect&) const = default;
};

struct PixelSize {
    int width = 0, height = 0;
    bool operator==(const PixelSize&) const = default;
};

struct WindowPlacement {
    PixelRect frame;      // the window, centred in the work area
    PixelSize minimum;    // the smallest size the user may resize it to
    bool operator==(const WindowPlacement&) const = default;
};

// The minimum size, cut down to the work area less `margin` on each side where it is larger.
PixelSize fit_minimum(PixelSize minimum, const PixelRect& work, int margin);

// Each side at `wanted` where that fits the work area, else the work area less `margin` on each
// side; never smaller than the fitted minimum, centred in the work area so that the top edge (the
// title bar) is never above it. An empty work area (nothing known of the display) leaves the
// wanted size at its origin.
WindowPlacement place_window(PixelSize wanted, PixelSize minimum, const PixelRect& work, int margin);

// The maximised frame of a window whose invisible border of `border` pixels overhangs each edge:
// its client area covers exactly the work area. The position is relative to the monitor's
// top-left corner, as the window system's maximise information takes it.
PixelRect maximized_frame(const PixelRect& monitor, const PixelRect& work, int border);

}  // namespace tindrale::gui::backends
