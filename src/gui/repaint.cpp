/*
 * Works out which parts of the window change between frames and paints the laid-out tree. collect
 * flattens the tree in pre-order into PaintItems, each holding the index past its subtree, its
 * clip, its own extent and its subtree extent. carry_items moves the last frame's items onto a
 * tree that lays out the same. prepare_frame runs FrameComparison over old and new items, matching
 * children by kind and key, then snaps the changed rectangles to pixels and merges them. paint
 * draws only items whose extent meets those areas, or all items when there are none. Canvas
 * drawings are measured lazily through ExtentPainter, and a frame is compared only once every old
 * item is measured.
 */
#include "gui/repaint.h"

#include <algorithm>
#include <cmath>

#include "gui/layout.h"

namespace tindrale::gui {

using detail::contains_key;
using detail::effective_style;
using detail::kEverywhere;
using detail::Node;
using detail::PaintItem;

namespace detail {

// Without hover, returns the node's own style. With hover, it returns a copy in `scratch` with the
// hover function applied, so the reference lives only as long as `scratch`.
const Style& effective_style(const Node& n, bool hovered, std::optional<Style>& scratch) {
    if (!hovered) return n.style;
    scratch.emplace(n.style);
    n.hover(*scratch);
    return *scratch;
}

}  // namespace detail

namespace {

// More rectangles than this are painted as their bounding box.
constexpr std::size_t kMaxAreas = 8;

bool overlaps(const Rect& a, const Rect& b) { return !is_empty(intersect(a, b)); }

Rect inflate(const Rect& r, float by) { return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by}; }

// Empty rectangles count as zero, so they add no cost when merging.
float area(const Rect& r) { return is_empty(r) ? 0.0f : r.width * r.height; }

// Rectangles that overlap, touch or waste little as one become one; at most kMaxAreas remain.
std::vector<Rect> merge_areas(std::vector<Rect> rects) {
    // Above 64 rectangles (8 × kMaxAreas), the pairwise merging below is skipped and the union of
    // all of them is painted.
    if (rects.size() > 8 * kMaxAreas) {
        Rect all;
        for (const Rect& r : rects) all = unite(all, r);
        return {all};
    }
    // Each merge restarts the scan from the first pair, because a grown rectangle may now meet
    // earlier ones. The loop ends after a full pass with no merge.
    bool merged = true;
    while (merged) {
        merged = false;
        for (std::size_t i = 0; i < rects.size() && !merged; ++i) {
            for (std::size_t j = i + 1; j < rects.size(); ++j) {
                const Rect both = unite(rects[i], rects[j]);
                // Rectangles within half a pixel of each other touch. Merging also happens when
                // the union costs no more than both, e.g. 10×10 at x 0 and x 5 give a 15×10 union
                // of 150 ≤ 200.
                const bool touch = overlaps(inflate(rects[i], 0.5f), rects[j]);
                if (touch || area(both) <= area(rects[i]) + area(rects[j])) {
                    rects[i] = both;
                    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                    break;
                }
            }
        }
    }
    // While too many remain, the pair whose union adds the least uncovered area is joined. Every
    // remaining pair wastes some area, because the first loop already merged the rest.
    while (rects.size() > kMaxAreas) {
        std::size_t best_i = 0, best_j = 1;
        float best = -1;
        for (std::size_t i = 0; i < rects.size(); ++i) {
            for (std::size_t j = i + 1; j < rects.size(); ++j) {
                const float waste = area(unite(rects[i], rects[j])) - area(rects[i]) - area(rects[j]);
                if (best < 0 || waste < best) best = waste, best_i = i, best_j = j;
            }
        }
        rects[best_i] = unite(rects[best_i], rects[best_j]);
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(best_j));
    }
    return rects;
}

// Clamped to half the smaller side and never negative, e.g. radius 30 on a 40×100 box gives 20.
float box_radius(const Style& s, const Rect& b) {
    return std::max(0.0f, std::min({s.corner_radius, b.width / 2, b.height / 2}));
}

