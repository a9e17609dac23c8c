// Input that arrives after a resize, before any frame at the new size was painted, is answered
// from the layout the window has at that size: presses reach the buttons drawn there, the title
// bar's hit test names what is drawn there, and the frame laid out for the input is the one the
// next paint shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/app.h"
#include "gui/backends/headless_backend.h"
#include "gui/element.h"
#include "gui/window.h"
#include "gui_render/moving_buttons.h"

namespace tindrale::gui {
namespace {

class ResizeInput : public ::testing::Test {
protected:
    std::shared_ptr<Window> open(Size size) {
        WindowOptions options;
        options.title = "resize";
        options.size = size;
        auto opened = app_.open_window(options, [this](Window&, App&) { return view_.any(); });
        EXPECT_TRUE(opened.ok());
        return opened.ok() ? *opened : nullptr;
    }

    // What a window opened at `size` paints once the pointer rests at `pointer`.
    Image fresh_frame(Size size, Point pointer) {
        auto window = open(size);
        backends::HeadlessWindow* fresh = backend_.windows().back();
        fresh->draw();
        fresh->send_pointer({PointerEvent::Kind::Move, pointer});
        Image image = fresh->render();
        window->close();
        app_.run_due_work();
        return image;
    }

    static void click(backends::HeadlessWindow& w, Point at) {
        w.send_pointer({PointerEvent::Kind::Move, at});
        w.send_pointer({PointerEvent::Kind::Down, at, MouseButton::Left, true});
        w.send_pointer({PointerEvent::Kind::Up, at, MouseButton::Left, false});
    }

    backends::HeadlessBackend backend_;
    App app_{backend_};
    View<test::MovingButtons> view_ = app_.new_view<test::MovingButtons>();
};

TEST_F(ResizeInput, InputBeforeTheFirstFrameAtANewSizeHitsThatSizesLayout) {
    struct Case {
        const char* label;
        std::vector<Size> sizes;  // one resize after another, no frame between
        Point at;
        std::vector<std::string> clicks;
        WindowArea area;  // at (`at.x`, 15): the title bar
    };
    const std::vector<Case> cases = {
        // The last frame had b-2 and the maximise button here; the window now has b-1 and its drag area.
        {"wider", {{700, 300}}, {350, 70}, {"b-1"}, WindowArea::Caption},
        {"wider by steps", {{500, 300}, {600, 300}, {700, 300}}, {350, 70}, {"b-1"}, WindowArea::Caption},
        // The last frame had b-1 and the drag area here; the window now has b-2 and its maximise button.
        {"narrower", {{320, 300}}, {250, 70}, {"b-2"}, WindowArea::Maximize},
        // Beyond the last frame's width: nothing was drawn there.
        {"past the old edge", {{900, 300}}, {880, 70}, {"b-2"}, WindowArea::Close},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto window = open({400, 300});
        ASSERT_TRUE(window);
        backends::HeadlessWindow& w = *backend_.windows().back();
        int close_requests = 0;
        window->on_close_request([&](Window&) {
            ++close_requests;
            return false;
        });
        w.draw();
        view_->clicks.clear();

        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            // The pointer crossing the window between the steps of a resize.
            if (i > 0) w.send_pointer({PointerEvent::Kind::Move, {c.at.x / 2, c.at.y}});
            w.resize(c.sizes[i]);
        }
        // The title bar's hit test comes first, as the window system asks it before a press.
        EXPECT_EQ(window->area_at({c.at.x, 15}), c.area);
        click(w, c.at);
        EXPECT_EQ(view_->clicks, c.clicks);
        // A press and release where the last frame had its close button do not close.
        click(w, {c.sizes.back().width - 10, 15});
        EXPECT_EQ(close_requests, 1) << "the close button is where the window now has it";

        // The frame the input was answered from is the one painted, with the hover it brought.
        const int renders = view_->renders;
        w.send_pointer({PointerEvent::Kind::Move, c.at});
        ASSERT_TRUE(w.redraw_requested());
        const Image painted = w.render();
        EXPECT_EQ(view_->renders, renders) << "laid out once for the new size";
        const Image whole = fresh_frame(c.sizes.back(), c.at);
        ASSERT_EQ(painted.width, whole.width);
        ASSERT_EQ(painted.height, whole.height);
        EXPECT_TRUE(painted.rgba == whole.rgba);

        window->on_close_request(nullptr);
        window->close();
        app_.run_due_work();
    }
}

// A window resized and given input, then resized back before a frame, keeps its old pixels but
// not its old frame: the next paint covers the whole window.
TEST_F(ResizeInput, ResizedAndBackBeforeAFramePaintsTheWholeWindow) {
    auto window = open({400, 300});
    ASSERT_TRUE(window);
    backends::HeadlessWindow& w = *backend_.windows().back();
    w.draw();
    w.resize({700, 300});
    w.send_pointer({PointerEvent::Kind::Move, {350, 70}});
    w.resize({400, 300});
    w.send_pointer({PointerEvent::Kind::Move, {350, 70}});
    const Image painted = w.render();
    EXPECT_FALSE(w.last_areas()) << "painted whole";
    const Image whole = fresh_frame({400, 300}, {350, 70});
    EXPECT_TRUE(painted.rgba == whole.rgba);
}

// A view that animates asks for another frame after each: the frame built ahead for a click is
// still the one painted next, and the animation goes on after it.
TEST_F(ResizeInput, AnAnimatingFrameBuiltForInputIsPaintedAndTheAnimationGoesOn) {
    view_->animate = true;
    auto window = open({400, 300});
    ASSERT_TRUE(window);
    backends::HeadlessWindow& w = *backend_.windows().back();
    w.draw();
    w.resize({700, 300});
    click(w, {350, 70});
    EXPECT_EQ(view_->clicks, std::vector<std::string>{"b-1"});
    const int renders = view_->renders;
    w.draw();
    EXPECT_EQ(view_->renders, renders) << "the frame built for the click is painted";
    EXPECT_TRUE(w.redraw_requested()) << "the animation goes on";
    w.draw();
    EXPECT_EQ(view_->renders, renders + 1);
    EXPECT_TRUE(w.redraw_requested());
}

}  // namespace
}  // namespace tindrale::gui
