#include "gui/window.h"

#include <algorithm>
#include <cmath>

#include "gui/layout.h"

namespace tindrale::gui {

using detail::Node;

namespace detail {

// What one element paints: kept with each frame to find what the next frame changes and to skip
// what lies outside the areas being repainted.
struct PaintItem {
    Node* node = nullptr;
    std::size_t end = 0;   // one past the last item of the element's subtree
    bool hovered = false;  // its hover style applies
    bool measured = true;  // `self` covers its drawing (false for a canvas not yet painted)
    Rgba text_color;       // inherited, hover styles applied
    Rect clip;             // bounding box of the ancestors' clips
    Rect self;             // what its own painting can touch: shadows, box, text, canvas drawing
    Rect extent;           // itself and its descendants, within their clips
};

}  // namespace detail

using detail::PaintItem;

struct Window::Frame {
    std::optional<Element> root;
    std::optional<Element> tooltip;
    std::vector<std::weak_ptr<ViewBase>> views;
    Size size;
    // The root's items, then the tooltip's (from `tooltip_item`).
    std::vector<PaintItem> items;
    std::size_t tooltip_item = 0;
    // Filled on the first lookup.
    mutable std::unordered_map<ElementKey, Node*> by_key;
    // The offsets the scroll containers had when the tree was laid out, in tree order.
    std::vector<Point> scroll_offsets;
    // The root's items were carried over from the last frame, whose tree this one repeats in all
    // but canvas drawings (see carry_items).
    bool carried = false;
};

namespace {

constexpr Rect kEverywhere{-1e9f, -1e9f, 2e9f, 2e9f};
// More rectangles than this are painted as their bounding box.
constexpr std::size_t kMaxAreas = 8;

bool overlaps(const Rect& a, const Rect& b) { return !is_empty(intersect(a, b)); }

Rect inflate(const Rect& r, float by) { return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by}; }

float area(const Rect& r) { return is_empty(r) ? 0.0f : r.width * r.height; }

// Rectangles that overlap, touch or waste little as one become one; at most kMaxAreas remain.
std::vector<Rect> merge_areas(std::vector<Rect> rects) {
    if (rects.size() > 8 * kMaxAreas) {
        Rect all;
        for (const Rect& r : rects) all = unite(all, r);
        return {all};
    }
    bool merged = true;
    while (merged) {
        merged = false;
        for (std::size_t i = 0; i < rects.size() && !merged; ++i) {
            for (std::size_t j = i + 1; j < rects.size(); ++j) {
                const Rect both = unite(rects[i], rects[j]);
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

// The element's style with its hover style applied when that is on (a copy only then).
const Style& effective_style(const Node& n, bool hovered, std::optional<Style>& scratch) {
    if (!hovered) return n.style;
    scratch.emplace(n.style);
    n.hover(*scratch);
    return *scratch;
}

float box_radius(const Style& s, const Rect& b) {
    return std::max(0.0f, std::min({s.corner_radius, b.width / 2, b.height / 2}));
}

bool has_border(const Style& s) { return s.border.top > 0 || s.border.right > 0 || s.border.bottom > 0 || s.border.left > 0; }

// The padding box, where a clipping element clips its children, and its corner radius.
Rect padding_box(const Style& s, const Rect& b) {
    return {b.x + s.border.left, b.y + s.border.top, std::max(0.0f, b.width - s.border.left - s.border.right),
            std::max(0.0f, b.height - s.border.top - s.border.bottom)};
}

float padding_radius(const Style& s, const Rect& b) {
    const float widest = std::max({s.border.top, s.border.right, s.border.bottom, s.border.left});
    return std::max(0.0f, box_radius(s, b) - widest);
}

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
    const float blur = std::isfinite(shadow.blur) ? std::max(0.0f, shadow.blur) : 0.0f;
    const float spread = std::isfinite(shadow.spread) ? shadow.spread : 0.0f;
    const Rect moved{b.x + shadow.offset.x, b.y + shadow.offset.y, b.width, b.height};
    return inflate(moved, std::max(0.0f, spread) + 2 * blur + 2);
}

// Where a text layout's glyphs can paint: its box and a line's worth around it for ink that
// reaches beyond the line box (accents, descenders of tight lines).
Rect text_extent(const TextLayout& layout, Point origin) {
    const Size size = layout.size();
    const float margin = std::max(2.0f, layout.first_baseline() + 2);
    return inflate({origin.x, origin.y, size.width, size.height}, margin);
}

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
    explicit ExtentPainter(Painter* forward) : forward_(forward) {}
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
        clips_.push_back(intersect(clips_.empty() ? kEverywhere : clips_.back(), bounds));
        if (forward_) forward_->push_clip(bounds, corner_radius);
    }
    void pop_clip() override {
        if (!clips_.empty()) clips_.pop_back();
        if (forward_) forward_->pop_clip();
    }
    void push_opacity(float opacity) override {
        if (forward_) forward_->push_opacity(opacity);
    }
    void pop_opacity() override {
        if (forward_) forward_->pop_opacity();
    }

private:
    void add(Rect r) {
        if (!is_finite(r)) r = kEverywhere;
        if (!clips_.empty()) r = intersect(r, clips_.back());
        extent = unite(extent, inflate(r, 1));
    }
    Painter* forward_;
    std::vector<Rect> clips_;
};

// What an element paints itself, apart from a canvas's drawing.
Rect own_extent(const Node& n, const Style& s) {
    const Rect& b = n.layout.bounds;
    if (!is_finite(b)) return kEverywhere;
    Rect r = inflate(b, 1);
    for (const BoxShadow& shadow : s.shadows) r = unite(r, shadow_extent(b, shadow));
    if (n.kind == Node::Kind::Text && n.layout.final_text) {
        r = unite(r, text_extent(*n.layout.final_text, text_origin(n, *n.layout.final_text)));
    }
    return is_finite(r) ? r : kEverywhere;
}

Rect measure_canvas(const Node& n) {
    ExtentPainter measure(nullptr);
    if (n.paint) n.paint(n.layout.bounds, measure);
    return measure.extent;
}

// Extents from the items' own areas, children first, for the first `count` items.
void close_extents(std::vector<PaintItem>& items, std::size_t count) {
    for (std::size_t i = std::min(count, items.size()); i-- > 0;) {
        Rect extent = items[i].self;
        for (std::size_t c = i + 1; c < items[i].end; c = items[c].end) extent = unite(extent, items[c].extent);
        items[i].extent = intersect(extent, items[i].clip);
    }
}

// The same canvas element, or one with the same key at the same place, draws the same.
bool canvas_kept(const PaintItem& a, const PaintItem& b) {
    if (!a.measured) return false;
    if (a.node == b.node) return true;
    return a.node->paint_key && b.node->paint_key && *a.node->paint_key == *b.node->paint_key &&
           a.node->layout.bounds == b.node->layout.bounds;
}

// Compares a frame's items with the last frame's: finds the areas that changed and works out
// the extents of the new items (measuring canvases whose drawing may have changed).
class FrameComparison {
public:
    FrameComparison(const std::vector<PaintItem>& before, std::vector<PaintItem>& now) : before_(before), now_(now) {}

    // Compares two trees (either may be missing); false when they differ at the root.
    bool compare(std::optional<std::size_t> before_root, std::optional<std::size_t> now_root) {
        const PaintItem* old = before_root ? &before_[*before_root] : nullptr;
        if (!now_root) {
            if (old) add(old->extent, kEverywhere);
            return true;
        }
        PaintItem& item = now_[*now_root];
        if (old && (old->node->kind != item.node->kind || old->node->layout.key != item.node->layout.key)) old = nullptr;
        walk(old, *now_root);
        if (!old && before_root) return false;
        if (!old) add(item.extent, kEverywhere);
        return true;
    }

    // For a root whose items were carried over: only canvases left to measure changed.
    void compare_carried(std::size_t count) {
        bool measured = false;
        for (std::size_t i = 0; i < count; ++i) {
            PaintItem& item = now_[i];
            if (item.measured) continue;
            item.self = unite(item.self, measure_canvas(*item.node));
            item.measured = measured = true;
            add(before_[i].self, before_[i].clip);
            add(item.self, item.clip);
        }
        if (measured) close_extents(now_, count);
    }

    std::vector<Rect> areas;

private:
    void add(const Rect& r, const Rect& clip) {
        const Rect visible = intersect(r, clip);
        if (!is_empty(visible)) areas.push_back(visible);
    }

    static bool same_children(const std::vector<PaintItem>& a, std::size_t i, const std::vector<PaintItem>& b,
                              std::size_t j) {
        std::size_t x = i + 1, y = j + 1;
        for (; x < a[i].end && y < b[j].end; x = a[x].end, y = b[y].end) {
            if (a[x].node->kind != b[y].node->kind || a[x].node->layout.key != b[y].node->layout.key) return false;
        }
        return x == a[i].end && y == b[j].end;
    }

    static bool group_differs(const PaintItem& a, const PaintItem& b, const Style& s, const Style& t) {
        if (s.opacity != t.opacity || s.overflow != t.overflow) return true;
        if (s.overflow == Overflow::Visible) return false;
        const Rect& x = a.node->layout.bounds;
        const Rect& y = b.node->layout.bounds;
        return x != y || s.border != t.border || box_radius(s, x) != box_radius(t, y);
    }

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
            return x.layout.final_text != y.layout.final_text || a.text_color != b.text_color ||
                   x.layout.content != y.layout.content || x.layout.text.align != y.layout.text.align;
        case Node::Kind::Canvas: return !canvas_kept(a, b);
        case Node::Kind::Div: return false;
        }
        return true;
    }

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
        const std::size_t old_index = old ? static_cast<std::size_t>(old - before_.data()) : 0;
        const bool kept_children = old && same_children(before_, old_index, now_, index);
        Rect extent = item.self;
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

void record_scroll_offsets(const Node& n, std::vector<Point>& out) {
    if (n.scroll) out.push_back(n.scroll->offset());
    for (const auto& c : n.children) record_scroll_offsets(c.node(), out);
}

// Takes over the last layout's results for a tree that lays out the same.
void copy_layout(const Node& from, Node& to) {
    to.layout = from.layout;
    if (!to.scroll) to.scroll = from.scroll;
    for (std::size_t i = 0; i < to.children.size(); ++i) copy_layout(from.children[i].node(), to.children[i].node());
}

bool hit(Node& n, Point p, std::vector<Node*>& chain) {
    if (!n.layout.clip.contains(p)) return false;
    chain.push_back(&n);
    for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) {
        if (hit(it->node(), p, chain)) return true;
    }
    if (n.layout.bounds.contains(p)) return true;
    chain.pop_back();
    return false;
}