bool has_border(const Style& s) { return s.border.top > 0 || s.border.right > 0 || s.border.bottom > 0 || s.border.left > 0; }

// The padding box, where a clipping element clips its children, and its corner radius.
Rect padding_box(const Style& s, const Rect& b) {
    // The width and height stay at zero or more when the borders exceed the box.
    return {b.x + s.border.left, b.y + s.border.top, std::max(0.0f, b.width - s.border.left - s.border.right),
            std::max(0.0f, b.height - s.border.top - s.border.bottom)};
}

// The inner radius is the outer one less the widest border, e.g. radius 10 with a 3 px border
// gives 7, and never less than 0.
float padding_radius(const Style& s, const Rect& b) {
    const float widest = std::max({s.border.top, s.border.right, s.border.bottom, s.border.left});
    return std::max(0.0f, box_radius(s, b) - widest);
}

// Only horizontal alignment moves the text; it sits at the content top. When the text is wider
// than the content, `free` is negative and right or centred text starts left of content.x.
Point text_origin(const Node& n, const TextLayout& layout) {
    const Rect& content = n.layout.content;
    float x = content.x;
    const float free = content.width - layout.size().width;
    if (n.layout.text.align == TextAlign::Right) x += free;
    if (n.layout.text.align == TextAlign::Center) x += free / 2;
    return {x, content.y};
}

// Where a shadow can paint: the shape moved and grown, plus what the blur spreads.
Rect shadow_extent(const Rect& b, const BoxShadow& shadow) {
    // Non-finite or negative blur and non-finite spread count as zero. A negative spread does not
    // shrink the extent either.
    const float blur = std::isfinite(shadow.blur) ? std::max(0.0f, shadow.blur) : 0.0f;
    const float spread = std::isfinite(shadow.spread) ? shadow.spread : 0.0f;
    const Rect moved{b.x + shadow.offset.x, b.y + shadow.offset.y, b.width, b.height};
    // Grows by spread, twice the blur and 2 px, e.g. blur 4 and spread 1 grow each side by 1 + 8 +
    // 2 = 11.
    return inflate(moved, std::max(0.0f, spread) + 2 * blur + 2);
}

// Where a text layout's glyphs can paint: its box and a line's worth around it for ink that
// reaches beyond the line box (accents, descenders of tight lines).
Rect text_extent(const TextLayout& layout, Point origin) {
    const Size size = layout.size();
    // A layout with its first baseline at 12 grows by 14 on every side; the margin is never below
    // 2.
    const float margin = std::max(2.0f, layout.first_baseline() + 2);
    return inflate({origin.x, origin.y, size.width, size.height}, margin);
}

// The box of every point, control points included. A path without points gives an empty Rect.
Rect path_extent(const Path& path) {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool first = true;
    for (const PathCommand& c : path.commands()) {
        const int points = c.kind == PathCommand::Kind::Close ? 0
                           : c.kind == PathCommand::Kind::Quad ? 2
                           : c.kind == PathCommand::Kind::Cubic ? 3
                                                                 : 1;
        for (int i = 0; i < points; ++i) {
            const Point p = c.p[i];
            if (first) {
                x0 = x1 = p.x, y0 = y1 = p.y, first = false;
            } else {
                x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
            }
        }
    }
    return first ? Rect{} : Rect{x0, y0, x1 - x0, y1 - y0};
}

// Gathers where a canvas paints, passing the calls on to `forward` when there is one.
class ExtentPainter final : public Painter {
public:
    // With a null `forward` it only measures, as measure_canvas uses it. Otherwise every call is
    // also passed to the real painter.
    explicit ExtentPainter(Painter* forward) : forward_(forward) {}
    // The union of all areas touched so far, each cut to the current clip and grown by 1 px. It
    // starts empty.
    Rect extent;

