// Events, views, painting and the window through the fake backend.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fakes/fake_gui_backend.h"
#include "gui/app.h"
#include "gui/element.h"
#include "gui/window.h"

namespace tindrale::gui {
namespace {

using fake::PaintCall;

// A view whose tree comes from a function the test sets.
struct TestView {
    // Called on each render with the view and its context; when no function is set, render falls
    // back to an empty div.
    std::function<Element(TestView&, ViewContext<TestView>&)> build;
    // Counts calls to render. Tests reset it and compare it against the number of render passes a
    // single frame took.
    int renders = 0;
    bool animate = false;
    // Counts the pass first, then optionally asks for another frame, then builds the tree. This
    // means a view with animate set keeps the window drawing for as long as it renders.
    Element render(Window& window, ViewContext<TestView>& cx) {
        ++renders;
        if (animate) window.request_animation_frame();
        return build ? build(*this, cx) : div();
    }
};

// Fixture for one window showing one TestView. The members are initialized in declaration order,
// so backend and clock exist before app is built from them. view, window and platform stay empty
// until a test calls open.
class WindowTest : public testing::Test {
protected:
    // Creates the view, installs the build function, opens a window whose root is that view, and
    // paints one frame. Layout and hit-testing therefore exist before the test sends any input. A
    // failed ASSERT here returns from open only, so the test goes on with a null platform.
    void open(std::function<Element(TestView&, ViewContext<TestView>&)> build, Size size = {400, 300}) {
        view = app.new_view<TestView>();
        view->build = std::move(build);
        WindowOptions options;
        options.title = "Test";
        options.size = size;
        // The root builder captures the fixture by reference and hands the window this fixture's
        // view, so later notify calls on view reach this window.
        auto w = app.open_window(options, [&](Window&, App&) { return view.any(); });
        ASSERT_TRUE(w.ok());
        window = w.value();
        // Takes the newest platform window the fake backend holds, which is the one open_window
        // just created. The raw pointer stays owned by the backend.
        platform = backend.windows.back();
        frame();
    }
    // Paints a frame and returns the recording painter. Tests query it with quad_at, text_call or
    // the raw calls list. Several tests rely on the frame running a fresh render of the view.
    fake::FakePainter frame() { return platform->paint(true); }
    // Timers run only here: the fake clock moves first, then due work is drained. Work whose time
    // has come does not fire until the next advance or run_due_work call.
    void advance(std::chrono::milliseconds d) {
        clock->advance(d);
        app.run_due_work();
    }

