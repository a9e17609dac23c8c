/*
 * Keeps a root view, builds frames from it and routes pointer input through the current frame.
 * build_frame renders the root, running render_pass again while prepaint asks for it; it reuses
 * the last frame's layout when the new tree lays out alike, collects paint items and adds a
 * tooltip tree on top. Each pointer event first lays out if the size changed, then hit-tests the
 * frame into a chain from the outermost element to the front-most one. It then updates hover,
 * cursor and tooltip, and dispatches to the move, down, up or wheel handler. Frames are shared
 * pointers, so a handler keeps its frame alive while listeners replace frame_. Press state lives
 * from a left press until end_press clears it.
 */
#include "gui/window.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "gui/layout.h"
#include "gui/repaint.h"

namespace tindrale::gui {

using detail::Node;
using detail::contains_key;
using detail::effective_style;
using detail::kEverywhere;

namespace {

// Appends offsets in tree order (parent before children); lays_out_alike walks in the same order
// with scroll_index, so the nth scroll container is compared with the nth offset.
void record_scroll_offsets(const Node& n, std::vector<Point>& out) {
    if (n.scroll) out.push_back(n.scroll->offset());
    for (const auto& c : n.children) record_scroll_offsets(c.node(), out);
}

// Takes over the last layout's results for a tree that lays out the same.
void copy_layout(const Node& from, Node& to) {
    // Requires both trees to have the same shape, which lays_out_alike has checked. A node that
    // already has its own scroll handle keeps it.
    to.layout = from.layout;
    if (!to.scroll) to.scroll = from.scroll;
    for (std::size_t i = 0; i < to.children.size(); ++i) copy_layout(from.children[i].node(), to.children[i].node());
}

// Depth-first: n joins the chain when p is inside its clip, and its children are tried last to
// first, front-most first. n stays in the chain if a child hits or p lies in its own bounds;
// otherwise it is popped. The chain ends up running from the root to the front-most element hit.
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
    // Parents see their final bounds before their children do.
    if (n.prepaint) n.prepaint(n.layout.bounds);
    for (auto& c : n.children) prepaint(c.node());
}

// Every node in tree order.
template <class F>
void each_node(Node& n, F& f) {
    // f is taken by reference, so a callable that gathers nodes keeps what it gathered.
    f(n);
    for (auto& c : n.children) each_node(c.node(), f);
}

// The front-most element that reacts to a press decides what the press is: a window control, a
// drag area, or an ordinary element (which keeps the press for itself). Null: none reacts.
const Node* press_target(const std::vector<Node*>& chain) {
    // The chain runs from outermost to front-most, so it is walked backwards.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Node* n = *it;
        if (n->control || n->drag_area || n->listeners.any()) return n;
    }
    return nullptr;
}

// Hands an event to the elements of `targets` (front-most first) until a listener stops it.
template <class F>
void bubble(const std::vector<Node*>& targets, EventContext& ecx, F&& deliver) {
    // The element whose listener stops propagation still runs all its own listeners; only later
    // targets are skipped.
    for (Node* n : targets) {
        deliver(*n);
        if (ecx.propagation_stopped()) break;
    }
}

void call_button_listeners(const std::vector<std::pair<MouseButton, MouseListener>>& listeners,
                           const MouseEvent& event, EventContext& ecx) {
    // Every listener registered for the event's button runs, in registration order; empty ones are
    // skipped.
    for (const auto& [button, l] : listeners) {
        if (button == event.button && l) l(event, ecx);
    }
}

}  // namespace

// frame_ starts as an empty frame and is never null; the methods below dereference it.
Window::Window(App& app) : app_(&app), frame_(std::make_shared<Frame>()) {}

Window::~Window() = default;

void Window::attach(std::unique_ptr<PlatformWindow> platform) {
    platform_ = std::move(platform);
    // The size is remembered so size() still answers once the platform window is released.
    if (platform_) size_ = platform_->size();
}

void Window::release_platform() {
    // Once closed_ is set, redraw requests no longer reach the platform.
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
    // Sets render_requested_ even when closed or detached; only the platform request depends on an
    // open window.
    render_requested_ = true;
    if (platform_ && !closed_) platform_->request_redraw();
}

void Window::request_repaint() {
    // Unlike request_redraw, this leaves render_requested_ unset.
    if (platform_ && !closed_) platform_->request_redraw();
}

