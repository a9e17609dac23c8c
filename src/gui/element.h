#pragma once
// Elements: flex containers (`div`), text runs (`text`) and canvases (`canvas`), built every frame
// with a fluent API, e.g.
//   div().id("top-emu-x360").h(px(28)).px(rem(0.75)).rounded(6).border(1, 0x3E434E)
//        .bg(0x2A2D33).hover([](Style& s) { s.background = Rgba::hex(0x333740); })
//        .child(text("Xbox 360"))
// The window lays the tree out, paints it and dispatches pointer events to it. Elements that must
// keep state across frames (hover, scroll offset, tooltip, pointer capture, clicks) carry an id.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gui/backend.h"
#include "gui/geometry.h"
#include "gui/painter.h"
#include "gui/scroll.h"
#include "gui/style.h"
#include "gui/text.h"

namespace tindrale::gui {

class App;
class Window;
class ViewBase;

struct MouseEvent {
    Point position;                          // window pixels
    MouseButton button = MouseButton::Left;  // the button pressed or released (Left for moves)
    bool left_down = false;                  // the left button is held during the event
    // When the window system took the event (PointerEvent::time); a click's is its release's.
    std::chrono::steady_clock::time_point time = std::chrono::steady_clock::now();
};

// Handed to listeners: the window the event arrived in, and a way to keep the event from the
// listeners of the elements below (ancestors).
class EventContext {
public:
    EventContext(Window& window, App& app) : window_(&window), app_(&app) {}
    Window& window() const { return *window_; }
    App& app() const { return *app_; }
    void stop_propagation() { stopped_ = true; }
    bool propagation_stopped() const { return stopped_; }

private:
    Window* window_;
    App* app_;
    bool stopped_ = false;
};

using MouseListener = std::function<void(const MouseEvent&, EventContext&)>;
using PrepaintFn = std::function<void(const Rect& bounds)>;
using PaintFn = std::function<void(const Rect& bounds, Painter& painter)>;
using HoverFn = std::function<void(Style&)>;
// Builds the view shown as the element's tooltip; called when the tooltip is about to show.
using TooltipBuilder = std::function<std::shared_ptr<ViewBase>(App&)>;

// Areas of a client-drawn title bar that act like the system's caption buttons.
enum class WindowControl : std::uint8_t { Minimize, Maximize, Close };

class Element;

// An element's identity across frames: the hash of its id, or for an element without one, its
// parent's key mixed with its place among its siblings.
using ElementKey = std::uint64_t;

ElementKey id_key(std::string_view id);
ElementKey child_key(ElementKey parent, std::size_t index);

namespace detail {

// Per-frame results of layout and event bookkeeping.
struct LayoutData {
    ElementKey key = 0;
    ResolvedText text;  // inherited text settings (without hover)
    Point local;        // border-box origin relative to the parent's border-box origin
    Size size;
    std::optional<float> baseline;  // from the border-box top
    float content_height = 0;       // scroll extent of a scroll container
    Rect bounds;                    // border box in window pixels, after scrolling
    Rect content;                   // content box (inside padding and border) in window pixels
    Rect clip{-1e9f, -1e9f, 2e9f, 2e9f};  // hit-test clip inherited from clipping ancestors
    std::shared_ptr<const TextLayout> final_text;  // a text run's lines as laid out
    std::uint32_t index = 0;  // the node's place in the layout pass's own records
};

struct Listeners {
    std::vector<MouseListener> click;
    std::vector<std::pair<MouseButton, MouseListener>> down, up, up_out;
    std::vector<MouseListener> move;
    bool any() const { return !click.empty() || !down.empty() || !up.empty() || !up_out.empty() || !move.empty(); }
};

struct Node {
    enum class Kind : std::uint8_t { Div, Text, Canvas };
    Kind kind = Kind::Div;
    std::string id;
    Style style;
    HoverFn hover;
    std::string text;
    std::vector<Element> children;
    PrepaintFn prepaint;
    PaintFn paint;
    std::optional<std::uint64_t> paint_key;
    bool keep_image = false;  // see Element::keep_image
    Listeners listeners;
    TooltipBuilder tooltip;
    std::uint64_t tooltip_key = 0;  // see Element::tooltip
    std::optional<ScrollHandle> scroll;
    std::optional<WindowControl> control;
    bool drag_area = false;
    bool selected = false;  // see Element::selected
    bool disabled = false;
    LayoutData layout;
};

}  // namespace detail

// Each setter exists for a named element (returns Element&) and for a temporary (returns
// Element&&, so a chain can be returned or handed to child() without copies).
#define TINDRALE_GUI_RVALUE(name)                                              \
    template <class... A>                                                      \
    Element&& name(A&&... a)&& {                                               \
        static_cast<Element&>(*this).name(std::forward<A>(a)...);              \
        return std::move(*this);                                               \
    }

// For setters that take a braced value ({...} cannot go through a forwarding template).
#define TINDRALE_GUI_RVALUE_TYPED(name, Type)                                  \
    Element&& name(Type v)&& {                                                 \
        static_cast<Element&>(*this).name(std::move(v));                       \
        return std::move(*this);                                               \
    }

class Element {
public:
    using Kind = detail::Node::Kind;