void prepaint(Node& n) {
    if (n.prepaint) n.prepaint(n.layout.bounds);
    for (auto& c : n.children) prepaint(c.node());
}

// Every node in tree order.
template <class F>
void each_node(Node& n, F& f) {
    f(n);
    for (auto& c : n.children) each_node(c.node(), f);
}

bool contains_key(const std::vector<ElementKey>& keys, ElementKey key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// The front-most element that reacts to a press decides what the press is: a window control, a
// drag area, or an ordinary element (which keeps the press for itself). Null: none reacts.
const Node* press_target(const std::vector<Node*>& chain) {
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Node* n = *it;
        if (n->control || n->drag_area || n->listeners.any()) return n;
    }
    return nullptr;
}

// Hands an event to the elements of `targets` (front-most first) until a listener stops it.
template <class F>
void bubble(const std::vector<Node*>& targets, EventContext& ecx, F&& deliver) {
    for (Node* n : targets) {
        deliver(*n);
        if (ecx.propagation_stopped()) break;
    }
}

void call_button_listeners(const std::vector<std::pair<MouseButton, MouseListener>>& listeners,
                           const MouseEvent& event, EventContext& ecx) {
    for (const auto& [button, l] : listeners) {
        if (button == event.button && l) l(event, ecx);
    }
}

}  // namespace

