#pragma once
// A window of the application on top of a backend's PlatformWindow. Every frame it renders its
// root view into a fresh element tree, lays it out, runs the canvases' prepaint callbacks (and
// does all three again when one of them finds the tree rendered from wrong assumptions) and
// paints; between frames it dispatches pointer events to the last frame's tree, which is laid out
// for the window's size: input that comes after a resize lays the next frame out first and is
// answered from it. State that must outlive a frame (hover, pointer capture, pressed elements,
// scroll offsets, tooltips) is kept by element key.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gui/app.h"
#include "gui/backend.h"
#include "gui/element.h"
#include "gui/executor.h"
#include "gui/view.h"

namespace tindrale::gui {

namespace detail {
struct PaintItem;
}
struct LayoutOptions;

using WindowHandle = std::weak_ptr<Window>;

class Window final : public WindowHandler, public std::enable_shared_from_this<Window> {
public:
    static constexpr std::chrono::milliseconds kTooltipDelay{500};

    explicit Window(App& app);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    App& app() const { return *app_; }
    WindowHandle handle() { return weak_from_this(); }

    void set_root(AnyView root);
    const AnyView& root() const { return root_; }

    // Decides whether a close request (system close, the client-drawn close button) closes the
    // window: true closes it. Without a callback the window closes.
    void on_close_request(std::function<bool(Window&)> callback);

    void request_redraw();
    // Draw again at the next frame; asked for during a render to keep animating.
    void request_animation_frame();
    // Asked for by a canvas's prepaint when the layout shows that the tree was rendered from wrong
    // assumptions (where an element would sit, how wide it would be): the window renders and lays
    // out the frame again before anything of it is painted or hit-tested, up to kMaxFramePasses
    // renders in all, and only then asks for another frame. Outside a prepaint it is a redraw.
    void render_again();
    static constexpr int kMaxFramePasses = 4;

    void show();
    void hide();
    void activate();
    void minimize();
    void toggle_maximize();
    bool is_maximized() const;
    // Asks for a close as the close button does.
    void close();
    bool is_open() const { return platform_ != nullptr && !closed_; }
    void* native_handle() const;
    Size size() const;

    // The last frame.
    std::optional<Rect> element_bounds(std::string_view id) const;
    bool is_hovered(std::string_view id) const;
    bool tooltip_visible() const { return tooltip_view_ != nullptr; }
    std::optional<Rect> tooltip_bounds() const;
    const Element* root_element() const;
    const Element* tooltip_element() const;
    bool shows_view(const ViewBase* view) const;

    // WindowHandler.
    void paint(Painter& painter, Size size) override;
    std::optional<std::vector<Rect>> prepare_frame(Size size) override;
    void pointer(const PointerEvent& event) override;
    bool close_requested() override;
    void resized(Size size) override;
    WindowArea area_at(Point position) override;

    // Set by App::open_window.
    void attach(std::unique_ptr<PlatformWindow> platform);
    void release_platform();

private:
    struct Frame;
    using Chain = std::vector<detail::Node*>;