    explicit Element(Kind kind);
    Element(Element&&) noexcept = default;
    Element& operator=(Element&&) noexcept = default;
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;
    ~Element();

    // Identity.
    Element& id(std::string id) &;
    TINDRALE_GUI_RVALUE(id)

    // Children, painted in order (later ones above earlier ones).
    Element& child(Element&& child) &;
    TINDRALE_GUI_RVALUE(child)
    Element& children(std::vector<Element>&& children) &;
    TINDRALE_GUI_RVALUE(children)

    // Any style change, for settings without a setter of their own.
    Element& style(const std::function<void(Style&)>& edit) &;
    TINDRALE_GUI_RVALUE(style)

    // Flex container.
    Element& flex_row() &;
    TINDRALE_GUI_RVALUE(flex_row)
    Element& flex_col() &;
    TINDRALE_GUI_RVALUE(flex_col)
    Element& flex_wrap() &;
    TINDRALE_GUI_RVALUE(flex_wrap)
    Element& gap(Px gap) &;  // between items and between wrapped lines
    TINDRALE_GUI_RVALUE(gap)
    Element& gap_x(Px gap) &;  // between columns
    TINDRALE_GUI_RVALUE(gap_x)
    Element& gap_y(Px gap) &;  // between rows
    TINDRALE_GUI_RVALUE(gap_y)
    Element& items(AlignItems align) &;
    TINDRALE_GUI_RVALUE(items)
    Element& items_start() &;
    TINDRALE_GUI_RVALUE(items_start)
    Element& items_center() &;
    TINDRALE_GUI_RVALUE(items_center)
    Element& items_end() &;
    TINDRALE_GUI_RVALUE(items_end)
    Element& items_baseline() &;
    TINDRALE_GUI_RVALUE(items_baseline)
    Element& justify(Justify justify) &;
    TINDRALE_GUI_RVALUE(justify)
    Element& justify_center() &;
    TINDRALE_GUI_RVALUE(justify_center)
    Element& justify_between() &;
    TINDRALE_GUI_RVALUE(justify_between)
    Element& justify_around() &;
    TINDRALE_GUI_RVALUE(justify_around)
    Element& justify_end() &;
    TINDRALE_GUI_RVALUE(justify_end)

    // Flex item.
    Element& flex_1() &;  // grow 1, shrink 1, basis 0%
    TINDRALE_GUI_RVALUE(flex_1)
    Element& grow(float factor = 1) &;
    TINDRALE_GUI_RVALUE(grow)
    Element& shrink(float factor = 1) &;
    TINDRALE_GUI_RVALUE(shrink)
    Element& shrink_0() &;
    TINDRALE_GUI_RVALUE(shrink_0)
    Element& basis(Length basis) &;
    TINDRALE_GUI_RVALUE(basis)

    // Sizes.
    Element& w(Length width) &;
    TINDRALE_GUI_RVALUE(w)
    Element& h(Length height) &;
    TINDRALE_GUI_RVALUE(h)
    Element& size(Length both) &;
    TINDRALE_GUI_RVALUE(size)
    Element& size_full() &;
    TINDRALE_GUI_RVALUE(size_full)
    Element& w_full() &;
    TINDRALE_GUI_RVALUE(w_full)
    Element& h_full() &;
    TINDRALE_GUI_RVALUE(h_full)
    Element& min_w(Length width) &;
    TINDRALE_GUI_RVALUE(min_w)
    Element& min_h(Length height) &;
    TINDRALE_GUI_RVALUE(min_h)