void Window::request_animation_frame() { animation_requested_ = true; }

void Window::render_again() {
    // During prepaint a request only sets render_again_, which build_frame answers with another
    // render pass within the same frame.
    if (in_prepaint_) {
        render_again_ = true;
    } else {
        request_redraw();
    }
}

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
    // Going through close_requested lets the close callback refuse.
    if (close_requested()) {
        // The backend closes the windows it was asked about; this close came from inside, so the
        // platform window is released with the window.
        if (platform_) platform_->hide();
    }
}

bool Window::close_requested() {
    // After a close has been accepted, further requests return true without asking the callback
    // again.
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

WindowArea Window::area_at(Point position) {
    // A closed window reports Client everywhere.
    if (closed_) return WindowArea::Client;
    lay_out_for_input();
    const Chain chain = hit_test(*frame_, position);
    // The front-most reacting element decides. A button with listeners lying over a drag area
    // stops the search, so the point counts as Client, not Caption.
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
    // Only the root tree is searched, not the tooltip.
    if (!frame_->root) return std::nullopt;
    if (const Element* e = find_element(*frame_->root, id)) return e->bounds();
    return std::nullopt;
}

bool Window::is_hovered(std::string_view id) const {
    // hovered_keys_ holds the keys from the last update_hover.
    return contains_key(hovered_keys_, id_key(id));
}

std::optional<Rect> Window::tooltip_bounds() const {
    if (!frame_->tooltip) return std::nullopt;
    return frame_->tooltip->bounds();
}

const Element* Window::root_element() const { return frame_->root ? &*frame_->root : nullptr; }
const Element* Window::tooltip_element() const { return frame_->tooltip ? &*frame_->tooltip : nullptr; }

bool Window::shows_view(const ViewBase* view) const {
    // frame_->views holds weak handles; a view that has died compares as null.
    if (root_.get() == view || tooltip_view_.get() == view) return true;
    for (const auto& w : frame_->views) {
        if (w.lock().get() == view) return true;
    }
    return false;
}

Node* Window::find_key(const Frame& frame, ElementKey key) const {
    // The key index is built on first lookup and kept in the frame. With duplicate keys, emplace
    // keeps the first node in tree order.
    if (frame.by_key.empty() && frame.root) {
        auto index = [&frame](Node& n) { frame.by_key.emplace(n.layout.key, &n); };
        each_node(const_cast<Element&>(*frame.root).node(), index);
    }
    auto it = frame.by_key.find(key);
    return it == frame.by_key.end() ? nullptr : it->second;
}

Window::Chain Window::hit_test(const Frame& frame, std::optional<Point> at) const {
    Chain chain;
    // An unknown pointer position or a frame without a root yields an empty chain.
    if (at && frame.root) hit(const_cast<Element&>(*frame.root).node(), *at, chain);
    return chain;
}

void Window::update_hover(const Chain& chain, bool request) {
    std::vector<ElementKey> keys, styled;
    for (Node* n : chain) {
        keys.push_back(n->layout.key);
        if (n->hover) styled.push_back(n->layout.key);
    }
    // A repaint is asked for only when the set of hover-styled elements changes. build_frame
    // passes false because the frame it builds paints the hover anyway.
    if (styled != hover_styled_keys_ && request) request_repaint();
    hovered_keys_ = std::move(keys);
    hover_styled_keys_ = std::move(styled);

    std::optional<Cursor> cursor;
    // The cursor comes from the front-most element whose style, with its hover style applied if it
    // has one, sets a cursor; when none does, it is Arrow.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        std::optional<Style> scratch;
        const Style& s = effective_style(**it, (*it)->hover != nullptr, scratch);
        if (s.cursor) {
            cursor = s.cursor;
            break;
        }
    }
    const Cursor wanted = cursor.value_or(Cursor::Arrow);
    // The platform hears about the cursor only when it changes.
    if (!cursor_ || *cursor_ != wanted) {
        cursor_ = wanted;
        if (platform_) platform_->set_cursor(wanted);
    }

    std::optional<ElementKey> owner;
    // Only an element with both a tooltip and a non-empty id can own the tooltip; the front-most
    // such element wins.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if ((*it)->tooltip && !(*it)->id.empty()) {
            owner = (*it)->layout.key;
            break;
        }
    }
    // Moving within the same owner leaves the running timer alone. A new owner drops the shown
    // tooltip and starts the delay again.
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
    // A redraw is needed only if a tooltip was showing.
    if (tooltip_view_) {
        tooltip_view_.reset();
        if (request) request_redraw();
    }
}

