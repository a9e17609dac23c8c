#include "gui/window.h"

#include <algorithm>

#include "gui/layout.h"

namespace tindrale::gui {

using detail::Node;

struct Window::Frame {
    std::optional<Element> root;
    std::optional<Element> tooltip;
    std::vector<std::weak_ptr<ViewBase>> views;
    std::unordered_map<std::string, Node*> by_key;
};

namespace {

void index_keys(Node& n, std::unordered_map<std::string, Node*>& out) {
    out[n.layout.key] = &n;
    for (auto& c : n.children) index_keys(c.node(), out);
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

bool contains_key(const std::vector<std::string>& keys, const std::string& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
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

std::optional<Rect> Window::element_bounds(std::string_view id) const {
    if (!frame_->root) return std::nullopt;
    if (const Element* e = find_element(*frame_->root, id)) return e->bounds();
    return std::nullopt;
}

bool Window::is_hovered(std::string_view id) const {
    return std::find(hovered_keys_.begin(), hovered_keys_.end(), id) != hovered_keys_.end();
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

Node* Window::find_key(const Frame& frame, const std::string& key) const {
    auto it = frame.by_key.find(key);
    return it == frame.by_key.end() ? nullptr : it->second;
}

Window::Chain Window::hit_test(const Frame& frame, std::optional<Point> at) const {
    Chain chain;
    if (at && frame.root) hit(const_cast<Element&>(*frame.root).node(), *at, chain);
    return chain;
}

void Window::update_hover(const Chain& chain, bool request) {
    std::vector<std::string> keys, styled;
    for (Node* n : chain) {
        keys.push_back(n->layout.key);
        if (n->hover) styled.push_back(n->layout.key);
    }
    if (styled != hover_styled_keys_ && request) request_redraw();
    hovered_keys_ = std::move(keys);
    hover_styled_keys_ = std::move(styled);

    std::optional<Cursor> cursor;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        Node* n = *it;
        Style s = n->style;
        if (n->hover) n->hover(s);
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

    std::string owner;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if ((*it)->tooltip && !(*it)->id.empty()) {
            owner = (*it)->layout.key;
            break;
        }
    }
    if (owner != tooltip_owner_) {
        drop_tooltip(request);
        tooltip_owner_ = owner;
        if (!owner.empty()) {
            tooltip_timer_ = app_->executor().after(kTooltipDelay, [this] { show_tooltip(); });
        }
    }
}

void Window::drop_tooltip(bool request) {
    tooltip_timer_.cancel();
    tooltip_owner_.clear();
    if (tooltip_view_) {
        tooltip_view_.reset();
        if (request) request_redraw();
    }
}

void Window::show_tooltip() {
    auto frame = frame_;
    Node* owner = find_key(*frame, tooltip_owner_);
    if (!owner || !owner->tooltip || !pointer_) return;
    AnyView view = owner->tooltip(*app_);
    if (!view) return;
    tooltip_view_ = std::move(view);
    tooltip_origin_ = *pointer_;
    request_redraw();
}

void Window::paint(Painter& painter, Size size) {
    size_ = size;
    auto frame = std::make_shared<Frame>();
    animation_requested_ = false;
    if (!root_ || closed_) {
        frame_ = frame;
        return;
    }
    frame->views.push_back(root_);
    frame->root.emplace(root_->render(*this));

    LayoutOptions options;
    options.scroll_for_key = [this](const std::string& key) { return scroll_by_key_[key]; };
    layout_tree(*frame->root, size, app_->text_system(), options);
    index_keys(frame->root->node(), frame->by_key);

    // Hover follows the new layout under a resting pointer; this frame paints it.
    const Chain chain = hit_test(*frame, pointer_);
    update_hover(chain, false);

    prepaint(frame->root->node());
    paint_node(frame->root->node(), painter, options.root_text.color);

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
        paint_node(frame->tooltip->node(), painter, tip_options.root_text.color);
    }

    frame_ = std::move(frame);
    if (animation_requested_) request_redraw();
}

void Window::paint_node(Node& n, Painter& painter, Rgba text_color) {
    Style s = n.style;
    if (n.hover && contains_key(hover_styled_keys_, n.layout.key)) n.hover(s);
    if (s.text.color) text_color = *s.text.color;
    const Rect& b = n.layout.bounds;
    const bool faded = s.opacity < 1.0f;
    if (faded) painter.push_opacity(std::max(0.0f, s.opacity));
    const float radius = std::max(0.0f, std::min({s.corner_radius, b.width / 2, b.height / 2}));
    for (const auto& shadow : s.shadows) painter.paint_shadow(b, radius, shadow);
    const bool has_border = s.border.top > 0 || s.border.right > 0 || s.border.bottom > 0 || s.border.left > 0;
    if (s.background || s.gradient || has_border) {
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
            const Rect& content = n.layout.content;
            float x = content.x;
            const float free = content.width - layout.size().width;
            if (n.layout.text.align == TextAlign::Right) x += free;
            if (n.layout.text.align == TextAlign::Center) x += free / 2;
            painter.paint_text(layout, {x, content.y}, text_color);
        }
        break;
    case Node::Kind::Canvas:
        if (n.paint) n.paint(b, painter);
        break;
    case Node::Kind::Div: break;
    }
    const bool clip = s.overflow != Overflow::Visible;
    if (clip) {
        const Rect inner{b.x + s.border.left, b.y + s.border.top, std::max(0.0f, b.width - s.border.left - s.border.right),
                         std::max(0.0f, b.height - s.border.top - s.border.bottom)};
        const float widest = std::max({s.border.top, s.border.right, s.border.bottom, s.border.left});
        painter.push_clip(inner, std::max(0.0f, radius - widest));
    }
    for (auto& c : n.children) paint_node(c.node(), painter, text_color);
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
    auto frame = frame_;  // listeners may cause a new frame; this one stays alive meanwhile
    EventContext ecx(*this, *app_);
    MouseEvent me{event.position, event.button, event.left_down};

    if (event.kind == PointerEvent::Kind::Leave) {
        pointer_.reset();
        update_hover({}, true);
        return;
    }
    pointer_ = event.position;
    const Chain chain = hit_test(*frame, pointer_);
    update_hover(chain, true);

    switch (event.kind) {
    case PointerEvent::Kind::Move: {
        me.button = MouseButton::Left;
        std::vector<Node*> targets(chain.rbegin(), chain.rend());
        if (left_down_) {
            for (const auto& key : captured_keys_) {
                Node* n = find_key(*frame, key);
                if (n && std::find(targets.begin(), targets.end(), n) == targets.end()) targets.push_back(n);
            }
        }
        for (Node* n : targets) {
            for (auto& l : n->listeners.move) {
                if (l) l(me, ecx);
            }
            if (ecx.propagation_stopped()) break;
        }
        if (left_down_ && !event.left_down) {
            // The release happened where we could not see it.
            end_press();
        }
        break;
    }
    case PointerEvent::Kind::Down: {
        bool drag = false;
        if (event.button == MouseButton::Left) {
            end_press();
            left_down_ = true;
            for (Node* n : chain) {
                captured_keys_.push_back(n->layout.key);
                if (!n->listeners.click.empty()) pressed_click_keys_.push_back(n->layout.key);
            }
            // The front-most element that reacts to a press decides: a window control, a drag
            // area, or an ordinary element (which keeps the press for itself).
            for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                Node* n = *it;
                if (n->control) {
                    pressed_control_ = std::make_pair(n->layout.key, *n->control);
                    break;
                }
                if (n->drag_area) {
                    drag = true;
                    break;
                }
                if (n->listeners.any()) break;
            }
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            for (auto& [button, l] : (*it)->listeners.down) {
                if (button == event.button && l) l(me, ecx);
            }
            if (ecx.propagation_stopped()) break;
        }
        if (drag && platform_ && !closed_) platform_->start_drag_move();
        break;
    }
    case PointerEvent::Kind::Up: {
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            for (auto& [button, l] : (*it)->listeners.up) {
                if (button == event.button && l) l(me, ecx);
            }
            if (ecx.propagation_stopped()) break;
        }
        if (frame->root) {
            std::vector<Node*> outside;
            auto collect = [&](Node& n) {
                if (!n.listeners.up_out.empty() && std::find(chain.begin(), chain.end(), &n) == chain.end()) {
                    outside.push_back(&n);
                }
            };
            each_node(frame->root->node(), collect);
            EventContext out_ctx(*this, *app_);
            for (auto it = outside.rbegin(); it != outside.rend(); ++it) {
                for (auto& [button, l] : (*it)->listeners.up_out) {
                    if (button == event.button && l) l(me, out_ctx);
                }
            }
        }
        if (event.button == MouseButton::Left) {
            EventContext click_ctx(*this, *app_);
            const auto pressed = std::move(pressed_click_keys_);
            for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                Node* n = *it;
                if (!contains_key(pressed, n->layout.key)) continue;
                for (auto& l : n->listeners.click) {
                    if (l) l(me, click_ctx);
                }
                if (click_ctx.propagation_stopped()) break;
            }
            const auto control = std::move(pressed_control_);
            end_press();
            if (control) {
                for (Node* n : chain) {
                    if (n->layout.key == control->first && n->control == control->second) {
                        perform_control(control->second);
                        break;
                    }
                }
            }
        }
        break;
    }
    case PointerEvent::Kind::Wheel: {
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            Node* n = *it;
            if (n->style.overflow != Overflow::ScrollY || !n->scroll) continue;
            if (n->scroll->scroll_by(event.wheel_dy)) {
                request_redraw();
                break;
            }
        }
        break;
    }
    case PointerEvent::Kind::Leave: break;
    }
}

}  // namespace tindrale::gui
