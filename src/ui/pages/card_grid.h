#pragma once
// The Profiles page's card grid is built in part: only the rows of cards near the page's viewport
// become elements; spacers stand for the rows above and below, so the page keeps its full height
// and scroll range whatever the number of profiles.

#include <cstddef>
#include <span>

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

}  // namespace tindrale::ui::pages