void Window::show_tooltip() {
    if (!tooltip_owner_) return;
    // Holds this frame while owner, a pointer into it, is used, even if the tooltip factory leads
    // to a new frame_.
    auto frame = frame_;
    Node* owner = find_key(*frame, *tooltip_owner_);
    // Nothing shows if the owner has left the current frame, lost its tooltip, or the pointer has
    // left the window.
    if (!owner || !owner->tooltip || !pointer_) return;
    AnyView view = owner->tooltip(*app_);
    if (!view) return;
    tooltip_view_ = std::move(view);
    tooltip_key_ = owner->tooltip_key;
    tooltip_origin_ = *pointer_;
    request_redraw();
}

// Runs against a newly built frame. The tooltip is dropped if its owner is gone, kept as it is
// while tooltip_key is unchanged, and otherwise made anew.
void Window::refresh_tooltip(const Frame& frame) {
    const Node* owner = tooltip_owner_ ? find_key(frame, *tooltip_owner_) : nullptr;
    if (!owner || !owner->tooltip) {
        drop_tooltip(false);
        return;
    }
    if (owner->tooltip_key == tooltip_key_) return;
    AnyView view = owner->tooltip(*app_);
    if (!view) {
        drop_tooltip(false);
        return;
    }
    tooltip_view_ = std::move(view);
    tooltip_key_ = owner->tooltip_key;
}

void Window::lay_out_for_input() {
    // A minimised window has no room to lay out; it is laid out again once it has.
    if (closed_ || building_ || frame_->size == size_ || size_.width <= 0 || size_.height <= 0) return;
    build_frame(size_);
}

void Window::build_frame(Size size) {
    struct Building {
        bool& flag;
        bool was;
        ~Building() { flag = was; }
    } building{building_, std::exchange(building_, true)};
    size_ = size;
    auto frame = std::make_shared<Frame>();
    frame->size = size;
    // These flags are cleared before rendering, so requests made by views during this build
    // survive it.
    animation_requested_ = false;
    animation_pending_ = false;
    render_requested_ = false;
    if (!root_ || closed_) {
        frame_ = frame;
        return;
    }
    LayoutOptions options;
    options.scroll_for_key = [this](ElementKey key) { return scroll_by_key_[key]; };
    const std::shared_ptr<const Frame> last_frame = frame_;  // whatever the views do meanwhile
    const Frame& last = *last_frame;
    bool alike = render_pass(last, *frame, options);
    // The loop makes at most kMaxFramePasses render passes in all; alike comes from the last pass.
    for (int pass = 1; render_again_; ++pass) {
        if (pass == kMaxFramePasses) {
            // Still not settled: this frame shows, and the next one tries again.
            request_redraw();
            break;
        }
        alike = render_pass(last, *frame, options);
    }

    // Hover follows the new layout under a resting pointer; this frame paints it.
    const Chain chain = hit_test(*frame, pointer_);
    update_hover(chain, false);
    // Last frame's paint items are carried over only when the layout matched and carry_items
    // succeeds; otherwise they are collected again.
    frame->carried = alike && carry_items(last, *frame);
    if (!frame->carried) {
        frame->items.clear();
        collect(frame->root->node(), options.root_text.color, kEverywhere, frame->items);
    }
    // Marks where the tooltip's paint items begin, after all of the root tree's items.
    frame->tooltip_item = frame->items.size();

    // A refresh may drop the tooltip, hence the second check.
    if (tooltip_view_) refresh_tooltip(*frame);
    if (tooltip_view_) {
        frame->views.push_back(tooltip_view_);
        frame->tooltip.emplace(tooltip_view_->render(*this));
        LayoutOptions tip_options;
        // The tooltip is laid out as its own tree at the origin, then moved.
        layout_tree(*frame->tooltip, size, app_->text_system(), tip_options, {0, 0}, true);
        const Rect b = frame->tooltip->bounds();
        // Near the pointer, kept inside the window.
        float x = tooltip_origin_.x, y = tooltip_origin_.y;
        // For example, with a window 800 wide, a tooltip 200 wide and the pointer at x 700, x
        // becomes 600. A tooltip wider than the window starts at 0.
        if (x + b.width > size.width) x = std::max(0.0f, size.width - b.width);
        if (y + b.height > size.height) y = std::max(0.0f, size.height - b.height);
        // Moves by the difference from the laid-out origin, so the bounds end up at (x, y).
        translate_tree(*frame->tooltip, x - b.x, y - b.y);
        prepaint(frame->tooltip->node());
        collect(frame->tooltip->node(), tip_options.root_text.color, kEverywhere, frame->items);
    }
    frame_ = std::move(frame);
    // Requests made during this build are answered with another platform redraw.
    if (animation_requested_) {
        animation_pending_ = true;
        if (platform_ && !closed_) platform_->request_redraw();
    }
}