Window::Window(App& app) : app_(&app), frame_(std::make_shared<Frame>()) {}

Window::~Window() = default;

void Window::attach(std::unique_ptr<PlatformWindow> platform) {
    platform_ = std::move(platform);
    if (platform_) size_ = platform_->size();
}

void Window::release_platform() {
    closed_ = true;
    tooltip_timer_.cancel();
    platform_.reset();
}

void Window::set_root(AnyView root) {
    root_ = std::move(root);
    request_redraw();
}

void Window::on_close_request(std::function<bool(Window&)> callback) { close_callback_ = std::move(callback); }

void Window::request_redraw() {
    render_requested_ = true;
    if (platform_ && !closed_) platform_->request_redraw();
}

void Window::request_repaint() {
    if (platform_ && !closed_) platform_->request_redraw();
}

void Window::request_animation_frame() { animation_requested_ = true; }

void Window::show() {
    if (platform_) platform_->show();
}
void Window::hide() {
    if (platform_) platform_->hide();
}
void Window::activate() {
    if (platform_) platform_->activate();
}
void Window::minimize() {
    if (platform_) platform_->minimize();
}
void Window::toggle_maximize() {
    if (platform_) platform_->toggle_maximize();
}
bool Window::is_maximized() const { return platform_ && platform_->is_maximized(); }
void* Window::native_handle() const { return platform_ ? platform_->native_handle() : nullptr; }
Size Window::size() const { return platform_ ? platform_->size() : size_; }