    // Padding and margins.
    Element& p(Length all) &;
    TINDRALE_GUI_RVALUE(p)
    Element& px(Length horizontal) &;
    TINDRALE_GUI_RVALUE(px)
    Element& py(Length vertical) &;
    TINDRALE_GUI_RVALUE(py)
    Element& pt(Length v) &;
    TINDRALE_GUI_RVALUE(pt)
    Element& pr(Length v) &;
    TINDRALE_GUI_RVALUE(pr)
    Element& pb(Length v) &;
    TINDRALE_GUI_RVALUE(pb)
    Element& pl(Length v) &;
    TINDRALE_GUI_RVALUE(pl)
    Element& m(Length all) &;
    TINDRALE_GUI_RVALUE(m)
    Element& mx(Length horizontal) &;
    TINDRALE_GUI_RVALUE(mx)
    Element& my(Length vertical) &;
    TINDRALE_GUI_RVALUE(my)
    Element& mt(Length v) &;
    TINDRALE_GUI_RVALUE(mt)
    Element& mr(Length v) &;
    TINDRALE_GUI_RVALUE(mr)
    Element& mb(Length v) &;
    TINDRALE_GUI_RVALUE(mb)
    Element& ml(Length v) &;
    TINDRALE_GUI_RVALUE(ml)

    // Positioning; insets are measured inside the containing block's border.
    Element& relative() &;
    TINDRALE_GUI_RVALUE(relative)
    Element& absolute() &;
    TINDRALE_GUI_RVALUE(absolute)
    Element& top(Length v) &;
    TINDRALE_GUI_RVALUE(top)
    Element& right(Length v) &;
    TINDRALE_GUI_RVALUE(right)
    Element& bottom(Length v) &;
    TINDRALE_GUI_RVALUE(bottom)
    Element& left(Length v) &;
    TINDRALE_GUI_RVALUE(left)
    Element& inset(Length all) &;
    TINDRALE_GUI_RVALUE(inset)

    // Box decoration.
    Element& border(float width, Color color) &;  // all four sides
    TINDRALE_GUI_RVALUE(border)
    Element& border_widths(Edges widths) &;
    TINDRALE_GUI_RVALUE_TYPED(border_widths, Edges)
    Element& border_t(float width) &;
    TINDRALE_GUI_RVALUE(border_t)
    Element& border_r(float width) &;
    TINDRALE_GUI_RVALUE(border_r)
    Element& border_b(float width) &;
    TINDRALE_GUI_RVALUE(border_b)
    Element& border_l(float width) &;
    TINDRALE_GUI_RVALUE(border_l)
    Element& border_color(Color color) &;
    TINDRALE_GUI_RVALUE(border_color)
    Element& rounded(float radius) &;  // 9999 draws a pill
    TINDRALE_GUI_RVALUE(rounded)
    Element& bg(Color color) &;
    TINDRALE_GUI_RVALUE(bg)
    // Two-stop linear gradient; 0° points up, 90° right, 180° down.
    Element& bg_gradient(float angle_degrees, Color from, Color to) &;
    TINDRALE_GUI_RVALUE(bg_gradient)
    Element& shadow(BoxShadow shadow) &;
    TINDRALE_GUI_RVALUE_TYPED(shadow, BoxShadow)
    Element& opacity(float opacity) &;
    TINDRALE_GUI_RVALUE(opacity)
    Element& overflow_hidden() &;  // clips the children to the rounded padding box
    TINDRALE_GUI_RVALUE(overflow_hidden)
    // Vertical scrolling; the offset lives in `handle` (or in the window, by id, without one).
    Element& overflow_y_scroll() &;
    TINDRALE_GUI_RVALUE(overflow_y_scroll)
    Element& track_scroll(const ScrollHandle& handle) &;
    TINDRALE_GUI_RVALUE(track_scroll)
    Element& cursor(Cursor cursor) &;
    TINDRALE_GUI_RVALUE(cursor)
    Element& cursor_pointer() &;
    TINDRALE_GUI_RVALUE(cursor_pointer)
    // Paint-only changes (colours, cursor, opacity) applied while the pointer is over the element.
    Element& hover(HoverFn edit) &;
    TINDRALE_GUI_RVALUE(hover)

    // Text, inherited by every text run below.
    Element& font_family(std::string family) &;
    TINDRALE_GUI_RVALUE(font_family)
    Element& text_size(Px size) &;
    TINDRALE_GUI_RVALUE(text_size)
    Element& font_weight(std::uint16_t weight) &;
    TINDRALE_GUI_RVALUE(font_weight)
    Element& line_height(Px height) &;
    TINDRALE_GUI_RVALUE(line_height)
    Element& text_color(Color color) &;
    TINDRALE_GUI_RVALUE(text_color)
    Element& whitespace_nowrap() &;
    TINDRALE_GUI_RVALUE(whitespace_nowrap)
    Element& whitespace_normal() &;
    TINDRALE_GUI_RVALUE(whitespace_normal)
    // One line; when the box is narrower than the text, the text is cut at a character and ends
    // in "…" (the text's smallest width is then that of "…" alone).
    Element& truncate() &;
    TINDRALE_GUI_RVALUE(truncate)
    Element& text_align(TextAlign align) &;
    TINDRALE_GUI_RVALUE(text_align)
    Element& text_right() &;
    TINDRALE_GUI_RVALUE(text_right)