    void paint_shadow(const Rect& bounds, float corner_radius, const BoxShadow& shadow) override {
        add(shadow_extent(bounds, shadow));
        if (forward_) forward_->paint_shadow(bounds, corner_radius, shadow);
    }
    void paint_quad(const Quad& quad) override {
        add(quad.bounds);
        if (forward_) forward_->paint_quad(quad);
    }
    void paint_text(const TextLayout& layout, Point origin, Rgba color) override {
        add(text_extent(layout, origin));
        if (forward_) forward_->paint_text(layout, origin, color);
    }
    void fill_path(const Path& path, const Paint& paint) override {
        add(path_extent(path));
        if (forward_) forward_->fill_path(path, paint);
    }
    void stroke_path(const Path& path, const StrokeStyle& style, const Paint& paint) override {
        // Miter joins reach out up to the miter limit times half the width.
        if (check_stroke(style)) add(inflate(path_extent(path), style.width / 2 * std::max(1.0f, style.miter_limit)));
        if (forward_) forward_->stroke_path(path, style, paint);
    }
    void push_clip(const Rect& bounds, float corner_radius) override {
        // Tracks the intersection of nested clips as plain rectangles. Ignoring the corner radius
        // keeps the extent no smaller than what can show.
        clips_.push_back(intersect(clips_.empty() ? kEverywhere : clips_.back(), bounds));
        if (forward_) forward_->push_clip(bounds, corner_radius);
    }
    void pop_clip() override {
        // A pop without a matching push leaves the stack as it is.
        if (!clips_.empty()) clips_.pop_back();
        if (forward_) forward_->pop_clip();
    }
    // Opacity does not move pixels, so it adds nothing to the extent.
    void push_opacity(float opacity) override {
        if (forward_) forward_->push_opacity(opacity);
    }
    void pop_opacity() override {
        if (forward_) forward_->pop_opacity();
    }
    // Measuring alone draws directly: what the drawing touches is then known exactly.
    std::shared_ptr<PaintImage> make_image(const Rect& area, const std::function<void(Painter&)>& draw) override {
        return forward_ ? forward_->make_image(area, draw) : nullptr;
    }
    bool paint_image(const PaintImage& image) override {
        // Only an image the forward painter did paint adds its area. On false the caller draws
        // directly, and those calls are measured instead.
        if (!forward_ || !forward_->paint_image(image)) return false;
        add(image.area());
        return true;
    }

private:
    void add(Rect r) {
        // A non-finite area counts as everywhere, then is cut to the current clip.
        if (!is_finite(r)) r = kEverywhere;
        if (!clips_.empty()) r = intersect(r, clips_.back());
        extent = unite(extent, inflate(r, 1));
    }
    Painter* forward_;
    std::vector<Rect> clips_;
};

// What an element paints itself, apart from a canvas's drawing.
Rect own_extent(const Node& n, const Style& s) {
    // Non-finite bounds make the element count as painting everywhere.
    const Rect& b = n.layout.bounds;
    if (!is_finite(b)) return kEverywhere;
    // A canvas without a box of its own paints only its drawing, measured apart.
    const bool box = n.kind != Node::Kind::Canvas || s.background || s.gradient || has_border(s);
    // The box grows 1 px. A canvas without background, gradient or border starts empty, so only
    // its shadows count here.
    Rect r = box ? inflate(b, 1) : Rect{};
    for (const BoxShadow& shadow : s.shadows) r = unite(r, shadow_extent(b, shadow));
    if (n.kind == Node::Kind::Text && n.layout.final_text) {
        r = unite(r, text_extent(*n.layout.final_text, text_origin(n, *n.layout.final_text)));
    }
    return is_finite(r) ? r : kEverywhere;
}

// Runs the canvas's paint callback against a painter that only measures. A canvas without a
// callback measures as empty.
Rect measure_canvas(const Node& n) {
    ExtentPainter measure(nullptr);
    if (n.paint) n.paint(n.layout.bounds, measure);
    return measure.extent;
}

