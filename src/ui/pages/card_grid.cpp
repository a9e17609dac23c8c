/*
 * Layout arithmetic for a card grid that is only partly built: how many cards fit a row, which
 * rows meet the viewport, and how the viewed card stays in place across a resize. anchor_at takes
 * an anchor from the row heights and the current scroll. taken_in tells whether the grid's columns
 * or top have changed since. anchored_offset then turns the anchor into a page offset for the new
 * grid. Row distances are measured from the grid's top, while grid_top and viewport_top are window
 * positions.
 */
#include "ui/pages/card_grid.h"

#include <algorithm>
#include <cmath>

namespace tindrale::ui::pages {

std::size_t card_columns(float width) {
    // A wrapping row puts another card on the line while it and its gap still fit (within the
    // layout's hundredth of a pixel).
    const double room = static_cast<double>(width) + 0.01;
    // Two cards need 360 + 16 + 360 = 736 pixels. A narrower width, or a NaN width (which fails
    // the comparison), gets one column.
    if (!(room >= kCardWidth + kCardGap + kCardWidth)) return 1;
    // Each extra card costs a card plus a gap. A width of 1200 gives floor(840.01 / 376) = 2 more
    // cards, so 3 columns. The min keeps a huge width from overflowing the cast.
    const double more = std::floor((room - kCardWidth) / (kCardWidth + kCardGap));
    return 1 + static_cast<std::size_t>(std::min(more, 1e6));
}

RowWindow row_window(std::span<const float> heights, float gap, double from, double to) {
    RowWindow w;
    double y = 0;             // the current row's top
    double built_bottom = 0;  // the last built row's bottom
    bool found = false;
    for (std::size_t r = 0; r < heights.size(); ++r) {
        const double bottom = y + heights[r];
        // A row is built when any part of it meets [from, to], with touching edges counting.
        if (bottom >= from && y <= to) {
            if (!found) {
                w.first = r;
                w.above = y;
                found = true;
            }
            w.end = r + 1;
            built_bottom = bottom;
        }
        y = bottom + gap;
    }
    // Every row added a gap after itself, so the last gap is taken back off; an empty grid has a
    // total of 0.
    w.total = heights.empty() ? 0 : y - gap;
    if (!found) {
        w.above = w.total;
        return w;
    }
    // The built rows are consecutive, so everything past the last built row's bottom, including
    // the gap after it, is below.
    w.below = w.total - built_bottom;
    return w;
}

bool GridAnchor::taken_in(std::size_t grid_columns, double top) const {
    // Half a pixel of tolerance keeps layout rounding from counting as a move.
    return columns == grid_columns && std::abs(grid_top - top) <= 0.5;
}

std::optional<GridAnchor> anchor_at(std::span<const float> heights, float gap, std::size_t columns, double shown_from,
                                    double grid_top, double offset) {
    // No anchor while the grid's top is in view; a NaN value fails this test too.
    if (!(shown_from > 0)) return std::nullopt;
    double y = 0;
    for (std::size_t r = 0; r < heights.size(); ++r) {
        // The first row reaching below the viewport's top gives the anchor. Its first card is row
        // × columns, and from_top is negative by the part scrolled out of view.
        if (y + heights[r] > shown_from) return GridAnchor{r * columns, y - shown_from, columns, grid_top, offset};
        y += heights[r] + gap;
    }
    return std::nullopt;
}

std::optional<double> anchored_offset(const GridAnchor& anchor, std::span<const float> heights, float gap,
                                      std::size_t columns, double grid_top, double viewport_top, double offset) {
    // Finds the card's row in the new column count, with max guarding against zero columns; for
    // example, card 6 in 4 columns is row 1.
    const std::size_t row = anchor.card / std::max<std::size_t>(columns, 1);
    if (row >= heights.size()) return std::nullopt;
    double row_top = 0;
    for (std::size_t r = 0; r < row; ++r) row_top += heights[r] + gap;
    // Puts the row's top at viewport_top + from_top and keeps any scroll made since the anchor was
    // taken. The result is capped at 0, so it never scrolls above the page's top.
    const double wanted = viewport_top + anchor.from_top - (grid_top + row_top) + (offset - anchor.offset);
    return std::min(wanted, 0.0);
}

}  // namespace tindrale::ui::pages
