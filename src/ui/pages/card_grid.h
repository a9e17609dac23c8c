#pragma once
// The Profiles page's card grid is built in part: only the rows of cards near the page's viewport
// become elements; spacers stand for the rows above and below, so the page keeps its full height
// and scroll range whatever the number of profiles.

#include <cstddef>
#include <optional>
#include <span>

#include "gui/geometry.h"

namespace tindrale::ui::pages {

inline constexpr float kCardWidth = 360;
inline constexpr float kCardGap = 16;  // 1 rem, between cards and between rows

// How many cards a wrapping row of `width` holds side by side (always at least one).
std::size_t card_columns(float width);

// The rows to build and the room of the rows left out, in grid pixels (0 at the grid's top).
struct RowWindow {
    std::size_t first = 0;  // rows [first, end) are built
    std::size_t end = 0;
    double above = 0;  // the rows before `first` with their gaps, the gap after the last one included
    double below = 0;  // the rows from `end` on with the gaps before them
    double total = 0;  // the whole grid
    bool operator==(const RowWindow&) const = default;
};

// The rows of `heights` (gap `gap` between rows) that reach into [from, to] in grid pixels.
// With none, nothing is built and `above` holds the whole height.
RowWindow row_window(std::span<const float> heights, float gap, double from, double to);

// The card the user looks at: the first card of the first row that shows below the viewport's top,
// while the page is scrolled into the grid. When the grid changes its columns or moves (a resize),
// the page scrolls so that this card keeps its distance from the viewport's top, as a browser
// anchors scrolled content, instead of keeping a pixel offset that now shows other profiles.
struct GridAnchor {
    std::size_t card = 0;
    double from_top = 0;      // its top less the viewport's top (negative when cut by it)
    std::size_t columns = 0;  // the grid it was taken in: its columns,
    double grid_top = 0;      // its top in window pixels with the page at its top,
    double offset = 0;        // and the page's offset then
    bool operator==(const GridAnchor&) const = default;

    // Whether it was taken in a grid of these columns at this top (within half a pixel).
    bool taken_in(std::size_t grid_columns, double top) const;
};

// What the grid keeps between frames, for the view to hold.
struct GridPlace {
    // The grid's bounds at its last layout with the page scrolled to its top; empty until then.
    gui::Rect laid_out;
    std::optional<GridAnchor> anchor;
};

// The anchor of a grid of `columns` with rows `heights` whose top lies `shown_from` grid pixels
// above the viewport's top; none while the grid's top is in view (nothing of it is scrolled away).
std::optional<GridAnchor> anchor_at(std::span<const float> heights, float gap, std::size_t columns, double shown_from,
                                    double grid_top, double offset);

// The page offset that puts `anchor`'s card at its distance from the viewport's top (at
// `viewport_top`) in a grid of `columns` with rows `heights` whose top lies at `grid_top` with the
// page at its top; a scroll since the anchor was taken (from `anchor.offset` to `offset`) is kept.
// None when the card is no longer in the grid.
std::optional<double> anchored_offset(const GridAnchor& anchor, std::span<const float> heights, float gap,
                                      std::size_t columns, double grid_top, double viewport_top, double offset);

}  // namespace tindrale::ui::pages
