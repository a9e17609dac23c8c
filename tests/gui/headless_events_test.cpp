// A few of the event behaviours through the real headless backend (Cairo painting, FreeType
// text): hover repaints the pixels, a click toggles a view, a tooltip shows after the delay.

#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include "fakes/fake_gui_backend.h"
#include "gui/app.h"
#include "gui/backends/headless_backend.h"
#include "gui/element.h"
#include "gui/window.h"

namespace tindrale::gui {
namespace {

using namespace std::chrono_literals;

struct Pixel {
    std::uint8_t r, g, b;
    bool operator==(const Pixel&) const = default;
};

Pixel pixel(const Image& img, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * img.width + static_cast<std::size_t>(x)) * 4;
    return {img.rgba[i], img.rgba[i + 1], img.rgba[i + 2]};
}

struct Tip {
    Element render(Window&, ViewContext<Tip>&) {
        return div().pl(rem(0.5)).pt(rem(0.5)).child(
            div().id("tip").w(px(40)).h(px(20)).bg(0x101214).border(1, 0x3E434E).rounded(8));
    }
};

struct Switch {
    bool on = false;
    Element render(Window&, ViewContext<Switch>& cx) {
        return div().size_full().bg(0x171A1C).child(
            div().id("sw").absolute().left(px(20)).top(px(20)).w(px(44)).h(px(24)).rounded(9999)
                .border(1, on ? 0x2667D4 : 0x3E434E).bg(on ? 0x2667D4 : 0x2A2D33).cursor_pointer()
                .hover([on = on](Style& s) { s.background = Rgba::hex(on ? 0x3274E2 : 0x333740); })
                .tooltip([](App& a) { return a.new_view<Tip>().any(); })
                .on_click(cx.listener([](Switch& v, const MouseEvent&, EventContext&, ViewContext<Switch>& vcx) {
                    v.on = !v.on;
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
    EXPECT_EQ(pixel(*win->last_frame(), 42, 32), (Pixel{0x2A, 0x2D, 0x33}));
    EXPECT_EQ(pixel(*win->last_frame(), 5, 5), (Pixel{0x17, 0x1A, 0x1C}));

    win->send_pointer({PointerEvent::Kind::Move, {42, 32}});
    EXPECT_TRUE(win->redraw_requested());
    EXPECT_EQ(win->cursor(), Cursor::PointingHand);
    backend.run_once(app);
    EXPECT_EQ(pixel(*win->last_frame(), 42, 32), (Pixel{0x33, 0x37, 0x40}));

    win->send_pointer({PointerEvent::Kind::Down, {42, 32}, MouseButton::Left, true});
    win->send_pointer({PointerEvent::Kind::Up, {42, 32}, MouseButton::Left, false});
    EXPECT_TRUE(view->on);
    backend.run_once(app);
    EXPECT_EQ(pixel(*win->last_frame(), 42, 32), (Pixel{0x32, 0x74, 0xE2})) << "on, under the pointer";

    clock->advance(Window::kTooltipDelay);
    backend.run_once(app);
    ASSERT_TRUE(opened.value()->tooltip_visible());
    // The tooltip box starts 8 px right of and below the pointer.
    EXPECT_EQ(pixel(*win->last_frame(), 42 + 8 + 20, 32 + 8 + 10), (Pixel{0x10, 0x12, 0x14}));

    win->send_pointer({PointerEvent::Kind::Move, {150, 100}});
    backend.run_once(app);
    EXPECT_FALSE(opened.value()->tooltip_visible());
    EXPECT_EQ(pixel(*win->last_frame(), 42 + 8 + 20, 32 + 8 + 10), (Pixel{0x17, 0x1A, 0x1C}));
    EXPECT_EQ(pixel(*win->last_frame(), 42, 32), (Pixel{0x26, 0x67, 0xD4}));
}

}  // namespace
}  // namespace tindrale::gui