void Window::close() {
    if (closed_) return;
    if (close_requested()) {
        // The backend closes the windows it was asked about; this close came from inside, so the
        // platform window is released with the window.
        if (platform_) platform_->hide();
    }
}

bool Window::close_requested() {
    if (closed_) return true;
    const bool close = close_callback_ ? close_callback_(*this) : true;
    if (close) {
        closed_ = true;
        drop_tooltip(false);
        app_->window_closed(this);
    }
    return close;
}

void Window::resized(Size size) {
    size_ = size;
    request_redraw();
}

WindowArea Window::area_at(Point position) const {
    if (closed_) return WindowArea::Client;
    const Chain chain = hit_test(*frame_, position);
    const Node* n = press_target(chain);
    if (n && n->control) {
        switch (*n->control) {
            case WindowControl::Minimize: return WindowArea::Minimize;
            case WindowControl::Maximize: return WindowArea::Maximize;
            case WindowControl::Close: return WindowArea::Close;
        }
    }
    if (n && n->drag_area) return WindowArea::Caption;
    return WindowArea::Client;
}

std::optional<Rect> Window::element_bounds(std::string_view id) const {
    if (!frame_->root) return std::nullopt;
    if (const Element* e = find_element(*frame_->root, id)) return e->bounds();
    return std::nullopt;
}

bool Window::is_hovered(std::string_view id) const {
    return contains_key(hovered_keys_, id_key(id));
}

std::optional<Rect> Window::tooltip_bounds() const {
    if (!frame_->tooltip) return std::nullopt;
    return frame_->tooltip->bounds();
}

const Element* Window::root_element() const { return frame_->root ? &*frame_->root : nullptr; }

bool Window::shows_view(const ViewBase* view) const {
    if (root_.get() == view || tooltip_view_.get() == view) return true;
    for (const auto& w : frame_->views) {
        if (w.lock().get() == view) return true;
    }
    return false;
}

Node* Window::find_key(const Frame& frame, ElementKey key) const {
    if (frame.by_key.empty() && frame.root) {
        auto index = [&frame](Node& n) { frame.by_key.emplace(n.layout.key, &n); };
        each_node(const_cast<Element&>(*frame.root).node(), index);
    }
    auto it = frame.by_key.find(key);
    return it == frame.by_key.end() ? nullptr : it->second;
}

Window::Chain Window::hit_test(const Frame& frame, std::optional<Point> at) const {
    Chain chain;
    if (at && frame.root) hit(const_cast<Element&>(*frame.root).node(), *at, chain);
    return chain;
}