bool Window::render_pass(const Frame& last, Frame& frame, const LayoutOptions& options) {
    // The view list is reset on each pass, so only the last pass's views are kept.
    frame.views.assign(1, root_);
    frame.root.emplace(root_->render(*this));
    std::size_t scroll_index = 0;
    std::vector<std::pair<const Node*, Node*>> retexts;
    std::vector<std::shared_ptr<const TextLayout>> new_texts;
    // Reuse needs a last tree at the same size that matches node by node.
    bool alike = last.root && last.size == frame.size &&
                 lays_out_alike(last, last.root->node(), frame.root->node(), scroll_index, retexts);
    // All changed texts are measured before anything is copied. A text that needs different room
    // yields null, and then the tree is laid out in full.
    for (std::size_t i = 0; alike && i < retexts.size(); ++i) {
        new_texts.push_back(text_in_same_room(*retexts[i].first, retexts[i].second->text, app_->text_system(), frame.size));
        alike = new_texts.back() != nullptr;
    }
    if (alike) {
        copy_layout(last.root->node(), frame.root->node());
        for (std::size_t i = 0; i < retexts.size(); ++i) retexts[i].second->layout.final_text = std::move(new_texts[i]);
    } else {
        layout_tree(*frame.root, frame.size, app_->text_system(), options);
    }
    frame.scroll_offsets.clear();
    record_scroll_offsets(frame.root->node(), frame.scroll_offsets);
    // Cleared just before prepaint, so only requests made by prepaint callbacks cause another
    // pass.
    render_again_ = false;
    in_prepaint_ = true;
    prepaint(frame.root->node());
    in_prepaint_ = false;
    return alike;
}

// A new tree lays out as the last one did when its elements have the same kinds, ids, styles and
// children, its texts are the same or take the same room, and its scroll containers follow the same
// scroll states, still where they were.
bool Window::lays_out_alike(const Frame& last, const Node& a, Node& b, std::size_t& scroll_index,
                            std::vector<std::pair<const Node*, Node*>>& retexts) {
    if (a.kind != b.kind || a.id != b.id || a.children.size() != b.children.size() || a.style != b.style ||
        a.scroll.has_value() != (b.scroll.has_value() || a.style.overflow == Overflow::ScrollY)) {
        return false;
    }
    if (a.text != b.text) {
        // Changed text is allowed only on text nodes; whether it fits the same room is checked
        // afterwards.
        if (a.kind != Node::Kind::Text) return false;
        retexts.emplace_back(&a, &b);
    }
    if (a.scroll) {
        // b's own handle is used when it has one, else the handle kept for the key. The offset
        // read at scroll_index must still equal the handle's offset, so any scroll since the last
        // frame forces a new layout.
        const ScrollHandle& wanted = b.scroll ? *b.scroll : scroll_by_key_[a.layout.key];
        if (!a.scroll->same_as(wanted) || scroll_index >= last.scroll_offsets.size() ||
            last.scroll_offsets[scroll_index++] != wanted.offset()) {
            return false;
        }
    }
    for (std::size_t i = 0; i < a.children.size(); ++i) {
        if (!lays_out_alike(last, a.children[i].node(), b.children[i].node(), scroll_index, retexts)) return false;
    }
    return true;
}

void Window::perform_control(WindowControl control) {
    switch (control) {
    case WindowControl::Minimize: minimize(); break;
    case WindowControl::Maximize: toggle_maximize(); break;
    case WindowControl::Close: close(); break;
    }
}

void Window::end_press() {
    // Clears all press state together, so no capture, click or control outlives a press.
    left_down_ = false;
    captured_keys_.clear();
    pressed_click_keys_.clear();
    pressed_control_.reset();
}

