#include "ui/pages/card_grid.h"

#include <algorithm>
#include <cmath>

namespace tindrale::ui::pages {

std::size_t card_columns(float width) {
    // A wrapping row puts another card on the line while it and its gap still fit (within the
    // layout's hundredth of a pixel).
    const double room = static_cast<double>(width) + 0.01;
    if (!(room >= kCardWidth + kCardGap + kCardWidth)) return 1;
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
    w.total = heights.empty() ? 0 : y - gap;
    if (!found) {
        w.above = w.total;
        return w;
    }
    w.below = w.total - built_bottom;
    return w;
}

}  // namespace tindrale::ui::pages