    fake::FakeBackend backend;
    // Shared with the App, so only the test moves time forward.
    std::shared_ptr<fake::FakeClock> clock = std::make_shared<fake::FakeClock>();
    App app{backend, clock};
    View<TestView> view;
    std::shared_ptr<Window> window;
    // Owned by backend; set by open to the window it created.
    fake::FakePlatformWindow* platform = nullptr;
};

// A 30 px high absolutely placed box at (x, 10) with a pointer cursor. Its hover style changes
// background, border and text colour, so tests detect hover by the painted colour. For chip-a at x
// = 10 the painted rect is {10, 10, 100, 30}.
Element chip(const std::string& id, float x, float w = 100) {
    return div().id(id).absolute().left(px(x)).top(px(10)).w(px(w)).h(px(30)).bg(0x15171A).border(1, 0x2B2E36)
        .cursor_pointer().hover([](Style& s) {
            s.background = Rgba::hex(0x2A2D33);
            s.border_color = Rgba::hex(0x3E434E);
            s.text.color = Rgba::hex(0xF0F2F5);
        })
        .text_color(0xA8B0BC).child(text("Chip"));
}

// chip-a spans x 10..110 and chip-b spans x 200..300, both over y 10..40. Point (50, 20) is inside
// chip-a, (60, 25) stays inside it, and (150, 100) is outside both chips.
TEST_F(WindowTest, HoverFollowsThePointerAcrossRebuiltTreesAndRedraws) {
    open([](TestView&, ViewContext<TestView>&) {
        return div().size_full().child(chip("chip-a", 10)).child(chip("chip-b", 200));
    });
    const Rect a{10, 10, 100, 30};
    EXPECT_EQ(frame().quad_at(a)->color, Rgba::hex(0x15171A));

    // Resetting the counter makes the following check see only requests caused by the next move.
    platform->redraw_requests = 0;
    platform->move(50, 20);
    EXPECT_GT(platform->redraw_requests, 0) << "entering a hover-styled element redraws";
    EXPECT_TRUE(window->is_hovered("chip-a"));
    EXPECT_EQ(platform->cursor, Cursor::PointingHand);
    // The frame after the move paints the hover style: the chip's quad, its border and its text
    // run all change together.
    auto painter = frame();
    EXPECT_EQ(painter.quad_at(a)->color, Rgba::hex(0x2A2D33));
    EXPECT_EQ(painter.quad_at(a)->border_color, Rgba::hex(0x3E434E));
    ASSERT_NE(painter.text_call("Chip"), nullptr);
    EXPECT_EQ(painter.text_call("Chip")->color, Rgba::hex(0xF0F2F5)) << "hover text colour reaches the text run";
    // The other chip keeps its look.
    EXPECT_EQ(painter.quad_at({200, 10, 100, 30})->color, Rgba::hex(0x15171A));

    // Moving within the element changes nothing.
    platform->redraw_requests = 0;
    // A move that keeps the same hovered element changes no style, so no redraw is asked for.
    platform->move(60, 25);
    EXPECT_EQ(platform->redraw_requests, 0);

    // Leaving the chip restores both the arrow cursor and the plain colour.
    platform->move(150, 100);
    EXPECT_GT(platform->redraw_requests, 0) << "leaving redraws";
    EXPECT_FALSE(window->is_hovered("chip-a"));
    EXPECT_EQ(platform->cursor, Cursor::Arrow);
    EXPECT_EQ(frame().quad_at(a)->color, Rgba::hex(0x15171A));

    // Enters the chip and then reports that the pointer left the window; leave clears the hover
    // even though the last position was inside the chip.
    platform->move(50, 20);
    platform->leave();
    EXPECT_FALSE(window->is_hovered("chip-a"));
    EXPECT_EQ(frame().quad_at(a)->color, Rgba::hex(0x15171A));
}

TEST_F(WindowTest, HoverFollowsContentThatMovesUnderARestingPointer) {
    // Read by reference on every render, so changing it moves the chip in the next frame without
    // any pointer event.
    float x = 10;
    open([&](TestView&, ViewContext<TestView>&) { return div().size_full().child(chip("chip", x)); });
    platform->move(50, 20);
    EXPECT_EQ(frame().quad_at({10, 10, 100, 30})->color, Rgba::hex(0x2A2D33));
    // The pointer rests at (50, 20) while the chip moves to x 200..300. The next frame must find
    // the point uncovered and drop the hover style from the new tree.
    x = 200;
    EXPECT_EQ(frame().quad_at({200, 10, 100, 30})->color, Rgba::hex(0x15171A));
    EXPECT_FALSE(window->is_hovered("chip"));
}

// The two targets are 50 px squares: the first at x 0..50, the second at x 100..150, both at y
// 0..50. A click counts only when press and release land on the same id.
TEST_F(WindowTest, ClickNeedsPressAndReleaseOnTheSameElement) {
    std::vector<std::string> clicks;
    open([&](TestView&, ViewContext<TestView>&) {
        auto clickable = [&](const std::string& id, float x) {
            return div().id(id).absolute().left(px(x)).top(px(0)).size(px(50)).on_click(
                [&clicks, id](const MouseEvent&, EventContext&) { clicks.push_back(id); });
        };
        // Ids may hold capitals, digits and punctuation.
        return div().size_full().child(clickable("tp-l2-50%", 0)).child(clickable("Pad 1 (USB)", 100));
    });
    // One press and release pair, plus the ids whose click handler must fire, in order.
    struct Case {
        Point press, release;
        std::vector<std::string> expected;
    };
    // Cases: both points on the first target give a click; first to second gives none; second to
    // first gives none; a press at (300, 200) on empty space followed by a release on a target
    // gives none; two points inside the second target give a click.
    const std::vector<Case> cases = {
        {{10, 10}, {20, 20}, {"tp-l2-50%"}},
        {{10, 10}, {110, 10}, {}},
        {{110, 10}, {10, 10}, {}},
        {{300, 200}, {10, 10}, {}},
        {{110, 10}, {120, 40}, {"Pad 1 (USB)"}},
    };
    for (const auto& c : cases) {
        clicks.clear();
        platform->down(c.press.x, c.press.y);
        // The frame between press and release rebuilds the tree. The press must still match the
        // release through the element id, not through the old element.
        frame();  // a rebuilt tree in between keeps the press by id
        platform->up(c.release.x, c.release.y);
        EXPECT_EQ(clicks, c.expected) << c.press.x << "," << c.press.y << " -> " << c.release.x;
    }
    // The right button does not click.
    clicks.clear();
    // Only a right-button press and release are sent, and the targets registered click handlers
    // only, so nothing is recorded.
    platform->down(10, 10, MouseButton::Right);
    platform->up(10, 10, MouseButton::Right);
    EXPECT_TRUE(clicks.empty());
}

// outer covers 0..200 with 20 px padding, so inner sits at 20..70 on both axes. A press at (30,
// 30) hits inner and bubbles to outer and then root. A press at (150, 150) misses inner and starts
// at outer.
TEST_F(WindowTest, MouseDownReachesAncestorsWithThePosition) {
    std::vector<std::string> log;
    bool stop = false;
    open([&](TestView&, ViewContext<TestView>&) {
        auto listener = [&](const std::string& name) {
            // Each listener records its name and the x it was given. The x is the window position,
            // since every level logs 30 for the same press.
            return [&log, &stop, name](const MouseEvent& e, EventContext& ecx) {
                log.push_back(name + "@" + std::to_string(static_cast<int>(e.position.x)));
                // Controlled by stop; once set, inner ends the bubbling, so outer and root log
                // nothing.
                if (stop && name == "inner") ecx.stop_propagation();
            };
        };
        return div().size_full().on_mouse_down(MouseButton::Left, listener("root")).child(
            div().id("outer").p(px(20)).w(px(200)).h(px(200)).on_mouse_down(MouseButton::Left, listener("outer"))
                .child(div().id("inner").size(px(50)).on_mouse_down(MouseButton::Left, listener("inner"))
                           .on_mouse_down(MouseButton::Right, listener("inner-right"))));
    });
    // Expected order is innermost first, then each ancestor.
    platform->down(30, 30);
    EXPECT_EQ(log, (std::vector<std::string>{"inner@30", "outer@30", "root@30"}));
    platform->up(30, 30);
    log.clear();
    platform->down(150, 150);
    EXPECT_EQ(log, (std::vector<std::string>{"outer@150", "root@150"}));
    platform->up(150, 150);
    log.clear();
    // Only inner has a right-button listener. The left-button listeners of inner, outer and root
    // do not fire for it.
    platform->down(30, 30, MouseButton::Right);
    EXPECT_EQ(log, (std::vector<std::string>{"inner-right@30"}));
    log.clear();
    stop = true;
    platform->down(30, 30);
    EXPECT_EQ(log, (std::vector<std::string>{"inner@30"}));
}

// Layout: a 40 px spacer above content (200 x 100 at y 40..140), which holds the slider (100 x 20
// at y 40..60). A press at (50, 50) lands on the slider and captures the pointer for content.
TEST_F(WindowTest, PointerCaptureCarriesADragOutsideAndDeliversTheReleaseOutside) {
    std::vector<std::string> log;
    open([&](TestView&, ViewContext<TestView>&) {
        return div().size_full()
            .child(div().h(px(40)))
            .child(div().id("content").w(px(200)).h(px(100))
                       .on_mouse_move([&](const MouseEvent& e, EventContext&) {
                           // The third argument of the fake move becomes left_down, which the log
                           // shows as held or free.
                           log.push_back(std::string("move ") + (e.left_down ? "held " : "free ") +
                                         std::to_string(static_cast<int>(e.position.x)));
                       })
                       .on_mouse_up(MouseButton::Left, [&](const MouseEvent&, EventContext&) { log.push_back("up"); })
                       .on_mouse_up_out(MouseButton::Left,
                                        [&](const MouseEvent&, EventContext&) { log.push_back("up-out"); })
                       .child(div().id("slider").w(px(100)).h(px(20)).on_mouse_down(
                           MouseButton::Left, [&](const MouseEvent&, EventContext&) { log.push_back("down"); })));
    });
    // Starts the capture on the slider; the moves that follow carry the button as held.
    platform->down(50, 50);
    platform->move(120, 60, true);
    // Moves far outside content, and even outside the 400 x 300 window, still reach content while
    // the capture lasts.
    platform->move(600, 500, true);  // outside the element and the window
    // A rebuilt frame in the middle of the drag must not drop the capture.
    frame();
    platform->move(-30, 500, true);
    // The release outside content fires the up-out handler instead of the up handler.
    platform->up(-30, 500);
    EXPECT_EQ(log, (std::vector<std::string>{"down", "move held 120", "move held 600", "move held -30", "up-out"}));

    // Without a press, moves outside the element do not reach it; a release inside fires up.
    log.clear();
    // With no button held, the move to (600, 500) reaches nothing. The move to (50, 50) is inside
    // content, so it logs "move free 50".
    platform->move(600, 500);
    platform->move(50, 50);
    platform->down(50, 50);
    platform->up(60, 60);
    EXPECT_EQ(log, (std::vector<std::string>{"move free 50", "down", "up"}));

    // A move that finds the button released ends the capture.
    log.clear();
    platform->down(50, 50);
    // This move is still delivered, reporting free, and then the capture ends. The next move, at
    // 650, is outside content and is dropped.
    platform->move(600, 500, false);
    platform->move(650, 500, false);
    EXPECT_EQ(log, (std::vector<std::string>{"down", "move free 600"}));
}

// main-scroll is 100 px high over 250 + 50 = 300 px of content, so its range is 300 - 100 = 200.
// Offsets are negative, and positive wheel deltas scroll down.
TEST_F(WindowTest, WheelScrollsTheScrollContainerWithinItsLimits) {
    ScrollHandle handle;
    open([&](TestView&, ViewContext<TestView>&) {
        return div().size_full().child(
            div().id("main-scroll").h(px(100)).track_scroll(handle)
                .child(div().id("page").h(px(250)).shrink_0())
                .child(div().id("inner-scroll").h(px(50)).shrink_0().overflow_y_scroll().child(div().h(px(80)).shrink_0())));
    });
    EXPECT_FLOAT_EQ(handle.max_offset().height, 200);
    // Wheel position and delta, the expected y offset of the handle afterwards, and whether that
    // wheel asked for a redraw.
    struct Step {
        Point at;
        float dy;
        float expected;
        bool redraw;
    };
    // Steps: 60 gives -60. 1000 is clamped to -200. 5 at the limit leaves it at -200 with no
    // redraw. -150 gives -50. -1000 is clamped to 0. -10 at 0 gives no redraw. A wheel at y 150 is
    // outside the 0..100 container and changes nothing.
    const std::vector<Step> steps = {
        {{10, 10}, 60, -60, true},
        {{10, 10}, 1000, -200, true},
        {{10, 10}, 5, -200, false},
        {{10, 10}, -150, -50, true},
        {{10, 10}, -1000, 0, true},
        {{10, 10}, -10, 0, false},
        {{10, 150}, 50, 0, false},  // below the container
    };
    for (const auto& s : steps) {
        platform->redraw_requests = 0;
        platform->wheel(s.at.x, s.at.y, s.dy);
        // A wheel that cannot move the offset must not ask for a redraw.
        EXPECT_EQ(platform->redraw_requests > 0, s.redraw) << s.dy;
        frame();
        EXPECT_FLOAT_EQ(handle.offset().y, s.expected) << s.dy;
    }
    // The offset moves the children: page starts at y 0 and sits at -30 after a wheel of 30.
    EXPECT_FLOAT_EQ(window->element_bounds("page")->y, 0);
    platform->wheel(10, 10, 30);
    frame();
    EXPECT_FLOAT_EQ(window->element_bounds("page")->y, -30);

    // The inner container (without a handle) scrolls first, keeping its offset by id; at its end
    // the outer one takes over.
    handle.set_offset({0, -200});
    // At offset -200, page covers y -200..50 and inner-scroll covers 50..100, so inner_top is 50.
    frame();
    const float inner_top = window->element_bounds("inner-scroll")->y;
    // inner-scroll holds 80 px in 50 px, so its range is 30. The wheel of 100 moves it to its -30
    // limit. The outer handle stays at -200, which is also its own limit.
    platform->wheel(10, inner_top + 10, 100);
    frame();
    EXPECT_FLOAT_EQ(handle.offset().y, -200);
    // root child 0 is main-scroll, its child 1 is inner-scroll, and that element's child 0 is the
    // 80 px block. The block moves up by the inner offset of 30.
    EXPECT_FLOAT_EQ(window->root_element()->node().children[0].node().children[1].node().children[0].bounds().y,
                    inner_top - 30);
}

// Every id's bounds in the long-lived window are compared with a window opened fresh on the same
// view after each change. Keeping a layout between frames therefore cannot hide a change in size,
// text, paint key or scroll.
TEST_F(WindowTest, EachNewTreeIsLaidOutAsAFreshWindowLaysItOut) {
    // A re-rendered tree that lays out the same keeps the last layout; anything that moves an
    // element must still move it.
    struct State {
        std::string label = "Pads";
        float width = 60;
        std::uint64_t tick = 0;
    } state;
    // Shared by both windows, so a handle offset shows up in the fresh window as well.
    ScrollHandle handle;
    auto build = [&](TestView&, ViewContext<TestView>&) {
        // Six 20 px rows in 40 px give list a range of 120 - 40 = 80. list has no handle, so its
        // offset is kept per window by id.
        Element list = div().id("list").w(px(50)).h(px(40)).overflow_y_scroll();
        for (int i = 0; i < 6; ++i) list.child(div().id("row-" + std::to_string(i)).h(px(20)).shrink_0());
        // In the flex row every child starts at y 0, which is why row-0 ends at y -15 after the
        // wheel of 15.
        return div().size_full().flex_row().child(div().id("label").child(text(state.label)))
            .child(div().id("box").w(px(state.width)).h(px(30)))
            .child(canvas(nullptr, [](const Rect&, Painter&) {}).id("stick").paint_key(state.tick).w(px(20)).h(px(20)))
            .child(div().id("tracked").h(px(40)).w(px(50)).track_scroll(handle).child(div().id("page").h(px(90)).shrink_0()))
            .child(std::move(list));
    };
    open(build);
    const std::vector<std::string> ids = {"label", "box", "stick", "tracked", "page", "list", "row-0", "row-5"};
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    // The changes, in order: none, a new paint key only, a longer label, a wider box, a handle
    // offset, and a wheel over list.
    const std::vector<Case> cases = {
        {"nothing", [] {}},
        {"a canvas key", [&] { ++state.tick; }},
        {"a text", [&] { state.label = "Pads and more"; }},
        {"a width", [&] { state.width = 90; }},
        {"a tracked scroll offset", [&] { handle.set_offset({0, -25}); }},
        {"a wheel over a container scrolled by id", [&] { platform->wheel(window->element_bounds("list")->x + 2, 10, 15); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        // notify marks the view dirty so the following frame renders it again with the changed
        // state.
        view.notify();
        frame();
        // Same 400 x 300 size as the window from open, and the same view. Any difference in bounds
        // must come from layout that was kept from an earlier frame.
        auto fresh = app.open_window({"Fresh", {400, 300}}, [&](Window&, App&) { return view.any(); });
        ASSERT_TRUE(fresh.ok());
        fake::FakePlatformWindow* fresh_platform = backend.windows.back();
        fresh_platform->paint(true);
        for (const auto& id : ids) {
            // The container scrolled by id keeps its offset in its own window.
            if (std::string(c.name).find("wheel") != std::string::npos && id.starts_with("row")) continue;
            EXPECT_EQ(window->element_bounds(id), (*fresh)->element_bounds(id)) << id;
        }
        (*fresh)->close();
        app.run_due_work();
    }
    EXPECT_FLOAT_EQ(window->element_bounds("row-0")->y, -15);
}

// A tree built from its own last layout: as many 100 px tiles as the width its prepaint measured.
// A frame whose layout proves that guess wrong is rendered again before it is painted or
// hit-tested, so the first frame at a new size already shows, and clicks, the tiles for it.
TEST_F(WindowTest, AFrameRenderedFromWrongAssumptionsIsRenderedAgainBeforeItShows) {
    // The width seen by the last prepaint; it starts at 0, so the first render builds one tile.
    float measured = 0;
    bool stubborn = false;  // the prepaint finds every layout wrong
    std::vector<std::string> clicks;
    open([&](TestView&, ViewContext<TestView>& cx) {
        // At least one tile, one per 100 px measured. For example, 400 gives 4 tiles and 700 gives
        // 7.
        const int tiles = std::max(1, static_cast<int>(measured / 100));
        // tiles is captured by value, so the check compares against the count this render built.
        // The window is held weakly and locked when it is needed.
        auto check = [&, tiles, w = cx.window()->handle()](const Rect& b) {
            measured = b.width;
            // Record the width, then ask for another pass if the count built does not fit it. With
            // stubborn set, every pass asks again.
            if (stubborn || static_cast<int>(b.width / 100) != tiles) w.lock()->render_again();
        };
        Element row = div().flex_row();
        for (int i = 0; i < tiles; ++i) {
            const std::string id = "tile-" + std::to_string(i);
            row.child(div().id(id).w(px(100)).h(px(30)).shrink_0().bg(0x2A2D33).on_click([&clicks, id](const MouseEvent&, EventContext&) {
                clicks.push_back(id);
            }));
        }
        // A full-width canvas with zero height exists only to measure the row width during
        // prepaint.
        return div().size_full().flex_col().child(canvas(std::move(check), nullptr).w_full().h(px(0))).child(std::move(row));
    });
    // The first render builds 1 tile. The prepaint measures 400, and 4 differs from 1, so the
    // frame renders again with 4 tiles, which then fits. That is two renders and no extra redraw
    // request.
    EXPECT_EQ(view->renders, 2) << "even the first frame is rendered for the width it gets";
    EXPECT_TRUE(window->element_bounds("tile-3"));
    EXPECT_EQ(platform->redraw_requests, 0);

    // The platform size is set first, then the window is told about it.
    platform->current_size = {700, 300};
    window->resized(platform->current_size);
    view->renders = 0;
    auto painter = frame();
    // The render uses the old 400 and builds 4 tiles. The prepaint measures 700, which needs 7, so
    // one more pass runs inside the same frame.
    EXPECT_EQ(view->renders, 2);
    EXPECT_EQ(platform->redraw_requests, 0);
    // tile-6 covers x 600..700. It is painted, and a click at 650 reaches it, in the first frame
    // at the new size.
    ASSERT_NE(painter.quad_at({600, 0, 100, 30}), nullptr) << "the tiles of the new width are painted";
    platform->down(650, 15);
    platform->up(650, 15);
    EXPECT_EQ(clicks, std::vector<std::string>{"tile-6"});

    // A tree that never settles is rendered a bounded number of times, painted, and tried again
    // at the next frame.
    stubborn = true;
    view->renders = 0;
    view.notify();
    platform->redraw_requests = 0;
    painter = frame();
    EXPECT_EQ(view->renders, Window::kMaxFramePasses);
    EXPECT_EQ(platform->redraw_requests, 1);
    EXPECT_NE(painter.quad_at({600, 0, 100, 30}), nullptr);

    // Outside a prepaint it asks for a new frame.
    stubborn = false;
    // Lets the tree settle again, so the call that follows runs outside any prepaint.
    frame();
    platform->redraw_requests = 0;
    window->render_again();
    EXPECT_EQ(platform->redraw_requests, 1);
}

// Two sibling scrollers under left, and one at the same child index under right. Each is 50 px
// over a 200 px page, giving a range of 150. They must keep separate offsets without ids or
// handles.
TEST_F(WindowTest, ScrollOffsetsFollowTheirOwnContainersAcrossNewTrees) {
    // Containers without ids or handles: two siblings, and one at the same place under another
    // parent. The named one moves to the other parent and keeps its offset.
    bool moved = false;
    // Only the page inside has an id, so bounds can be read; the container itself has neither an
    // id nor a handle.
    auto scroller = [](std::string page) {
        return div().h(px(50)).shrink_0().overflow_y_scroll().child(div().id(std::move(page)).h(px(200)).shrink_0());
    };
    open([&](TestView&, ViewContext<TestView>&) {
        Element named = div().id("named").h(px(50)).shrink_0().overflow_y_scroll()
                            .child(div().id("named-page").h(px(200)).shrink_0());
        Element left = div().id("left").w(px(100)).child(scroller("left-0")).child(scroller("left-1"));
        Element right = div().id("right").w(px(100)).child(scroller("right-0"));
        (moved ? right : left).child(std::move(named));
        return div().size_full().flex_row().child(std::move(left)).child(std::move(right));
    });
    const std::vector<std::string> pages = {"left-0", "left-1", "right-0"};
    std::vector<Rect> unscrolled;
    for (const auto& page : pages) unscrolled.push_back(*window->element_bounds(page));
    // A page's offset is its y now minus its y before any scrolling.
    auto offset = [&](std::size_t i) { return window->element_bounds(pages[i])->y - unscrolled[i].y; };
    auto named_offset = [&] { return window->element_bounds("named-page")->y - window->element_bounds("named")->y; };

    struct Step {
        std::size_t page;
        float dy;
        std::vector<float> expected;
    };
    // Expected after the three wheels: left-0 at -10, left-1 at -30, right-0 at -40.
    const std::vector<float> settled = {-10, -30, -40};
    // Each step wheels 5 px inside one page's unscrolled box. Only that scroller may change, even
    // right-0, which holds the same position under a different parent as left-0.
    for (const Step& s : {Step{1, 30, {0, -30, 0}}, Step{2, 40, {0, -30, -40}}, Step{0, 10, settled}}) {
        SCOPED_TRACE(pages[s.page]);
        platform->wheel(unscrolled[s.page].x + 5, unscrolled[s.page].y + 5, s.dy);
        frame();
        for (std::size_t i = 0; i < pages.size(); ++i) EXPECT_FLOAT_EQ(offset(i), s.expected[i]) << pages[i];
    }

    // named has an id, so its offset must follow it to the other column.
    const Rect named = *window->element_bounds("named");
    platform->wheel(named.x + 5, named.y + 5, 20);
    frame();
    EXPECT_FLOAT_EQ(named_offset(), -20);
    moved = true;
    view.notify();
    frame();
    // The right column starts at x 100, so a larger x proves the move happened.
    EXPECT_GT(window->element_bounds("named")->x, named.x) << "moved to the right column";
    EXPECT_FLOAT_EQ(named_offset(), -20);
    for (std::size_t i = 0; i < pages.size(); ++i) EXPECT_FLOAT_EQ(offset(i), settled[i]) << pages[i];
}

// A tooltip view like the window's: a text in a box.
struct TipView {
    std::string text;
    Element render(Window&, ViewContext<TipView>&) {
        return div().pl(rem(0.5)).pt(rem(0.5)).child(div().id("tip-box").px(rem(0.75)).py(rem(0.5)).bg(0x101214)
                                                          .whitespace_nowrap().child(gui::text(text)));
    }
};

// The owner is a 32 px square at (100, 100). The pointer rests inside it at (110, 110).
TEST_F(WindowTest, TooltipShowsAfterTheDelayNearThePointerAndGoesOnLeave) {
    int built = 0;
    open([&](TestView&, ViewContext<TestView>&) {
        return div().size_full().child(div().id("drawer-expand").absolute().left(px(100)).top(px(100)).size(px(32))
                                           .tooltip([&built](App& a) {
                                               ++built;
                                               return a.new_view<TipView>(TipView{"Show sidebar"}).any();
                                           }));
    });
    platform->move(110, 110);
    // One millisecond short of the delay: nothing shows, and the builder has not run.
    advance(Window::kTooltipDelay - std::chrono::milliseconds(1));
    EXPECT_FALSE(window->tooltip_visible());
    EXPECT_EQ(built, 0) << "the builder runs only when the tooltip shows";

    platform->redraw_requests = 0;
    advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(window->tooltip_visible());
    EXPECT_EQ(built, 1);
    EXPECT_GT(platform->redraw_requests, 0);
    auto painter = frame();
    ASSERT_NE(painter.text_call("Show sidebar"), nullptr);
    // The tooltip's box starts at the pointer position, (110, 110).
    const Rect tip = *window->tooltip_bounds();
    EXPECT_FLOAT_EQ(tip.x, 110);
    EXPECT_FLOAT_EQ(tip.y, 110);
    // The text is painted after (above) the window content.
    EXPECT_EQ(painter.calls.back().kind, PaintCall::Kind::Text);

    // Moving within the owner keeps it; rebuilt frames keep it.
    platform->move(120, 120);
    frame();
    EXPECT_TRUE(window->tooltip_visible());
    EXPECT_EQ(built, 1);

    platform->redraw_requests = 0;
    // (300, 250) lies outside the owner, so the tooltip goes at once and a redraw is asked for.
    platform->move(300, 250);
    EXPECT_FALSE(window->tooltip_visible());
    EXPECT_GT(platform->redraw_requests, 0);
    EXPECT_EQ(frame().text_call("Show sidebar"), nullptr);

    // Leaving before the delay cancels it.
    platform->move(110, 110);
    // The timer restarts on entering. leave cancels it, so even a second later the builder count
    // is still 1.
    advance(std::chrono::milliseconds(300));
    platform->leave();
    advance(std::chrono::milliseconds(1000));
    EXPECT_FALSE(window->tooltip_visible());
    EXPECT_EQ(built, 1);
}

// A shown tooltip keeps its view while its element keeps the content key, is built again when a
// new tree gives the element another key (also when another element took its id), and goes when
// the element no longer has a tooltip.
TEST_F(WindowTest, ShownTooltipFollowsItsContentKey) {
    // Read on each render; its hash is the tooltip's content key.
    std::string tip = "Delete profile";
    bool has_tooltip = true;
    int built = 0;
    open([&](TestView&, ViewContext<TestView>&) {
        Element button = div().id("del").absolute().left(px(100)).top(px(100)).size(px(32));
        if (has_tooltip) {
            // The text is captured by value when the tree is built. A view kept from an earlier
            // key therefore still shows its old text, while a rebuilt one shows the new text.
            button.tooltip([&built, text = tip](App& a) {
                ++built;
                return a.new_view<TipView>(TipView{text}).any();
            }, std::hash<std::string>{}(tip));
        }
        return div().size_full().child(std::move(button));
    });
    // Paints a frame and returns the text of the first child of tip-box. It returns an empty
    // string when no tooltip element exists.
    auto shown = [&] {
        frame();
        const Element* e = window->tooltip_element();
        return e ? find_element(*e, "tip-box")->child_elements().front().run_text() : std::string();
    };
    platform->move(110, 110);
    advance(Window::kTooltipDelay);
    EXPECT_EQ(shown(), "Delete profile");

    // Each step pairs a text with the expected build count. The same key keeps the count, and a
    // new key adds one. Going back to an earlier text also builds again, giving 3.
    const std::vector<std::pair<std::string, int>> steps = {
        {"Delete profile", 1}, {"Click again to delete", 2}, {"Click again to delete", 2}, {"Delete profile", 3}};
    for (const auto& [text, builds] : steps) {
        tip = text;
        view.notify();
        EXPECT_EQ(shown(), text);
        EXPECT_EQ(built, builds) << text;
    }
    has_tooltip = false;
    view.notify();
    EXPECT_EQ(shown(), "");
    EXPECT_FALSE(window->tooltip_visible());
}

// The 200 x 100 window has a 20 px square in its bottom-right corner, at 180..200 by 80..100. A
// tooltip placed at the pointer (195, 95) would run past both edges.
TEST_F(WindowTest, TooltipStaysInsideTheWindow) {
    open(
        [&](TestView&, ViewContext<TestView>&) {
            return div().size_full().child(div().id("edge").absolute().right(px(0)).bottom(px(0)).size(px(20)).tooltip(
                [](App& a) { return a.new_view<TipView>(TipView{"A long tooltip text"}).any(); }));
        },
        {200, 100});
    platform->move(195, 95);
    advance(Window::kTooltipDelay);
    frame();
    const Rect tip = *window->tooltip_bounds();
    // The 0.01 margin allows for rounding in the float layout.
    EXPECT_LE(tip.right(), 200.01f);
    EXPECT_LE(tip.bottom(), 100.01f);
}

// The 40 px title bar has a drag area that fills the remaining width. Three 48 px controls end it:
// minimize at 256..304, maximize at 304..352 and close at 352..400. The 40 x 20 pill sits at the
// start of the drag area.
TEST_F(WindowTest, TitleBarDragAreaAndWindowControls) {
    int close_requests = 0;
    bool allow_close = false;
    open([&](TestView&, ViewContext<TestView>&) {
        return div().size_full().child(
            div().id("titlebar").flex_row().h(px(40))
                .child(div().id("titlebar-drag").flex_1().h_full().window_drag_area().child(
                    div().id("pill").w(px(40)).h(px(20)).on_click([](const MouseEvent&, EventContext&) {})))
                .child(div().id("win-min").w(px(48)).h_full().window_control(WindowControl::Minimize))
                .child(div().id("win-max").w(px(48)).h_full().window_control(WindowControl::Maximize))
                .child(div().id("win-close").w(px(48)).h_full().window_control(WindowControl::Close)));
    });
    // The callback counts each request and answers with allow_close.
    window->on_close_request([&](Window&) {
        ++close_requests;
        return allow_close;
    });
    // What the window system is told lies where is what a press there does.
    const std::vector<std::pair<Point, WindowArea>> areas = {
        {{100, 20}, WindowArea::Caption}, {{10, 10}, WindowArea::Client},   {{400 - 130, 20}, WindowArea::Minimize},
        {{400 - 80, 20}, WindowArea::Maximize}, {{400 - 10, 20}, WindowArea::Close}, {{100, 100}, WindowArea::Client},
    };
    // (100, 20) is drag area beyond the pill, so it is Caption. (10, 10) is on the pill, which
    // handles clicks, so it is Client. 270, 320 and 390 fall on the three controls. (100, 100) is
    // below the bar.
    for (const auto& [at, area] : areas) EXPECT_EQ(window->area_at(at), area) << at.x << "," << at.y;
    // A press in the caption starts one system drag move; the press on the pill that follows adds
    // none.
    platform->down(100, 20);
    EXPECT_EQ(platform->drag_moves, 1);
    platform->up(100, 20);
    platform->down(10, 10);  // on the pill, which handles presses itself
    platform->up(10, 10);
    EXPECT_EQ(platform->drag_moves, 1);

    const float right = 400;
    // Controls act like clicks. Minimize counts a call and maximize sets maximized. A press on
    // maximize released on close does neither.
    platform->down(right - 130, 20);
    platform->up(right - 130, 20);
    EXPECT_EQ(platform->minimize_calls, 1);
    platform->down(right - 80, 20);
    platform->up(right - 80, 20);
    EXPECT_TRUE(platform->maximized);
    platform->down(right - 80, 20);
    platform->up(right - 10, 20);  // released on another button: nothing
    EXPECT_TRUE(platform->maximized);

    // The callback refuses, so the window stays open after one request.
    platform->down(right - 10, 20);
    platform->up(right - 10, 20);
    EXPECT_EQ(close_requests, 1);
    EXPECT_TRUE(window->is_open());

    allow_close = true;
    platform->down(right - 10, 20);
    platform->up(right - 10, 20);
    EXPECT_EQ(close_requests, 2);
    EXPECT_FALSE(window->is_open());
    // The close finishes in due work, which destroys the platform window, empties the list and
    // ends the run.
    app.run_due_work();
    EXPECT_TRUE(*backend.destroyed.back());
    EXPECT_TRUE(app.windows().empty());
    EXPECT_TRUE(backend.quit_called) << "the last window closing ends the run";
}

// The system close reports the callback's answer back to the platform. A refusal keeps the window
// even after due work runs.
TEST_F(WindowTest, SystemCloseRequestAsksTheCallback) {
    open([](TestView&, ViewContext<TestView>&) { return div(); });
    bool allow = false;
    window->on_close_request([&](Window&) { return allow; });
    EXPECT_FALSE(platform->handler->close_requested());
    app.run_due_work();
    EXPECT_EQ(app.windows().size(), 1u);
    allow = true;
    EXPECT_TRUE(platform->handler->close_requested());
    app.run_due_work();
    EXPECT_TRUE(app.windows().empty());
}

// A 100 x 60 card with a 1 px border, radius 12, clipping and opacity 0.45. It holds a 30 x 20
// canvas whose callbacks record their order and bounds.
TEST_F(WindowTest, PaintOrderPrepaintClipAndOpacity) {
    std::vector<std::string> order;
    Rect prepainted, painted;
    open([&](TestView&, ViewContext<TestView>&) {
        return div().size_full().child(
            div().id("card").w(px(100)).h(px(60)).rounded(12).border(1, 0x2B2E36).overflow_hidden().opacity(0.45f)
                .shadow({rgba(0x000000, 72.0f / 255), {0, 4}, 12, 0})
                .child(canvas([&](const Rect& b) { prepainted = b, order.push_back("prepaint"); },
                              [&](const Rect& b, Painter&) { painted = b, order.push_back("paint"); })
                           .w(px(30)).h(px(20))));
    });
    EXPECT_EQ(order, (std::vector<std::string>{"prepaint", "paint"}));
    // The canvas starts inside the 1 px border, at (1, 1).
    EXPECT_EQ(prepainted, (Rect{1, 1, 30, 20}));
    EXPECT_EQ(painted, prepainted);
    auto painter = frame();
    std::vector<PaintCall::Kind> kinds;
    for (const auto& c : painter.calls) kinds.push_back(c.kind);
    // The canvas paint callback draws nothing, so nothing appears between PushClip and PopClip.
    EXPECT_EQ(kinds, (std::vector<PaintCall::Kind>{PaintCall::Kind::PushOpacity, PaintCall::Kind::Shadow,
                                                   PaintCall::Kind::Quad, PaintCall::Kind::PushClip,
                                                   PaintCall::Kind::PopClip, PaintCall::Kind::PopOpacity}));
    EXPECT_FLOAT_EQ(painter.calls[0].opacity, 0.45f);
    // The clip is the padding box with the inner radius.
    EXPECT_EQ(painter.calls[3].bounds, (Rect{1, 1, 98, 58}));
    // The clip is 100 - 2 by 60 - 2, starting at (1, 1), with radius 12 - 1 = 11. The quad keeps
    // the outer radius of 12.
    EXPECT_FLOAT_EQ(painter.calls[3].radius, 11);
    EXPECT_FLOAT_EQ(painter.calls[2].radius, 12);
}

// The flex_1 spacer pushes the 36 px column to the right end of the 200 px row, at x 164.
TEST_F(WindowTest, RightAlignedTextSitsAtTheRightEdge) {
    open([&](TestView&, ViewContext<TestView>&) {
        return div().size_full().text_size(px(13)).child(
            div().id("meter").flex_row().w(px(200)).child(div().flex_1()).child(
                div().id("value").w(px(36)).shrink_0().text_right().font_family("JetBrains Mono").child(text("255"))));
    });
    auto painter = frame();
    const PaintCall* value = painter.text_call("255");
    ASSERT_NE(value, nullptr);
    // Three characters of 6.5 px end at the column's right edge.
    EXPECT_FLOAT_EQ(value->bounds.x, 200 - 19.5f);
    EXPECT_EQ(window->element_bounds("value"), (Rect{164, 0, 36, 16}));
}

// Percentage padding on a text run resolves against the column's width (300 px) both when the
// run is laid out and when it is painted.
TEST_F(WindowTest, TextIsPaintedInsideItsPercentagePadding) {
    open([&](TestView&, ViewContext<TestView>&) {
        return div().size_full().text_size(px(10)).child(
            div().id("col").w(px(300)).border_l(2)
                .child(text("left").pl(pct(10)).pt(pct(5)).border_t(1))
                .child(text("mid").text_align(TextAlign::Center).pl(pct(20)).pr(px(8))));
    });
    auto painter = frame();
    const PaintCall* left = painter.text_call("left");
    const PaintCall* mid = painter.text_call("mid");
    ASSERT_NE(left, nullptr);
    ASSERT_NE(mid, nullptr);
    // The column's content box is 298 px wide from x = 2.
    EXPECT_FLOAT_EQ(left->bounds.x, 2 + 29.8f);
    EXPECT_FLOAT_EQ(left->bounds.y, 1 + 14.9f);
    // Centred in the 298 - 59.6 - 8 px between the paddings: (230.4 - 15) / 2 past the left one.
    EXPECT_FLOAT_EQ(mid->bounds.x, 2 + 59.6f + (230.4f - 15) / 2);
    // mid starts below left's box: the 1 px border, 14.9 px of top padding, then left's 13 px
    // line.
    EXPECT_FLOAT_EQ(mid->bounds.y, 1 + 14.9f + 13);
}

// A radius of 9999 on a 44 x 24 box is clamped to half the smaller side, 24 / 2 = 12.
TEST_F(WindowTest, CornerRadiusIsClampedToHalfTheSmallerSide) {
    open([&](TestView&, ViewContext<TestView>&) {
        return div().size_full().child(div().id("pill").w(px(44)).h(px(24)).rounded(9999).bg(0x2667D4));
    });
    EXPECT_FLOAT_EQ(frame().quad_at({0, 0, 44, 24})->radius, 12);
}

// Both layers cover the whole window. The later sibling paints second and receives the press. It
// stops propagation, and under is expected never to record.
TEST_F(WindowTest, LaterSiblingsPaintAboveAndWinHitTests) {
    std::vector<std::string> hits;
    open([&](TestView&, ViewContext<TestView>&) {
        auto layer = [&](const std::string& id, Color c) {
            return div().id(id).absolute().inset(px(0)).bg(c).on_mouse_down(
                MouseButton::Left, [&hits, id](const MouseEvent&, EventContext& ecx) {
                    hits.push_back(id);
                    ecx.stop_propagation();
                });
        };
        return div().size_full().relative().child(layer("under", 0x111111)).child(layer("over", 0x222222));
    });
    auto painter = frame();
    std::vector<Rgba> quads;
    for (const auto& c : painter.calls) {
        if (c.kind == PaintCall::Kind::Quad) quads.push_back(*c.color);
    }
    EXPECT_EQ(quads, (std::vector<Rgba>{Rgba::hex(0x111111), Rgba::hex(0x222222)}));
    platform->down(10, 10);
    EXPECT_EQ(hits, (std::vector<std::string>{"over"}));
}

// Each render shows its own render count as text.
TEST_F(WindowTest, NotifyRedrawsAndAnimationFramesKeepDrawing) {
    open([](TestView& v, ViewContext<TestView>&) { return div().child(text(std::to_string(v.renders))); });
    platform->redraw_requests = 0;
    view.notify();
    // notify on a view the window shows asks for exactly one redraw.
    EXPECT_EQ(platform->redraw_requests, 1);

    view->animate = true;
    platform->redraw_requests = 0;
    frame();
    // request_animation_frame during the render asks for one more frame; without it the next frame
    // asks for none.
    EXPECT_EQ(platform->redraw_requests, 1) << "an animation frame asks for the next frame";
    view->animate = false;
    platform->redraw_requests = 0;
    frame();
    EXPECT_EQ(platform->redraw_requests, 0);

    // A view that the window does not show does not redraw it.
    auto other = app.new_view<TestView>();
    other.notify();
    EXPECT_EQ(platform->redraw_requests, 0);
}

// cx.listener wraps a handler that receives the view's state and context. Clicking increments the
// state and notify asks for one redraw.
TEST_F(WindowTest, ListenersBoundToAViewUpdateItAndStopWhenItIsGone) {
    struct Counter {
        int clicks = 0;
        Element render(Window&, ViewContext<Counter>& cx) {
            return div().size_full().child(div().id("button").size(px(40)).on_click(
                cx.listener([](Counter& c, const MouseEvent&, EventContext&, ViewContext<Counter>& vcx) {
                    ++c.clicks;
                    vcx.notify();
                })));
        }
    };
    auto counter = app.new_view<Counter>();
    auto w = app.open_window({}, [&](Window&, App&) { return counter.any(); });
    ASSERT_TRUE(w.ok());
    auto* p = backend.windows.back();
    p->paint();
    p->redraw_requests = 0;
    p->down(10, 10);
    p->up(10, 10);
    EXPECT_EQ(counter->clicks, 1);
    EXPECT_EQ(p->redraw_requests, 1);

    // The window keeps the last frame's listeners; once the view is released they do nothing.
    auto weak = counter.downgrade();
    // Both the window's root and the local handle are dropped before the view is checked as gone.
    w.value()->set_root(nullptr);
    counter = View<Counter>();
    EXPECT_FALSE(weak.alive());
    // The window still holds the last frame's listeners, so this click reaches one, and it finds
    // the view gone and does nothing.
    p->down(10, 10);
    p->up(10, 10);
    EXPECT_EQ(weak.update([](Counter&, ViewContext<Counter>&) {}).error(), ViewError::Gone);
}

// A weak handle's update runs the function and returns its result, and read gives const access.
TEST(Views, UpdateFailsWhileTheViewIsBusyOrGone) {
    fake::FakeBackend backend;
    auto weak = [&] {
        App app(backend);
        auto v = app.new_view<TestView>();
        auto w = v.downgrade();
        // The inner update runs while the outer one holds the view, so it fails. ok() turns that
        // into false, which the outer update returns.
        auto nested = w.update([&](TestView&, ViewContext<TestView>&) {
            return w.update([](TestView&, ViewContext<TestView>&) { return 1; }).ok();
        });
        EXPECT_TRUE(nested.ok());
        EXPECT_FALSE(nested.value()) << "a view being updated refuses a second update";
        // renders is still 0, since the view was never rendered, so the result is 7.
        auto r = w.update([](TestView& t, ViewContext<TestView>&) { return t.renders + 7; });
        EXPECT_EQ(r.value(), 7);
        EXPECT_EQ(w.read([](const TestView& t) { return t.renders; }).value(), 0);
        // The application goes away while the view lives on.
        static View<TestView> survivor;
        // The static handle keeps the view alive after the App is destroyed at the end of the
        // lambda. The weak handle must still report Gone once the App is gone.
        survivor = v;
        return w;
    }();
    EXPECT_EQ(weak.update([](TestView&, ViewContext<TestView>&) {}).error(), ViewError::Gone);
    EXPECT_EQ(to_string(ViewError::Gone), "The view is gone");
}

// run calls the launch callback once and returns after quit. The windows opened inside it are
// released when it returns.
TEST(App, RunsTheLaunchCallbackInsideTheLoopAndQuits) {
    fake::FakeBackend backend;
    App app(backend);
    int launched = 0;
    app.run([&](App& a) {
        ++launched;
        // The options give the title, a 1560 x 940 size and a 1120 x 700 minimum, which the checks
        // read back from the platform window.
        auto w = a.open_window({"Tindrale", {1560, 940}, {1120, 700}, false, std::nullopt},
                               [](Window&, App& a2) { return a2.new_view<TestView>().any(); });
        ASSERT_TRUE(w.ok());
        EXPECT_FALSE(backend.windows.back()->visible) << "opened hidden";
        EXPECT_EQ(backend.windows.back()->options.min_size, (Size{1120, 700}));
        a.activate();
        EXPECT_EQ(backend.windows.back()->activations, 1);
        a.quit();
    });
    EXPECT_EQ(launched, 1);
    EXPECT_TRUE(backend.quit_called);
    EXPECT_TRUE(app.windows().empty()) << "windows are released when the run ends";
}

// The posted work only wakes the backend once. It runs on the test thread when due work is
// drained, after join has finished the other thread.
TEST(App, WorkPostedFromAnotherThreadWakesTheBackend) {
    fake::FakeBackend backend;
    App app(backend);
    int ran = 0;
    std::thread t([&] { app.executor().post([&] { ++ran; }); });
    t.join();
    EXPECT_EQ(backend.wakes.load(), 1);
    app.run_due_work();
    EXPECT_EQ(ran, 1);
}

TEST(App, OpenWindowFailureIsAnErrorAndFontsAndClipboardPassThrough) {
    fake::FakeBackend backend;
    App app(backend);
    // With opening set to fail, the error comes back and the root builder is never called.
    backend.fail_open = true;
    bool built = false;
    auto w = app.open_window({}, [&](Window&, App&) {
        built = true;
        return AnyView();
    });
    ASSERT_FALSE(w.ok());
    EXPECT_EQ(w.error(), WindowError::OpenFailed);
    EXPECT_FALSE(built);

    // Two non-empty buffers register fine. A third, empty buffer at index 2 is rejected, and the
    // error names that index and formats it into its message.
    const std::vector<std::uint8_t> a{1, 2}, empty;
    std::vector<std::span<const std::uint8_t>> fonts{a, a};
    EXPECT_TRUE(app.register_fonts(fonts).ok());
    fonts.push_back(empty);
    auto r = app.register_fonts(fonts);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().index, 2u);
    EXPECT_EQ(r.error().to_string(), "Font 2 could not be registered");

    // The clipboard starts empty, and a written string is read back unchanged.
    EXPECT_EQ(app.read_clipboard(), std::nullopt);
    EXPECT_TRUE(app.write_clipboard("name = \"Default\"").ok());
    EXPECT_EQ(app.read_clipboard(), "name = \"Default\"");
}

}  // namespace
}  // namespace tindrale::gui