    Chain hit_test(const Frame& frame, std::optional<Point> at) const;
    void update_hover(const Chain& chain, bool request);
    // A redraw that only repaints the last tree (hover styles changed).
    void request_repaint();
    // Forgets the left press: captured elements, pending clicks and the pressed window control.
    void end_press();
    void show_tooltip();
    void drop_tooltip(bool request);
    // Builds the shown tooltip again when the new frame gives its element other content.
    void refresh_tooltip(const Frame& frame);
    // Renders the views into a new tree, lays it out and makes it the current frame.
    void build_frame(Size size);
    // Input is answered from a frame laid out for the window's size: after a resize that no frame
    // has followed yet, the next frame is built now, and the next paint shows it.
    void lay_out_for_input();
    // Makes the current frame the one to paint at `size`: the frame built ahead for input while
    // nothing but its own animation asked for another, with its items gathered again for the hover
    // styles as they now stand, or else a new frame.
    void frame_to_paint(Size size);
    // The paint items of the frame's tree and tooltip, with hover styles as they stand.
    void gather_items(Frame& frame) const;
    // One pass of it: renders the root view into `frame`, lays the tree out (taking the last
    // frame's layout when it lays out alike, which it returns) and runs the prepaint callbacks.
    bool render_pass(const Frame& last, Frame& frame, const LayoutOptions& options);
    // Texts that differ are gathered in `retexts` (old node, new node) for the caller to check.
    bool lays_out_alike(const Frame& last, const detail::Node& a, detail::Node& b, std::size_t& scroll_index,
                        std::vector<std::pair<const detail::Node*, detail::Node*>>& retexts);
    bool carry_items(const Frame& last, Frame& frame) const;
    // The paint items of a laid-out tree in paint order, with hover styles as they stand.
    void collect(detail::Node& node, Rgba text_color, Rect clip, std::vector<detail::PaintItem>& out) const;
    // Paints a canvas's drawing from its kept image, drawing the image first when its key or
    // bounds changed; `area` covers the drawing.
    void paint_kept_image(const detail::Node& canvas, const Rect& area, Painter& painter);
    // Paints an item and its descendants, skipping what lies outside `areas` (unless empty).
    void paint_item(std::vector<detail::PaintItem>& items, std::size_t index, Painter& painter,
                    const std::vector<Rect>& areas, bool& measured);

    void pointer_move(const Frame& frame, const Chain& chain, const PointerEvent& event);
    void pointer_down(const Chain& chain, const PointerEvent& event);
    void pointer_up(const Frame& frame, const Chain& chain, const PointerEvent& event);
    void wheel(const Chain& chain, const PointerEvent& event);
    void perform_control(WindowControl control);
    detail::Node* find_key(const Frame& frame, ElementKey key) const;

    App* app_;
    std::unique_ptr<PlatformWindow> platform_;
    AnyView root_;
    std::function<bool(Window&)> close_callback_;
    bool closed_ = false;
    bool animation_requested_ = false;
    // Set while a frame's prepaint callbacks run, and by render_again() then.
    bool in_prepaint_ = false;
    bool render_again_ = false;
    // The views must render again (otherwise a redraw only repaints the last tree).
    bool render_requested_ = true;
    // The last frame built asked for another (it animates): the paint after it renders again. A
    // frame built ahead for input is still painted first, as it is.
    bool animation_pending_ = false;
    // Set while build_frame runs: input handled meanwhile (a backend's hit test while the cursor
    // is set) is answered from the frame before.
    bool building_ = false;
    // The size the backend last gave.
    Size size_;

    std::shared_ptr<Frame> frame_;
    // Drawings of canvases that keep an image (Element::keep_image), by element key.
    struct KeptImage {
        std::uint64_t paint_key = 0;
        Rect bounds;
        std::shared_ptr<PaintImage> image;
        std::uint64_t painted = 0;  // the paint() that last used it
    };
    std::unordered_map<ElementKey, KeptImage> kept_images_;
    std::uint64_t paints_ = 0;
    // Set by prepare_frame() for the next paint(): the areas to paint (empty: everything) and the
    // frame they were found for. Another frame, or another size, is painted whole.
    struct Prepared {
        std::vector<Rect> areas;
        std::weak_ptr<const Frame> frame;
    };
    std::optional<Prepared> prepared_;
    std::unordered_map<ElementKey, ScrollHandle> scroll_by_key_;

    std::optional<Point> pointer_;
    std::vector<ElementKey> hovered_keys_;
    std::vector<ElementKey> hover_styled_keys_;
    std::optional<Cursor> cursor_;

    bool left_down_ = false;
    std::vector<ElementKey> captured_keys_;
    std::vector<ElementKey> pressed_click_keys_;
    std::optional<std::pair<ElementKey, WindowControl>> pressed_control_;

    std::optional<ElementKey> tooltip_owner_;
    Task tooltip_timer_;
    AnyView tooltip_view_;
    std::uint64_t tooltip_key_ = 0;  // the content key the shown tooltip was built for
    Point tooltip_origin_;
};

}  // namespace tindrale::gui