// Extents from the items' own areas, children first, for the first `count` items.
void close_extents(std::vector<PaintItem>& items, std::size_t count) {
    // Goes backwards, so each child's extent is final before its parent's. The children of i are
    // found from i + 1 by jumping over subtrees through `end`.
    for (std::size_t i = std::min(count, items.size()); i-- > 0;) {
        Rect extent = items[i].self;
        for (std::size_t c = i + 1; c < items[i].end; c = items[c].end) extent = unite(extent, items[c].extent);
        items[i].extent = intersect(extent, items[i].clip);
    }
}

// The same canvas element, or one with the same key at the same place, draws the same.
bool canvas_kept(const PaintItem& a, const PaintItem& b) {
    // An unmeasured old item has no drawing extent to carry over. Two different nodes count as
    // drawing alike only with equal paint keys and equal bounds.
    if (!a.measured) return false;
    if (a.node == b.node) return true;
    return a.node->paint_key && b.node->paint_key && *a.node->paint_key == *b.node->paint_key &&
           a.node->layout.bounds == b.node->layout.bounds;
}

// Compares a frame's items with the last frame's: finds the areas that changed and works out
// the extents of the new items (measuring canvases whose drawing may have changed).
class FrameComparison {
public:
    // `before` must outlive the comparison. `now` receives measured canvas extents and subtree
    // extents.
    FrameComparison(const std::vector<PaintItem>& before, std::vector<PaintItem>& now) : before_(before), now_(now) {}

    // Compares two trees (either may be missing); false when they differ at the root.
    bool compare(std::optional<std::size_t> before_root, std::optional<std::size_t> now_root) {
        const PaintItem* old = before_root ? &before_[*before_root] : nullptr;
        if (!now_root) {
            // The tree is gone, so everything it showed changes.
            if (old) add(old->extent, kEverywhere);
            return true;
        }
        PaintItem& item = now_[*now_root];
        // A root of another kind or key matches nothing of the old tree, and the new one is walked
        // as new.
        if (old && (old->node->kind != item.node->kind || old->node->layout.key != item.node->layout.key)) old = nullptr;
        walk(old, *now_root);
        // The root was replaced. For the main tree, the caller then paints the whole window.
        if (!old && before_root) return false;
        if (!old) add(item.extent, kEverywhere);
        return true;
    }

    // For a root whose items were carried over: only canvases left to measure and new texts changed.
    void compare_carried(std::size_t count) {
        // Items carried over sit at the same indices as last frame's, so before_[i] is the same
        // element's old item. Only unmeasured canvases and new texts add their old and new own
        // areas, and subtree extents are recomputed only if one did.
        bool changed = false;
        for (std::size_t i = 0; i < count; ++i) {
            PaintItem& item = now_[i];
            if (item.measured && !item.new_text) continue;
            if (!item.measured) item.self = unite(item.self, measure_canvas(*item.node));
            item.measured = changed = true;
            add(before_[i].self, before_[i].clip);
            add(item.self, item.clip);
        }
        if (changed) close_extents(now_, count);
    }

    // Changed rectangles in window coordinates, each already cut to its clip, not yet merged.
    std::vector<Rect> areas;

private:
    void add(const Rect& r, const Rect& clip) {
        // Parts outside the clip cannot show, and empty results add nothing.
        const Rect visible = intersect(r, clip);
        if (!is_empty(visible)) areas.push_back(visible);
    }

    // Steps over whole subtrees through `end`. The result is true only if both have equally many
    // direct children with matching kinds and keys in order.
    static bool same_children(const std::vector<PaintItem>& a, std::size_t i, const std::vector<PaintItem>& b,
                              std::size_t j) {
        std::size_t x = i + 1, y = j + 1;
        for (; x < a[i].end && y < b[j].end; x = a[x].end, y = b[y].end) {
            if (a[x].node->kind != b[y].node->kind || a[x].node->layout.key != b[y].node->layout.key) return false;
        }
        return x == a[i].end && y == b[j].end;
    }