void Window::update_hover(const Chain& chain, bool request) {
    std::vector<ElementKey> keys, styled;
    for (Node* n : chain) {
        keys.push_back(n->layout.key);
        if (n->hover) styled.push_back(n->layout.key);
    }
    if (styled != hover_styled_keys_ && request) request_repaint();
    hovered_keys_ = std::move(keys);
    hover_styled_keys_ = std::move(styled);

    std::optional<Cursor> cursor;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        std::optional<Style> scratch;
        const Style& s = effective_style(**it, (*it)->hover != nullptr, scratch);
        if (s.cursor) {
            cursor = s.cursor;
            break;
        }
    }
    const Cursor wanted = cursor.value_or(Cursor::Arrow);
    if (!cursor_ || *cursor_ != wanted) {
        cursor_ = wanted;
        if (platform_) platform_->set_cursor(wanted);
    }

    std::optional<ElementKey> owner;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if ((*it)->tooltip && !(*it)->id.empty()) {
            owner = (*it)->layout.key;
            break;
        }
    }
    if (owner != tooltip_owner_) {
        drop_tooltip(request);
        tooltip_owner_ = owner;
        if (owner) {
            tooltip_timer_ = app_->executor().after(kTooltipDelay, [this] { show_tooltip(); });
        }
    }
}

void Window::drop_tooltip(bool request) {
    tooltip_timer_.cancel();
    tooltip_owner_.reset();
    if (tooltip_view_) {
        tooltip_view_.reset();
        if (request) request_redraw();
    }
}

void Window::show_tooltip() {
    if (!tooltip_owner_) return;
    auto frame = frame_;
    Node* owner = find_key(*frame, *tooltip_owner_);
    if (!owner || !owner->tooltip || !pointer_) return;
    AnyView view = owner->tooltip(*app_);
    if (!view) return;
    tooltip_view_ = std::move(view);
    tooltip_origin_ = *pointer_;
    request_redraw();
}

void Window::build_frame(Size size) {
    size_ = size;
    auto frame = std::make_shared<Frame>();
    frame->size = size;
    animation_requested_ = false;
    render_requested_ = false;
    if (!root_ || closed_) {
        frame_ = frame;
        return;
    }
    frame->views.push_back(root_);
    frame->root.emplace(root_->render(*this));

    LayoutOptions options;
    options.scroll_for_key = [this](ElementKey key) { return scroll_by_key_[key]; };
    const Frame& last = *frame_;
    std::size_t scroll_index = 0;
    const bool alike =
        last.root && last.size == size && lays_out_alike(last, last.root->node(), frame->root->node(), scroll_index);
    if (alike) {
        copy_layout(last.root->node(), frame->root->node());
    } else {
        layout_tree(*frame->root, size, app_->text_system(), options);
    }
    record_scroll_offsets(frame->root->node(), frame->scroll_offsets);

    // Hover follows the new layout under a resting pointer; this frame paints it.
    const Chain chain = hit_test(*frame, pointer_);
    update_hover(chain, false);
    prepaint(frame->root->node());
    frame->carried = alike && carry_items(last, *frame);
    if (!frame->carried) {
        frame->items.clear();
        collect(frame->root->node(), options.root_text.color, kEverywhere, frame->items);
    }
    frame->tooltip_item = frame->items.size();

    if (tooltip_view_) {
        frame->views.push_back(tooltip_view_);
        frame->tooltip.emplace(tooltip_view_->render(*this));
        LayoutOptions tip_options;
        layout_tree(*frame->tooltip, size, app_->text_system(), tip_options, {0, 0}, true);
        const Rect b = frame->tooltip->bounds();
        // Near the pointer, kept inside the window.
        float x = tooltip_origin_.x, y = tooltip_origin_.y;
        if (x + b.width > size.width) x = std::max(0.0f, size.width - b.width);
        if (y + b.height > size.height) y = std::max(0.0f, size.height - b.height);
        translate_tree(*frame->tooltip, x - b.x, y - b.y);
        prepaint(frame->tooltip->node());
        collect(frame->tooltip->node(), tip_options.root_text.color, kEverywhere, frame->items);
    }
    frame_ = std::move(frame);
    if (animation_requested_) request_redraw();
}

