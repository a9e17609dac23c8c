// A few of the event behaviours through the real headless backend (Cairo painting, FreeType
// text): hover repaints the pixels, a click toggles a view, a tooltip shows after the delay.

#include <memory>

#include <gtest/gtest.h>

#include "fakes/fake_gui_backend.h"
#include "gui/app.h"
#include "gui/backends/headless_backend.h"
#include "gui/element.h"
#include "gui/window.h"
#include "gui_render/render_support.h"

namespace tindrale::gui {
namespace {

using test::pixel;
using test::rgb;

struct Tip {
    Element render(Window&, ViewContext<Tip>&) {
        return div().pl(rem(0.5)).pt(rem(0.5)).child(
            div().id("tip").w(px(40)).h(px(20)).bg(0x101214).border(1, 0x3E434E).rounded(8));
    }
};

struct Switch {
    bool on = false;
    Element render(Window&, ViewContext<Switch>& cx) {
        // The switch sits at (20, 20) and is 44 by 24, so (42, 32), the point the test samples, is
        // its centre.
        return div().size_full().bg(0x171A1C).child(
            div().id("sw").absolute().left(px(20)).top(px(20)).w(px(44)).h(px(24)).rounded(9999)
                .border(1, on ? 0x2667D4 : 0x3E434E).bg(on ? 0x2667D4 : 0x2A2D33).cursor_pointer()
                .hover([on = on](Style& s) { s.background = Rgba::hex(on ? 0x3274E2 : 0x333740); })
                .tooltip([](App& a) { return a.new_view<Tip>().any(); })
                .on_click(cx.listener([](Switch& v, const MouseEvent&, EventContext&, ViewContext<Switch>& vcx) {
                    v.on = !v.on;
                    // notify makes the view render again with the new state.
                    vcx.notify();
                })));
    }
};

TEST(HeadlessEvents, HoverClickAndTooltipThroughTheHeadlessBackend) {
    backends::HeadlessBackend backend;
    auto clock = std::make_shared<fake::FakeClock>();
    App app(backend, clock);
    auto view = app.new_view<Switch>();
    auto opened = app.open_window({"Test", {200, 120}, {}, true, std::nullopt}, [&](Window&, App&) { return view.any(); });
    ASSERT_TRUE(opened.ok());
    auto* win = backend.windows().at(0);
    backend.run_once(app);
    ASSERT_TRUE(win->last_frame().has_value());
    // Before any pointer event, the switch shows its off fill at the centre and the page
    // background shows at (5, 5).
    EXPECT_EQ(pixel(*win->last_frame(), 42, 32), rgb(0x2A2D33));
    EXPECT_EQ(pixel(*win->last_frame(), 5, 5), rgb(0x171A1C));

    // Moving onto the switch asks for a redraw and sets the pointing-hand cursor before any frame
    // is drawn.
    win->send_pointer({PointerEvent::Kind::Move, {42, 32}});
    EXPECT_TRUE(win->redraw_requested());
    EXPECT_EQ(win->cursor(), Cursor::PointingHand);
    backend.run_once(app);
    EXPECT_EQ(pixel(*win->last_frame(), 42, 32), rgb(0x333740));

    win->send_pointer({PointerEvent::Kind::Down, {42, 32}, MouseButton::Left, true});
    win->send_pointer({PointerEvent::Kind::Up, {42, 32}, MouseButton::Left, false});
    // The click updates the view at once, but the pixels change only with the next frame.
    EXPECT_TRUE(view->on);
    backend.run_once(app);
    EXPECT_EQ(pixel(*win->last_frame(), 42, 32), rgb(0x3274E2)) << "on, under the pointer";

    // The tooltip appears only once the clock reaches the delay and a frame runs.
    clock->advance(Window::kTooltipDelay);
    backend.run_once(app);
    ASSERT_TRUE(opened.value()->tooltip_visible());
    // The tooltip box starts 8 px right of and below the pointer.
    EXPECT_EQ(pixel(*win->last_frame(), 42 + 8 + 20, 32 + 8 + 10), rgb(0x101214));

    // Moving away hides the tooltip, and its former centre (70, 50) shows the page background
    // again. The switch, no longer hovered, shows its plain on fill.
    win->send_pointer({PointerEvent::Kind::Move, {150, 100}});
    backend.run_once(app);
    EXPECT_FALSE(opened.value()->tooltip_visible());
    EXPECT_EQ(pixel(*win->last_frame(), 42 + 8 + 20, 32 + 8 + 10), rgb(0x171A1C));
    EXPECT_EQ(pixel(*win->last_frame(), 42, 32), rgb(0x2667D4));
}

}  // namespace
}  // namespace tindrale::gui