    // These properties affect the whole subtree: opacity, and overflow. For a clipping element,
    // bounds, border and radius also decide the clip.
    static bool group_differs(const PaintItem& a, const PaintItem& b, const Style& s, const Style& t) {
        if (s.opacity != t.opacity || s.overflow != t.overflow) return true;
        if (s.overflow == Overflow::Visible) return false;
        const Rect& x = a.node->layout.bounds;
        const Rect& y = b.node->layout.bounds;
        return x != y || s.border != t.border || box_radius(s, x) != box_radius(t, y);
    }

    // The same node in the same hover state reads the same style and layout. Only a text colour
    // inherited from above can then differ.
    static bool self_differs(const PaintItem& a, const PaintItem& b, const Style& s, const Style& t) {
        const Node& x = *a.node;
        const Node& y = *b.node;
        if (&x == &y && a.hovered == b.hovered && a.text_color == b.text_color) return false;
        if (x.layout.bounds != y.layout.bounds) return true;
        if (s.background != t.background || s.gradient != t.gradient || s.border != t.border ||
            s.border_color != t.border_color || box_radius(s, x.layout.bounds) != box_radius(t, y.layout.bounds) ||
            s.shadows != t.shadows) {
            return true;
        }
        switch (y.kind) {
        case Node::Kind::Text:
            // The text layout is compared by pointer, so a new TextLayout counts as changed even
            // with the same lines.
            return x.layout.final_text != y.layout.final_text || a.text_color != b.text_color ||
                   x.layout.content != y.layout.content || x.layout.text.align != y.layout.text.align;
        case Node::Kind::Canvas: return !canvas_kept(a, b);
        case Node::Kind::Div: return false;
        }
        // Any other kind counts as changed.
        return true;
    }

    // An unmeasured canvas is measured, or takes the old extent when canvas_kept holds. Children
    // are paired with old children only when same_children matched; otherwise they walk as new.
    // The item's extent is set only after all its children's.
    void walk(const PaintItem* old, std::size_t index) {
        PaintItem& item = now_[index];
        if (item.node->kind == Node::Kind::Canvas && !item.measured) {
            if (old && canvas_kept(*old, item)) {
                item.self = old->self;
            } else {
                item.self = unite(item.self, measure_canvas(*item.node));
            }
            item.measured = true;
        }
        // Without an old item the index is never used, since kept_children is then false.
        const std::size_t old_index = old ? static_cast<std::size_t>(old - before_.data()) : 0;
        const bool kept_children = old && same_children(before_, old_index, now_, index);
        Rect extent = item.self;
        // `o` steps through the old children in step with the new ones.
        std::size_t o = old_index + 1;
        for (std::size_t c = index + 1; c < item.end; c = now_[c].end) {
            walk(kept_children ? &before_[o] : nullptr, c);
            extent = unite(extent, now_[c].extent);
            if (kept_children) o = before_[o].end;
        }
        item.extent = intersect(extent, item.clip);
        if (!old) return;
        std::optional<Style> s_scratch, t_scratch;
        const Style& s = effective_style(*old->node, old->hovered, s_scratch);
        const Style& t = effective_style(*item.node, item.hovered, t_scratch);
        // Unmatched children or a changed group repaint both whole subtree extents. Otherwise only
        // the item's own areas are repainted if it changed itself, since its children added their
        // own areas.
        if (!kept_children || group_differs(*old, item, s, t)) {
            add(old->extent, old->clip);
            add(item.extent, item.clip);
        } else if (self_differs(*old, item, s, t)) {
            add(old->self, old->clip);
            add(item.self, item.clip);
        }
    }

    const std::vector<PaintItem>& before_;
    std::vector<PaintItem>& now_;
};

// Whole pixels inside the window.
std::vector<Rect> pixel_areas(const std::vector<Rect>& areas, Size size) {
    std::vector<Rect> out;
    const Rect window{0, 0, std::ceil(size.width), std::ceil(size.height)};
    for (const Rect& r : areas) {
        const Rect inside = intersect(r, window);
        if (is_empty(inside)) continue;
        const float x0 = std::floor(inside.x), y0 = std::floor(inside.y);
        out.push_back({x0, y0, std::ceil(inside.right()) - x0, std::ceil(inside.bottom()) - y0});
    }
    return merge_areas(std::move(out));
}

}  // namespace