// A new tree lays out as the last one did when its elements have the same kinds, ids, styles, texts
// and children, and its scroll containers follow the same scroll states, still where they were.
bool Window::lays_out_alike(const Frame& last, const Node& a, const Node& b, std::size_t& scroll_index) {
    if (a.kind != b.kind || a.id != b.id || a.text != b.text || a.children.size() != b.children.size() ||
        a.style != b.style || a.scroll.has_value() != (b.scroll.has_value() || a.style.overflow == Overflow::ScrollY)) {
        return false;
    }
    if (a.scroll) {
        const ScrollHandle& wanted = b.scroll ? *b.scroll : scroll_by_key_[a.layout.key];
        if (!a.scroll->same_as(wanted) || scroll_index >= last.scroll_offsets.size() ||
            last.scroll_offsets[scroll_index++] != wanted.offset()) {
            return false;
        }
    }
    for (std::size_t i = 0; i < a.children.size(); ++i) {
        if (!lays_out_alike(last, a.children[i].node(), b.children[i].node(), scroll_index)) return false;
    }
    return true;
}

// A tree that lays out as the last one did, with the same styles and texts, paints the same but
// for its canvases and hover styles: its items are the last ones moved to the new elements, canvases
// whose drawing may have changed left to be measured. False when a hover style changed.
bool Window::carry_items(const Frame& last, Frame& frame) const {
    const std::size_t count = last.tooltip_item;
    frame.items.assign(last.items.begin(), last.items.begin() + static_cast<std::ptrdiff_t>(count));
    std::size_t index = 0;
    auto carry = [&](auto& self, Node& n) -> bool {
        PaintItem& item = frame.items[index++];
        const PaintItem& before = last.items[index - 1];
        item.node = &n;
        if (n.hover && contains_key(hover_styled_keys_, n.layout.key) != before.hovered) return false;
        if (n.kind == Node::Kind::Canvas && !canvas_kept(before, item)) {
            std::optional<Style> scratch;
            item.self = own_extent(n, effective_style(n, item.hovered, scratch));
            item.measured = false;
        }
        for (auto& c : n.children) {
            if (!self(self, c.node())) return false;
        }
        return true;
    };
    return count > 0 && carry(carry, frame.root->node()) && index == count;
}

void Window::collect(Node& n, Rgba text_color, Rect clip, std::vector<PaintItem>& out) const {
    const std::size_t index = out.size();
    out.emplace_back();
    PaintItem item;
    item.node = &n;
    item.hovered = n.hover && contains_key(hover_styled_keys_, n.layout.key);
    std::optional<Style> scratch;
    const Style& s = effective_style(n, item.hovered, scratch);
    if (s.text.color) text_color = *s.text.color;
    item.text_color = text_color;
    item.clip = clip;
    item.self = own_extent(n, s);
    // A canvas's drawing is measured when it is first compared or painted.
    item.measured = n.kind != Node::Kind::Canvas;
    const Rect& b = n.layout.bounds;
    const Rect child_clip = s.overflow == Overflow::Visible ? clip : intersect(clip, padding_box(s, b));
    for (auto& c : n.children) collect(c.node(), text_color, child_clip, out);
    item.end = out.size();
    out[index] = item;
}

