#pragma once
// A shared scroll handle: the scroll container that tracks it writes its viewport, its largest
// offset and the clamped offset at every layout; anyone holding a copy (a scrollbar painter) reads
// them. Copies share one state.

#include <memory>

#include "gui/geometry.h"

namespace tindrale::gui {

class ScrollHandle {
public:
    ScrollHandle() : state_(std::make_shared<State>()) {}

    // 0 at the top, negative as the content moves up.
    Point offset() const { return state_->offset; }
    // Content size minus viewport size, never negative.
    Size max_offset() const { return state_->max_offset; }
    // The scroll container's bounds in window pixels (its viewport).
    Rect bounds() const { return state_->bounds; }

    void set_offset(Point offset) { state_->offset = offset; }
    // Moves the content by `dy` pixels (positive: towards its end) within the limits; returns
    // whether the offset changed.
    bool scroll_by(float dy);

    // Written by the layout.
    void set_geometry(const Rect& bounds, Size max_offset);

    bool same_as(const ScrollHandle& other) const { return state_ == other.state_; }

private:
    struct State {
        Point offset;
        Size max_offset;
        Rect bounds;
    };
    std::shared_ptr<State> state_;
};

}  // namespace tindrale::gui