// A tree that lays out as the last one did, with the same styles, paints the same but for its
// canvases, its new texts and hover styles: its items are the last ones moved to the new elements,
// canvases whose drawing may have changed left to be measured, new texts marked. False when a hover
// style changed.
bool Window::carry_items(const Frame& last, Frame& frame) const {
    // Last frame's main-tree items are those before its tooltip. The new tree is walked in the
    // same pre-order, so `index` names the matching item.
    const std::size_t count = last.tooltip_item;
    frame.items.assign(last.items.begin(), last.items.begin() + static_cast<std::ptrdiff_t>(count));
    std::size_t index = 0;
    auto carry = [&](auto& self, Node& n) -> bool {
        PaintItem& item = frame.items[index++];
        const PaintItem& before = last.items[index - 1];
        item.node = &n;
        item.new_text = n.kind == Node::Kind::Text && n.layout.final_text != before.node->layout.final_text;
        // The hover state is copied from the last frame, so a different one makes the carried item
        // wrong.
        if (n.hover && contains_key(hover_styled_keys_, n.layout.key) != before.hovered) return false;
        // A canvas whose drawing may differ and a text with a new layout get their own extent
        // again. The canvas is left unmeasured, to be measured by compare_carried.
        if ((n.kind == Node::Kind::Canvas && !canvas_kept(before, item)) || item.new_text) {
            std::optional<Style> scratch;
            item.self = own_extent(n, effective_style(n, item.hovered, scratch));
            item.measured = n.kind != Node::Kind::Canvas;
        }
        for (auto& c : n.children) {
            if (!self(self, c.node())) return false;
        }
        return true;
    };
    // `index == count` checks that every carried item was reached.
    return count > 0 && carry(carry, frame.root->node()) && index == count;
}

// The slot is reserved first so items stay in pre-order. The item is built locally and stored
// after its children, when `end` (one past the last descendant) is known; `out` may reallocate
// meanwhile.
void Window::collect(Node& n, Rgba text_color, Rect clip, std::vector<PaintItem>& out) const {
    const std::size_t index = out.size();
    out.emplace_back();
    PaintItem item;
    item.node = &n;
    item.hovered = n.hover && contains_key(hover_styled_keys_, n.layout.key);
    std::optional<Style> scratch;
    const Style& s = effective_style(n, item.hovered, scratch);
    // Text colour is inherited down the tree, and a style's colour overrides it for its subtree.
    if (s.text.color) text_color = *s.text.color;
    item.text_color = text_color;
    item.clip = clip;
    item.self = own_extent(n, s);
    // A canvas's drawing is measured when it is first compared or painted.
    item.measured = n.kind != Node::Kind::Canvas;
    const Rect& b = n.layout.bounds;
    // Children of a clipping element are clipped to its padding box within the outer clip.
    const Rect child_clip = s.overflow == Overflow::Visible ? clip : intersect(clip, padding_box(s, b));
    for (auto& c : n.children) collect(c.node(), text_color, child_clip, out);
    item.end = out.size();
    out[index] = item;
}

void Window::gather_items(Frame& frame) const {
    frame.items.clear();
    frame.carried = false;
    const Rgba root_color = LayoutOptions{}.root_text.color;  // as build_frame lays both trees out
    if (frame.root) collect(frame.root->node(), root_color, kEverywhere, frame.items);
    // Where the tooltip's items begin. It equals the item count when there is no tooltip.
    frame.tooltip_item = frame.items.size();
    if (frame.tooltip) collect(frame.tooltip->node(), root_color, kEverywhere, frame.items);
}