std::optional<std::vector<Rect>> Window::prepare_frame(Size size) {
    prepared_areas_.reset();
    std::shared_ptr<Frame> before = frame_;
    std::vector<PaintItem> before_items;
    const bool kept_tree = !render_requested_ && before->root && before->size == size && !closed_;
    if (kept_tree) {
        // Only hover styles changed: the tree and its layout stay, its items are gathered again.
        const Rgba root_color = LayoutOptions{}.root_text.color;  // as build_frame lays both trees out
        before_items = std::move(before->items);
        before->items.clear();
        collect(before->root->node(), root_color, kEverywhere, before->items);
        before->tooltip_item = before->items.size();
        if (before->tooltip) collect(before->tooltip->node(), root_color, kEverywhere, before->items);
    } else {
        build_frame(size);
    }
    const std::vector<PaintItem>& old_items = kept_tree ? before_items : before->items;
    Frame& now = *frame_;
    const bool comparable = before->size == size && !old_items.empty() && !now.items.empty() &&
                            std::all_of(old_items.begin(), old_items.end(), [](const PaintItem& i) { return i.measured; });
    if (!comparable) {
        prepared_areas_.emplace();
        return std::nullopt;
    }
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
    comparison.compare(tooltip_root(*before, old_items), tooltip_root(now, now.items));
    std::vector<Rect> areas = pixel_areas(comparison.areas, size);
    float changed = 0;
    for (const Rect& r : areas) changed += area(r);
    if (!same_root || changed >= size.width * size.height * 0.75f) {
        prepared_areas_.emplace();
        return std::nullopt;
    }
    if (!areas.empty()) prepared_areas_ = areas;
    return areas;
}

void Window::paint(Painter& painter, Size size) {
    if (!prepared_areas_) build_frame(size);
    const std::vector<Rect> areas = prepared_areas_ ? std::move(*prepared_areas_) : std::vector<Rect>{};
    prepared_areas_.reset();
    auto frame = frame_;  // canvases may cause a new frame; this one stays alive meanwhile
    bool measured = false;
    if (frame->root) paint_item(frame->items, 0, painter, areas, measured);
    if (frame->tooltip_item < frame->items.size()) paint_item(frame->items, frame->tooltip_item, painter, areas, measured);
    if (measured) close_extents(frame->items, frame->items.size());
}

