#pragma once
// The framework's flexbox: the CSS flex layout algorithm for the subset the style offers
// (border-box sizing, automatic minimum sizes of flex items, intrinsic sizes from text
// measurement, multi-line wrap, percentages, relative and absolute positioning, baselines).

#include <functional>

#include "gui/element.h"
#include "gui/geometry.h"
#include "gui/text.h"

namespace tindrale::gui {

struct LayoutOptions {
    // Text settings the root inherits.
    ResolvedText root_text;
    // The scroll state of a scroll container without its own handle, looked up by element key.
    std::function<ScrollHandle(ElementKey key)> scroll_for_key;
};

// Prepares (keys, inherited text) and lays out the tree for a viewport. The root is placed at
// `origin`; its width fills the viewport unless it has one of its own (or `fit_content` is set,
// as for overlays), its height follows its style or its content. Bounds end up in window pixels,
// scroll containers update their handles.
void layout_tree(Element& root, Size viewport, TextSystem& text, const LayoutOptions& options,
                 Point origin = {0, 0}, bool fit_content = false);

// The lines for `text` in place of a laid-out text node's, when they take exactly the room its lines
// took (the same size and baseline, unwrapped and whole, the same narrowest width): the rest of the
// tree then lays out as before. Null when they may not. `viewport` is the one given to layout_tree.
std::shared_ptr<const TextLayout> text_in_same_room(const detail::Node& laid_out, std::string_view text,
                                                    TextSystem& system, Size viewport);

// Moves an already laid-out tree by (dx, dy).
void translate_tree(Element& root, float dx, float dy);

}  // namespace tindrale::gui
