/*
 * Updates the offset state shared by every copy of a ScrollHandle: scrolling moves only y, while
 * new geometry reclamps both axes.
 */
#include "gui/scroll.h"

#include <algorithm>

namespace tindrale::gui {

bool ScrollHandle::scroll_by(float dy) {
    const float before = state_->offset.y;
    // Example: with max height 300 and offset -250, dy 100 gives -350, which is clamped to -300.
    const float after = std::clamp(before - dy, -state_->max_offset.height, 0.0f);
    state_->offset.y = after;
    return after != before;
}

void ScrollHandle::set_geometry(const Rect& bounds, Size max_offset) {
    state_->bounds = bounds;
    // Negative sizes become 0, so the clamp ranges below never invert.
    state_->max_offset = {std::max(0.0f, max_offset.width), std::max(0.0f, max_offset.height)};
    // Content that shrank keeps the view inside it.
    state_->offset.x = std::clamp(state_->offset.x, -state_->max_offset.width, 0.0f);
    state_->offset.y = std::clamp(state_->offset.y, -state_->max_offset.height, 0.0f);
}

}  // namespace tindrale::gui