void Window::frame_to_paint(Size size) {
    // A frame not yet shown, of the same size and with no render or close pending, keeps its tree
    // and only gathers its items again. Anything else builds a new frame.
    if (!frame_->shown && frame_->size == size && !render_requested_ && !closed_) {
        gather_items(*frame_);
        // It asked for the frame after it before this paint began, which took that request.
        if (animation_pending_ && platform_) platform_->request_redraw();
    } else {
        build_frame(size);
    }
}

// Returns the areas to repaint, empty when nothing differs, or nullopt when the whole window must
// be painted. Except when nothing differs, prepared_ is left for paint, naming the frame it was
// made for.
std::optional<std::vector<Rect>> Window::prepare_frame(Size size) {
    prepared_.reset();
    // `before` keeps the old frame alive after build_frame replaces frame_.
    std::shared_ptr<Frame> before = frame_;
    const auto paint_whole = [this]() -> std::optional<std::vector<Rect>> {
        prepared_ = Prepared{{}, frame_};
        return std::nullopt;
    };
    if (!before->shown) {
        // Nothing of this frame is on screen (it was built ahead to answer input after a resize, or
        // its paint did not happen): what the window shows is not known here.
        frame_to_paint(size);
        return paint_whole();
    }
    std::vector<PaintItem> before_items;
    const bool kept_tree =
        !render_requested_ && !animation_pending_ && before->root && before->size == size && !closed_;
    if (kept_tree) {
        // Only hover styles changed: the tree and its layout stay, its items are gathered again.
        before_items = std::move(before->items);
        gather_items(*before);
    } else {
        build_frame(size);
    }
    const std::vector<PaintItem>& old_items = kept_tree ? before_items : before->items;
    Frame& now = *frame_;
    // Old extents are known only when every old canvas was measured and the size is unchanged.
    // Otherwise the whole window is painted.
    const bool comparable = before->size == size && !old_items.empty() && !now.items.empty() &&
                            std::all_of(old_items.begin(), old_items.end(), [](const PaintItem& i) { return i.measured; });
    if (!comparable) return paint_whole();
    FrameComparison comparison(old_items, now.items);
    auto tooltip_root = [](const Frame& f, const std::vector<PaintItem>& items) -> std::optional<std::size_t> {
        if (f.tooltip_item < items.size()) return f.tooltip_item;
        return std::nullopt;
    };
    bool same_root = true;
    if (now.carried && !kept_tree) {
        comparison.compare_carried(now.tooltip_item);
    } else {
        same_root = comparison.compare(0, 0);
    }
    // The tooltip is compared on its own. Its result is ignored, so a replaced tooltip only adds
    // areas.
    comparison.compare(tooltip_root(*before, old_items), tooltip_root(now, now.items));
    std::vector<Rect> areas = pixel_areas(comparison.areas, size);
    float changed = 0;
    for (const Rect& r : areas) changed += area(r);
    // In an 800×600 window, 360 000 changed pixels or more paint the whole window.
    if (!same_root || changed >= size.width * size.height * 0.75f) return paint_whole();
    if (areas.empty()) {
        now.shown = true;  // nothing differs: the window shows this frame already
    } else {
        prepared_ = Prepared{areas, frame_};
    }
    return areas;
}

void Window::paint(Painter& painter, Size size) {
    // A prepared result for another frame or size is dropped. The frame is made ready here and
    // painted whole.
    if (!prepared_ || prepared_->frame.lock() != frame_ || frame_->size != size) {
        prepared_.reset();
        frame_to_paint(size);
    }
    // An empty list paints every item.
    const std::vector<Rect> areas = prepared_ ? std::move(prepared_->areas) : std::vector<Rect>{};
    prepared_.reset();
    auto frame = frame_;  // canvases may cause a new frame; this one stays alive meanwhile
    frame->shown = true;
    bool measured = false;
    ++paints_;
    if (frame->root) paint_item(frame->items, 0, painter, areas, measured);
    if (frame->tooltip_item < frame->items.size()) paint_item(frame->items, frame->tooltip_item, painter, areas, measured);
    // Newly measured canvases change their ancestors' extents, which are recomputed after
    // painting.
    if (measured) close_extents(frame->items, frame->items.size());
    // A whole frame painted every kept image still shown: the others belong to elements gone.
    if (areas.empty()) std::erase_if(kept_images_, [&](const auto& entry) { return entry.second.painted != paints_; });
}