void Window::paint_item(std::vector<PaintItem>& items, std::size_t index, Painter& painter,
                        const std::vector<Rect>& areas, bool& measured) {
    const PaintItem item = items[index];
    if (!areas.empty() &&
        std::none_of(areas.begin(), areas.end(), [&](const Rect& r) { return overlaps(item.extent, r); })) {
        return;
    }
    Node& n = *item.node;
    std::optional<Style> scratch;
    const Style& s = effective_style(n, item.hovered, scratch);
    const Rect& b = n.layout.bounds;
    const bool faded = s.opacity < 1.0f;
    if (faded) painter.push_opacity(std::max(0.0f, s.opacity));
    const float radius = box_radius(s, b);
    for (const auto& shadow : s.shadows) painter.paint_shadow(b, radius, shadow);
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
        if (item.measured) {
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
    const bool clip = s.overflow != Overflow::Visible;
    if (clip) painter.push_clip(padding_box(s, b), padding_radius(s, b));
    for (std::size_t c = index + 1; c < item.end; c = items[c].end) paint_item(items, c, painter, areas, measured);
    if (clip) painter.pop_clip();
    if (faded) painter.pop_opacity();
}

void Window::perform_control(WindowControl control) {
    switch (control) {
    case WindowControl::Minimize: minimize(); break;
    case WindowControl::Maximize: toggle_maximize(); break;
    case WindowControl::Close: close(); break;
    }
}

void Window::end_press() {
    left_down_ = false;
    captured_keys_.clear();
    pressed_click_keys_.clear();
    pressed_control_.reset();
}

void Window::pointer(const PointerEvent& event) {
    if (closed_) return;
    if (event.kind == PointerEvent::Kind::Leave) {
        pointer_.reset();
        update_hover({}, true);
        return;
    }
    auto frame = frame_;  // listeners may cause a new frame; this one stays alive meanwhile
    pointer_ = event.position;
    const Chain chain = hit_test(*frame, pointer_);
    update_hover(chain, true);
    switch (event.kind) {
    case PointerEvent::Kind::Move: pointer_move(*frame, chain, event); break;
    case PointerEvent::Kind::Down: pointer_down(chain, event); break;
    case PointerEvent::Kind::Up: pointer_up(*frame, chain, event); break;
    case PointerEvent::Kind::Wheel: wheel(chain, event); break;
    case PointerEvent::Kind::Leave: break;
    }
}

// Move listeners of the elements under the pointer, front-most first, then of the elements that
// hold the left press.
void Window::pointer_move(const Frame& frame, const Chain& chain, const PointerEvent& event) {
    EventContext ecx(*this, *app_);
    const MouseEvent me{event.position, MouseButton::Left, event.left_down};
    std::vector<Node*> targets(chain.rbegin(), chain.rend());
    if (left_down_) {
        for (const ElementKey key : captured_keys_) {
            Node* n = find_key(frame, key);
            if (n && std::find(targets.begin(), targets.end(), n) == targets.end()) targets.push_back(n);
        }
    }
    bubble(targets, ecx, [&](Node& n) {
        for (auto& l : n.listeners.move) {
            if (l) l(me, ecx);
        }
    });
    if (left_down_ && !event.left_down) {
        // The release happened where we could not see it.
        end_press();
    }
}

void Window::pointer_down(const Chain& chain, const PointerEvent& event) {
    EventContext ecx(*this, *app_);
    const MouseEvent me{event.position, event.button, event.left_down};
    bool drag = false;
    if (event.button == MouseButton::Left) {
        end_press();
        left_down_ = true;
        for (Node* n : chain) {
            captured_keys_.push_back(n->layout.key);
            if (!n->listeners.click.empty()) pressed_click_keys_.push_back(n->layout.key);
        }
        if (const Node* n = press_target(chain)) {
            if (n->control) pressed_control_ = std::make_pair(n->layout.key, *n->control);
            drag = !n->control && n->drag_area;
        }
    }
    bubble(std::vector<Node*>(chain.rbegin(), chain.rend()), ecx,
           [&](Node& n) { call_button_listeners(n.listeners.down, me, ecx); });
    if (drag && platform_ && !closed_) platform_->start_drag_move();
}

// Up listeners under the pointer, then up-outside listeners elsewhere, then the click of a left
// press that started on the same element, then the window control pressed and released on.
void Window::pointer_up(const Frame& frame, const Chain& chain, const PointerEvent& event) {
    EventContext ecx(*this, *app_);
    const MouseEvent me{event.position, event.button, event.left_down};
    const std::vector<Node*> front_first(chain.rbegin(), chain.rend());
    bubble(front_first, ecx, [&](Node& n) { call_button_listeners(n.listeners.up, me, ecx); });
    if (frame.root) {
        std::vector<Node*> outside;
        auto collect_outside = [&](Node& n) {
            if (!n.listeners.up_out.empty() && std::find(chain.begin(), chain.end(), &n) == chain.end()) {
                outside.push_back(&n);
            }
        };
        each_node(const_cast<Element&>(*frame.root).node(), collect_outside);
        EventContext out_ctx(*this, *app_);
        for (auto it = outside.rbegin(); it != outside.rend(); ++it) call_button_listeners((*it)->listeners.up_out, me, out_ctx);
    }
    if (event.button != MouseButton::Left) return;
    EventContext click_ctx(*this, *app_);
    const auto pressed = std::move(pressed_click_keys_);
    bubble(front_first, click_ctx, [&](Node& n) {
        if (!contains_key(pressed, n.layout.key)) return;
        for (auto& l : n.listeners.click) {
            if (l) l(me, click_ctx);
        }
    });
    const auto control = std::move(pressed_control_);
    end_press();
    if (!control) return;
    for (Node* n : chain) {
        if (n->layout.key == control->first && n->control == control->second) {
            perform_control(control->second);
            break;
        }
    }
}

// The front-most scroll container under the pointer that can still move takes the wheel.
void Window::wheel(const Chain& chain, const PointerEvent& event) {
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        Node* n = *it;
        if (n->style.overflow != Overflow::ScrollY || !n->scroll) continue;
        if (n->scroll->scroll_by(event.wheel_dy)) {
            request_redraw();
            break;
        }
    }
}

}  // namespace tindrale::gui