void Window::pointer(const PointerEvent& event) {
    if (closed_) return;
    // Leaving clears hover without laying out or dispatching.
    if (event.kind == PointerEvent::Kind::Leave) {
        pointer_.reset();
        update_hover({}, true);
        return;
    }
    pointer_ = event.position;
    lay_out_for_input();
    // The copy keeps this frame alive while handlers run.
    auto frame = frame_;  // listeners may cause a new frame; this one stays alive meanwhile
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
    // Move events always carry the Left button, plus whether it is held.
    const MouseEvent me{event.position, MouseButton::Left, event.left_down, event.time};
    std::vector<Node*> targets(chain.rbegin(), chain.rend());
    if (left_down_) {
        // Elements captured by the press get moves even when the pointer has left them. They come
        // after those under the pointer, are never added twice, and are skipped if gone from the
        // frame.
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
    const MouseEvent me{event.position, event.button, event.left_down, event.time};
    bool drag = false;
    if (event.button == MouseButton::Left) {
        // Any earlier press is forgotten first. The whole chain is then captured, and elements
        // with click listeners are remembered for the release.
        end_press();
        left_down_ = true;
        for (Node* n : chain) {
            captured_keys_.push_back(n->layout.key);
            if (!n->listeners.click.empty()) pressed_click_keys_.push_back(n->layout.key);
        }
        if (const Node* n = press_target(chain)) {
            if (n->control) pressed_control_ = std::make_pair(n->layout.key, *n->control);
            // Only a drag area that is not also a control starts a drag.
            drag = !n->control && n->drag_area;
        }
    }
    bubble(std::vector<Node*>(chain.rbegin(), chain.rend()), ecx,
           [&](Node& n) { call_button_listeners(n.listeners.down, me, ecx); });
    // The drag starts after the down listeners have run, and only if they left the window open.
    if (drag && platform_ && !closed_) platform_->start_drag_move();
}

// Up listeners under the pointer, then up-outside listeners elsewhere, then the click of a left
// press that started on the same element, then the window control pressed and released on.
void Window::pointer_up(const Frame& frame, const Chain& chain, const PointerEvent& event) {
    EventContext ecx(*this, *app_);
    const MouseEvent me{event.position, event.button, event.left_down, event.time};
    const std::vector<Node*> front_first(chain.rbegin(), chain.rend());
    bubble(front_first, ecx, [&](Node& n) { call_button_listeners(n.listeners.up, me, ecx); });
    if (frame.root) {
        std::vector<Node*> outside;
        auto collect_outside = [&](Node& n) {
            // Listeners on elements under the pointer are excluded; only elements elsewhere
            // qualify.
            if (!n.listeners.up_out.empty() && std::find(chain.begin(), chain.end(), &n) == chain.end()) {
                outside.push_back(&n);
            }
        };
        each_node(const_cast<Element&>(*frame.root).node(), collect_outside);
        // A fresh context runs these in reverse tree order. Every one of them runs, whatever the
        // up listeners did with propagation.
        EventContext out_ctx(*this, *app_);
        for (auto it = outside.rbegin(); it != outside.rend(); ++it) call_button_listeners((*it)->listeners.up_out, me, out_ctx);
    }
    if (event.button != MouseButton::Left) return;
    EventContext click_ctx(*this, *app_);
    // Moving the keys out consumes them, so a click fires once, and only on elements that were
    // pressed and are under the pointer again.
    const auto pressed = std::move(pressed_click_keys_);
    bubble(front_first, click_ctx, [&](Node& n) {
        if (!contains_key(pressed, n.layout.key)) return;
        for (auto& l : n.listeners.click) {
            if (l) l(me, click_ctx);
        }
    });
    const auto control = std::move(pressed_control_);
    // Press state is cleared before the control acts, since acting may close the window.
    end_press();
    if (!control) return;
    for (Node* n : chain) {
        // The control acts only if the element pressed on, with the same control, is under the
        // pointer at release.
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
        // Elements that do not scroll vertically, or have no scroll handle, are passed over.
        if (n->style.overflow != Overflow::ScrollY || !n->scroll) continue;
        // A container that cannot move further returns false, and the wheel passes to the next
        // container outward.
        if (n->scroll->scroll_by(event.wheel_dy)) {
            request_redraw();
            break;
        }
    }
}

}  // namespace tindrale::gui