// Reuses the stored image when paint key and bounds match and the painter can paint it. Otherwise
// a new image is made over `area` and painted. The entry is stamped with this paint's number so
// that whole-frame paints can drop unstamped ones.
void Window::paint_kept_image(const Node& canvas, const Rect& area, Painter& painter) {
    KeptImage& kept = kept_images_[canvas.layout.key];
    kept.painted = paints_;
    const Rect& b = canvas.layout.bounds;
    if (kept.image && kept.paint_key == *canvas.paint_key && kept.bounds == b && painter.paint_image(*kept.image)) return;
    kept.image = painter.make_image(area, [&](Painter& p) { canvas.paint(b, p); });
    kept.paint_key = *canvas.paint_key;
    kept.bounds = b;
    if (kept.image && painter.paint_image(*kept.image)) return;
    // A painter that keeps no images draws directly.
    kept.image.reset();
    canvas.paint(b, painter);
}

void Window::paint_item(std::vector<PaintItem>& items, std::size_t index, Painter& painter,
                        const std::vector<Rect>& areas, bool& measured) {
    const PaintItem item = items[index];
    // A subtree whose extent meets no area is skipped whole, children included.
    if (!areas.empty() &&
        std::none_of(areas.begin(), areas.end(), [&](const Rect& r) { return overlaps(item.extent, r); })) {
        return;
    }
    Node& n = *item.node;
    std::optional<Style> scratch;
    const Style& s = effective_style(n, item.hovered, scratch);
    const Rect& b = n.layout.bounds;
    // Opacity below 1 groups the element and its children. Negative values paint as 0.
    const bool faded = s.opacity < 1.0f;
    if (faded) painter.push_opacity(std::max(0.0f, s.opacity));
    const float radius = box_radius(s, b);
    for (const auto& shadow : s.shadows) painter.paint_shadow(b, radius, shadow);
    // A quad is painted only when there is a background, gradient or border to draw.
    if (s.background || s.gradient || has_border(s)) {
        Quad q;
        q.bounds = b;
        q.corner_radius = radius;
        q.background = s.background;
        q.gradient = s.gradient;
        q.border_widths = s.border;
        q.border_color = s.border_color;
        painter.paint_quad(q);
    }
    switch (n.kind) {
    case Node::Kind::Text:
        if (n.layout.final_text) {
            const auto& layout = *n.layout.final_text;
            painter.paint_text(layout, text_origin(n, layout), item.text_color);
        }
        break;
    case Node::Kind::Canvas:
        if (!n.paint) break;
        // The canvas is measured before its image is made, because that extent is the image's
        // area.
        if (n.keep_image && n.paint_key) {
            if (!item.measured) {
                items[index].self = unite(items[index].self, measure_canvas(n));
                items[index].measured = measured = true;
            }
            paint_kept_image(n, items[index].self, painter);
        } else if (item.measured) {
            n.paint(b, painter);
        } else {
            // The first painting also measures where the canvas draws.
            ExtentPainter measure(&painter);
            n.paint(b, measure);
            items[index].self = unite(items[index].self, measure.extent);
            items[index].measured = measured = true;
        }
        break;
    case Node::Kind::Div: break;
    }
    // Children are clipped to the padding box with the inner radius. The clip is pushed and popped
    // around the children inside the opacity group, so both stacks stay balanced.
    const bool clip = s.overflow != Overflow::Visible;
    if (clip) painter.push_clip(padding_box(s, b), padding_radius(s, b));
    for (std::size_t c = index + 1; c < item.end; c = items[c].end) paint_item(items, c, painter, areas, measured);
    if (clip) painter.pop_clip();
    if (faded) painter.pop_opacity();
}

}  // namespace tindrale::gui
