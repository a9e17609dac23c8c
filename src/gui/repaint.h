#pragma once
// Damage tracking for Window: what each element of a frame paints, how a new frame differs from
// the last one, and painting only the areas that changed.

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

#include "gui/element.h"
#include "gui/window.h"

namespace tindrale::gui {

namespace detail {

// What one element paints: kept with each frame to find what the next frame changes and to skip
// what lies outside the areas being repainted.
struct PaintItem {
    Node* node = nullptr;
    std::size_t end = 0;   // one past the last item of the element's subtree
    bool hovered = false;  // its hover style applies
    bool measured = true;  // `self` covers its drawing (false for a canvas not yet painted)
    bool new_text = false; // carried over from the last frame with other text in the same room
    Rgba text_color;       // inherited, hover styles applied
    Rect clip;             // bounding box of the ancestors' clips
    Rect self;             // what its own painting can touch: shadows, box, text, canvas drawing
    Rect extent;           // itself and its descendants, within their clips
};

constexpr Rect kEverywhere{-1e9f, -1e9f, 2e9f, 2e9f};

// The element's style with its hover style applied when that is on (a copy only then).
const Style& effective_style(const Node& n, bool hovered, std::optional<Style>& scratch);

inline bool contains_key(const std::vector<ElementKey>& keys, ElementKey key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace detail

struct Window::Frame {
    std::optional<Element> root;
    std::optional<Element> tooltip;
    std::vector<std::weak_ptr<ViewBase>> views;
    Size size;
    // The root's items, then the tooltip's (from `tooltip_item`).
    std::vector<detail::PaintItem> items;
    std::size_t tooltip_item = 0;
    // Filled on the first lookup.
    mutable std::unordered_map<ElementKey, detail::Node*> by_key;
    // The offsets the scroll containers had when the tree was laid out, in tree order.
    std::vector<Point> scroll_offsets;
    // The root's items were carried over from the last frame, whose tree this one repeats in all
    // but canvas drawings and texts that take the same room (see carry_items).
    bool carried = false;
    // The window shows this frame, or will once the areas prepare_frame() returned for it are
    // painted. A frame built ahead to answer input is not yet shown.
    bool shown = false;
};

}  // namespace tindrale::gui