    // Listeners. Click: left press and release on the same element. Mouse down and up fire for
    // the element under the pointer and its ancestors; up-outside fires when the release happens
    // outside the element; move fires while the pointer is over the element, and for the element
    // pressed until the left button is released.
    Element& on_click(MouseListener listener) &;
    TINDRALE_GUI_RVALUE(on_click)
    Element& on_mouse_down(MouseButton button, MouseListener listener) &;
    TINDRALE_GUI_RVALUE(on_mouse_down)
    Element& on_mouse_up(MouseButton button, MouseListener listener) &;
    TINDRALE_GUI_RVALUE(on_mouse_up)
    Element& on_mouse_up_out(MouseButton button, MouseListener listener) &;
    TINDRALE_GUI_RVALUE(on_mouse_up_out)
    Element& on_mouse_move(MouseListener listener) &;
    TINDRALE_GUI_RVALUE(on_mouse_move)

    // Tooltip shown after a delay while the pointer rests on the element (needs an id); a later
    // call replaces an earlier one. `content_key` changes whenever the tooltip's content would (a
    // hash of what it shows): a shown tooltip is built again when a new tree gives its element
    // another key, so it keeps telling what the element now is.
    Element& tooltip(TooltipBuilder builder, std::uint64_t content_key = 0) &;
    TINDRALE_GUI_RVALUE(tooltip)

    // Client-drawn title bar.
    Element& window_drag_area() &;
    TINDRALE_GUI_RVALUE(window_drag_area)
    Element& window_control(WindowControl control) &;
    TINDRALE_GUI_RVALUE(window_control)

    // Canvas callbacks (canvas elements only).
    Element& on_prepaint(PrepaintFn prepaint) &;
    TINDRALE_GUI_RVALUE(on_prepaint)
    Element& on_paint(PaintFn paint) &;
    TINDRALE_GUI_RVALUE(on_paint)
    // A value that changes whenever the canvas's drawing would (a hash of what paint reads). A
    // window that keeps its pixels then repaints the canvas only when the key or its bounds
    // change; without a key the canvas is repainted with every new tree.
    Element& paint_key(std::uint64_t key) &;
    TINDRALE_GUI_RVALUE(paint_key)
    // Keeps the drawing as an image, painted back while the paint key and the bounds stay: for a
    // small drawing that full repaints draw again and again, such as an icon. Needs a paint key.
    Element& keep_image() &;
    TINDRALE_GUI_RVALUE(keep_image)

    // The state a control shows, kept beside the look that shows it so that a reader of the tree
    // need not decode colours: chosen (a selected chip, a switch that is on) and unavailable.
    // Layout, paint and events ignore both.
    Element& selected(bool on = true) &;
    TINDRALE_GUI_RVALUE(selected)
    Element& disabled(bool on = true) &;
    TINDRALE_GUI_RVALUE(disabled)

    // Framework access.
    detail::Node& node() { return *node_; }
    const detail::Node& node() const { return *node_; }

    // Reading a built tree (tests, tools).
    const std::string& element_id() const { return node_->id; }
    Kind kind() const { return node_->kind; }
    const std::string& run_text() const { return node_->text; }  // a text run's text, else empty
    const std::vector<Element>& child_elements() const { return node_->children; }
    bool is_selected() const { return node_->selected; }
    bool is_disabled() const { return node_->disabled; }
    // The view the element's tooltip shows, built afresh; null without a tooltip.
    std::shared_ptr<ViewBase> tooltip_view(App& app) const { return node_->tooltip ? node_->tooltip(app) : nullptr; }
    // Bounds after the last layout, in window pixels.
    const Rect& bounds() const { return node_->layout.bounds; }

private:
    std::unique_ptr<detail::Node> node_;
};

#undef TINDRALE_GUI_RVALUE
#undef TINDRALE_GUI_RVALUE_TYPED

Element div();
Element text(std::string text);
Element canvas(PrepaintFn prepaint, PaintFn paint);

// Depth-first search by id in a laid-out tree.
const Element* find_element(const Element& root, std::string_view id);

}  // namespace tindrale::gui
