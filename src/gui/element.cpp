/*
 * Builds element trees for the GUI. Each Element owns one heap-allocated node holding its kind,
 * style, callbacks, listeners and children. Every setter writes into that node and returns the
 * element, so calls can be chained. The factories div, text and canvas create the three kinds.
 * child and children move elements into the node's list, so a parent owns its whole subtree and a
 * moved-from element holds no node. id_key and child_key give keys that stay the same across
 * frames, and find_element walks a built tree parent first.
 */
#include "gui/element.h"

#include <utility>

namespace tindrale::gui {

// FNV-1a: the same id gives the same key in every run.
ElementKey id_key(std::string_view id) {
    // Starts at the FNV offset basis, then XORs in each byte and multiplies by the FNV prime,
    // wrapping mod 2^64. Bytes are cast to unsigned char so that bytes above 0x7F hash the same
    // whether char is signed or not. An empty id returns the offset basis unchanged.
    ElementKey h = 0xcbf29ce484222325ULL;
    for (const char c : id) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    return h;
}

// The SplitMix64 finalizer over the parent's key stepped by the index: siblings, and the children
// of different parents, land far apart.
ElementKey child_key(ElementKey parent, std::size_t index) {
    // The index is stepped by one so that index 0 still moves the key. With parent 0 and index 0
    // the sum is the step constant itself rather than 0, which the rounds below would map to 0.
    ElementKey x = parent + 0x9e3779b97f4a7c15ULL * (static_cast<ElementKey>(index) + 1);
    // Each xor-shift and each multiply by an odd constant can be undone, so distinct sums always
    // give distinct keys; different (parent, index) pairs can still collide only if their sums are
    // equal.
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// The node lives on the heap so that moving an Element moves only the pointer. Nodes therefore
// keep their addresses when a parent's children vector reallocates.
Element::Element(Kind kind) : node_(std::make_unique<detail::Node>()) { node_->kind = kind; }
// Destroying an element frees its whole subtree, recursing once per level of depth through the
// children vectors.
Element::~Element() = default;

// The lvalue form of each setter; the rvalue forms the header's macros generate call it and then
// move the element on.
Element& Element::id(std::string id) & { node_->id = std::move(id); return *this; }

// Appends, so the order of calls fixes each child's index among its siblings.
Element& Element::child(Element&& child) & {
    node_->children.push_back(std::move(child));
    return *this;
}

// The source vector is cleared afterwards, so the caller is not left holding moved-from elements
// that have no node.
Element& Element::children(std::vector<Element>&& children) & {
    for (auto& c : children) node_->children.push_back(std::move(c));
    children.clear();
    return *this;
}

// The edit runs once, right away, on this node's style and is not kept; hover, by contrast, stores
// its function for later.
Element& Element::style(const std::function<void(Style&)>& edit) & { edit(node_->style); return *this; }

Element& Element::flex_row() & { node_->style.direction = FlexDirection::Row; return *this; }
Element& Element::flex_col() & { node_->style.direction = FlexDirection::Column; return *this; }
Element& Element::flex_wrap() & { node_->style.wrap = true; return *this; }
// Sets both axes; a gap_x or gap_y call after it overrides just one of them.
Element& Element::gap(Px g) & {
    node_->style.column_gap = g.value;
    node_->style.row_gap = g.value;
    return *this;
}
Element& Element::gap_x(Px g) & { node_->style.column_gap = g.value; return *this; }
Element& Element::gap_y(Px g) & { node_->style.row_gap = g.value; return *this; }
Element& Element::items(AlignItems a) & { node_->style.align_items = a; return *this; }
Element& Element::items_start() & { return items(AlignItems::Start); }
Element& Element::items_center() & { return items(AlignItems::Center); }
Element& Element::items_end() & { return items(AlignItems::End); }
Element& Element::items_baseline() & { return items(AlignItems::Baseline); }
Element& Element::justify(Justify j) & { node_->style.justify = j; return *this; }
Element& Element::justify_center() & { return justify(Justify::Center); }
Element& Element::justify_between() & { return justify(Justify::SpaceBetween); }
Element& Element::justify_around() & { return justify(Justify::SpaceAround); }
Element& Element::justify_end() & { return justify(Justify::End); }

// Like CSS flex: 1 1 0%. A zero basis makes each item start from nothing, so the items share space
// by their grow factors.
Element& Element::flex_1() & {
    node_->style.grow = 1;
    node_->style.shrink = 1;
    node_->style.basis = pct(0);
    return *this;
}
Element& Element::grow(float f) & { node_->style.grow = f; return *this; }
Element& Element::shrink(float f) & { node_->style.shrink = f; return *this; }
Element& Element::shrink_0() & { node_->style.shrink = 0; return *this; }
Element& Element::basis(Length b) & { node_->style.basis = b; return *this; }

Element& Element::w(Length v) & { node_->style.width = v; return *this; }
Element& Element::h(Length v) & { node_->style.height = v; return *this; }
// Writes width and height together; w or h called afterwards changes only one of them.
Element& Element::size(Length v) & { node_->style.width = v; node_->style.height = v; return *this; }
Element& Element::size_full() & { return size(full()); }
Element& Element::w_full() & { return w(full()); }
Element& Element::h_full() & { return h(full()); }
Element& Element::min_w(Length v) & { node_->style.min_width = v; return *this; }
Element& Element::min_h(Length v) & { node_->style.min_height = v; return *this; }

// The same length on all four sides; a later pt, pr, pb or pl changes only that side.
Element& Element::p(Length v) & { node_->style.padding = {v, v, v, v}; return *this; }
Element& Element::px(Length v) & { node_->style.padding.left = v; node_->style.padding.right = v; return *this; }
Element& Element::py(Length v) & { node_->style.padding.top = v; node_->style.padding.bottom = v; return *this; }
Element& Element::pt(Length v) & { node_->style.padding.top = v; return *this; }
Element& Element::pr(Length v) & { node_->style.padding.right = v; return *this; }
Element& Element::pb(Length v) & { node_->style.padding.bottom = v; return *this; }
Element& Element::pl(Length v) & { node_->style.padding.left = v; return *this; }
Element& Element::m(Length v) & { node_->style.margin = {v, v, v, v}; return *this; }
Element& Element::mx(Length v) & { node_->style.margin.left = v; node_->style.margin.right = v; return *this; }
Element& Element::my(Length v) & { node_->style.margin.top = v; node_->style.margin.bottom = v; return *this; }
Element& Element::mt(Length v) & { node_->style.margin.top = v; return *this; }
Element& Element::mr(Length v) & { node_->style.margin.right = v; return *this; }
Element& Element::mb(Length v) & { node_->style.margin.bottom = v; return *this; }
Element& Element::ml(Length v) & { node_->style.margin.left = v; return *this; }

Element& Element::relative() & { node_->style.position = Position::Relative; return *this; }
Element& Element::absolute() & { node_->style.position = Position::Absolute; return *this; }
Element& Element::top(Length v) & { node_->style.inset.top = v; return *this; }
Element& Element::right(Length v) & { node_->style.inset.right = v; return *this; }
Element& Element::bottom(Length v) & { node_->style.inset.bottom = v; return *this; }
Element& Element::left(Length v) & { node_->style.inset.left = v; return *this; }
// Sets all four insets; it has effect only together with relative or absolute positioning.
Element& Element::inset(Length v) & { node_->style.inset = {v, v, v, v}; return *this; }

// Sets the four widths and the colour in one call; border_widths and border_t..border_l leave the
// colour as it was.
Element& Element::border(float width, Color color) & {
    node_->style.border = {width, width, width, width};
    node_->style.border_color = color.value;
    return *this;
}
Element& Element::border_widths(Edges widths) & { node_->style.border = widths; return *this; }
Element& Element::border_t(float v) & { node_->style.border.top = v; return *this; }
Element& Element::border_r(float v) & { node_->style.border.right = v; return *this; }
Element& Element::border_b(float v) & { node_->style.border.bottom = v; return *this; }
Element& Element::border_l(float v) & { node_->style.border.left = v; return *this; }
Element& Element::border_color(Color c) & { node_->style.border_color = c.value; return *this; }
Element& Element::rounded(float r) & { node_->style.corner_radius = r; return *this; }
// Clearing the gradient makes a later bg override an earlier bg_gradient. bg_gradient, in turn,
// leaves background untouched.
Element& Element::bg(Color c) & {
    node_->style.background = c.value;
    node_->style.gradient.reset();
    return *this;
}
Element& Element::bg_gradient(float angle, Color from, Color to) & {
    node_->style.gradient = LinearGradient{angle, from.value, to.value, 0, 1};
    return *this;
}
// Shadows accumulate: each call adds one more, and none of these setters removes any.
Element& Element::shadow(BoxShadow s) & { node_->style.shadows.push_back(s); return *this; }
Element& Element::opacity(float o) & { node_->style.opacity = o; return *this; }
// overflow_hidden, overflow_y_scroll and track_scroll all write the same field, so the last call
// wins.
Element& Element::overflow_hidden() & { node_->style.overflow = Overflow::Hidden; return *this; }
Element& Element::overflow_y_scroll() & { node_->style.overflow = Overflow::ScrollY; return *this; }
// Switches on vertical scrolling as well as storing the handle. A later overflow_hidden changes
// the overflow but leaves the handle in place.
Element& Element::track_scroll(const ScrollHandle& handle) & {
    node_->style.overflow = Overflow::ScrollY;
    node_->scroll = handle;
    return *this;
}
Element& Element::cursor(Cursor c) & { node_->style.cursor = c; return *this; }
Element& Element::cursor_pointer() & { return cursor(Cursor::PointingHand); }
// Stored to run later; a second call replaces the first.
Element& Element::hover(HoverFn edit) & { node_->hover = std::move(edit); return *this; }

Element& Element::font_family(std::string f) & { node_->style.text.family = std::move(f); return *this; }
Element& Element::text_size(Px s) & { node_->style.text.size = s.value; return *this; }
Element& Element::font_weight(std::uint16_t w) & { node_->style.text.weight = w; return *this; }
Element& Element::line_height(Px h) & { node_->style.text.line_height = h.value; return *this; }
Element& Element::text_color(Color c) & { node_->style.text.color = c.value; return *this; }
Element& Element::whitespace_nowrap() & { node_->style.text.wrap = false; return *this; }
// Turns wrapping back on but leaves the ellipsis flag that truncate may have set.
Element& Element::whitespace_normal() & { node_->style.text.wrap = true; return *this; }
Element& Element::truncate() & {
    node_->style.text.wrap = false;
    node_->style.text.ellipsis = true;
    return *this;
}
Element& Element::text_align(TextAlign a) & { node_->style.text.align = a; return *this; }
Element& Element::text_right() & { return text_align(TextAlign::Right); }

// Click and move listeners accumulate in call order; none replaces another.
Element& Element::on_click(MouseListener l) & { node_->listeners.click.push_back(std::move(l)); return *this; }
// Each listener is kept with the button it answers, so one element can hold several down listeners
// for different buttons.
Element& Element::on_mouse_down(MouseButton b, MouseListener l) & {
    node_->listeners.down.emplace_back(b, std::move(l));
    return *this;
}
Element& Element::on_mouse_up(MouseButton b, MouseListener l) & {
    node_->listeners.up.emplace_back(b, std::move(l));
    return *this;
}
Element& Element::on_mouse_up_out(MouseButton b, MouseListener l) & {
    node_->listeners.up_out.emplace_back(b, std::move(l));
    return *this;
}
Element& Element::on_mouse_move(MouseListener l) & { node_->listeners.move.push_back(std::move(l)); return *this; }

Element& Element::tooltip(TooltipBuilder b, std::uint64_t content_key) & {
    node_->tooltip = std::move(b);
    node_->tooltip_key = content_key;
    return *this;
}

Element& Element::selected(bool on) & { node_->selected = on; return *this; }
Element& Element::disabled(bool on) & { node_->disabled = on; return *this; }

Element& Element::window_drag_area() & { node_->drag_area = true; return *this; }
Element& Element::window_control(WindowControl c) & { node_->control = c; return *this; }

Element& Element::on_prepaint(PrepaintFn f) & { node_->prepaint = std::move(f); return *this; }
Element& Element::on_paint(PaintFn f) & { node_->paint = std::move(f); return *this; }
Element& Element::paint_key(std::uint64_t key) & { node_->paint_key = key; return *this; }
Element& Element::keep_image() & { node_->keep_image = true; return *this; }

// A flex container with the default style and no children.
Element div() { return Element(Element::Kind::Div); }

Element text(std::string content) {
    Element e(Element::Kind::Text);
    // The content lives in the node, where run_text reads it back; a Text element can still be
    // given children through child.
    e.node().text = std::move(content);
    return e;
}

// Both callbacks go into the same node fields that on_prepaint and on_paint set, so calling either
// setter later replaces one of them.
Element canvas(PrepaintFn prepaint, PaintFn paint) {
    Element e(Element::Kind::Canvas);
    e.node().prepaint = std::move(prepaint);
    e.node().paint = std::move(paint);
    return e;
}

// Searches parent before children and returns the first match in that order. An empty id matches
// the first element that has none, which is the root itself when the root has no id. Recursion
// depth equals the tree's depth.
const Element* find_element(const Element& root, std::string_view id) {
    if (root.node().id == id) return &root;
    for (const auto& c : root.node().children) {
        if (const Element* found = find_element(c, id)) return found;
    }
    return nullptr;
}

}  // namespace tindrale::gui
