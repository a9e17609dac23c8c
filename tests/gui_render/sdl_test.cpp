// The SDL backend against a real X server. These tests run when DISPLAY is set; CTest runs them
// on a private Xvfb server (run_in_xvfb.py) and they skip elsewhere.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "gui/backends/sdl_backend.h"

namespace tindrale::gui::backends {
namespace {

class Recorder : public WindowHandler {
public:
    void paint(Painter& painter, Size size) override {
        painted.push_back(size);
        Quad q;
        q.bounds = {0, 0, size.width, size.height};
        q.background = Rgba::hex(0x2667D4);
        painter.paint_quad(q);
    }
    void pointer(const PointerEvent& event) override { events.push_back(event); }
    bool close_requested() override {
        ++close_requests;
        return allow_close;
    }
    void resized(Size size) override { resizes.push_back(size); }

    std::vector<Size> painted, resizes;
    std::vector<PointerEvent> events;
    int close_requests = 0;
    bool allow_close = true;
};

// Quits the loop on the given turn; `on_turn` runs on every turn before that. Without a
// deadline the loop sleeps between turns until an event or a wake arrives.
class Turns : public LoopHandler {
public:
    Turns(Backend& backend, int quit_on, std::function<void(int)> on_turn = {})
        : backend_(backend), quit_on_(quit_on), on_turn_(std::move(on_turn)) {}
    std::optional<std::chrono::steady_clock::time_point> run_due_work() override {
        ++turns;
        if (on_turn_) on_turn_(turns);
        if (turns >= quit_on_) backend_.quit();
        return deadline;
    }
    int turns = 0;
    std::optional<std::chrono::steady_clock::time_point> deadline;

private:
    Backend& backend_;
    int quit_on_;
    std::function<void(int)> on_turn_;
};

class Sdl : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        auto created = SdlBackend::create();
        ASSERT_TRUE(created.ok()) << created.error().to_string();
        backend_ = std::move(*created);
    }

    std::unique_ptr<PlatformWindow> open(Recorder& handler, bool visible = true) {
        WindowOptions options;
        options.title = "sdl test";
        options.size = {320, 200};
        options.min_size = {200, 150};
        options.visible = visible;
        auto window = backend_->open_window(options, handler);
        EXPECT_TRUE(window);
        return window;
    }

    std::uint32_t id(PlatformWindow& window) {
        return SDL_GetWindowID(static_cast<SDL_Window*>(window.native_handle()));
    }

    void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

    // Two turns of the loop without sleeping: handles the events queued so far and paints.
    void pump() {
        Turns turns(*backend_, 2);
        turns.deadline = std::chrono::steady_clock::now();
        backend_->run(turns);
    }

    std::unique_ptr<SdlBackend> backend_;
};

TEST_F(Sdl, OpensAtTheRequestedSizeAndPaints) {
    Recorder handler;
    auto window = open(handler);
    EXPECT_EQ(window->size(), (Size{320, 200}));
    EXPECT_FALSE(window->is_maximized());
    int min_w = 0, min_h = 0;
    SDL_GetWindowMinimumSize(static_cast<SDL_Window*>(window->native_handle()), &min_w, &min_h);
    EXPECT_EQ(min_w, 200);
    EXPECT_EQ(min_h, 150);
    pump();
    ASSERT_FALSE(handler.painted.empty());
    EXPECT_EQ(handler.painted.front(), (Size{320, 200}));
}

TEST_F(Sdl, HiddenWindowIsNotPaintedUntilShown) {
    Recorder handler;
    auto window = open(handler, false);
    EXPECT_FALSE(SDL_GetWindowFlags(static_cast<SDL_Window*>(window->native_handle())) & SDL_WINDOW_SHOWN);
    pump();
    EXPECT_TRUE(handler.painted.empty());
    window->show();
    pump();
    EXPECT_FALSE(handler.painted.empty());
}

TEST_F(Sdl, HiddenWindowAskingForARedrawLetsTheLoopSleep) {
    Recorder handler;
    auto window = open(handler, false);
    pump();
    window->request_redraw();
    // Nothing is due and the window cannot be painted: the loop waits for the wake.
    std::thread waker;
    std::chrono::steady_clock::time_point woken, second_turn;
    Turns turns(*backend_, 2, [&](int turn) {
        if (turn == 1) {
            waker = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                woken = std::chrono::steady_clock::now();
                backend_->wake();
            });
        } else {
            second_turn = std::chrono::steady_clock::now();
        }
    });
    backend_->run(turns);
    waker.join();
    EXPECT_GE(second_turn, woken);
    EXPECT_TRUE(handler.painted.empty());
}

TEST_F(Sdl, PointerEventsArriveInWindowPixels) {
    Recorder handler;
    auto window = open(handler);
    const std::uint32_t wid = id(*window);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = wid;
    e.motion.x = 40;
    e.motion.y = 30;
    e.motion.state = SDL_BUTTON_LMASK;
    push(e);
    e = {};
    e.type = SDL_MOUSEBUTTONUP;
    e.button.windowID = wid;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 41;
    e.button.y = 31;
    push(e);
    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = wid;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.x = 5;
    e.button.y = 6;
    push(e);
    e = {};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = wid;
    e.wheel.y = -2;
    e.wheel.preciseY = -2;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    push(e);
    pump();

    // The X server adds events of its own (motions and leaves as the window maps); keep ours.
    std::vector<PointerEvent> got;
    for (const auto& ev : handler.events) {
        const bool ours_moved = ev.kind == PointerEvent::Kind::Move && ev.position == Point{40, 30};
        if (ev.kind != PointerEvent::Kind::Leave && (ev.kind != PointerEvent::Kind::Move || ours_moved)) got.push_back(ev);
    }
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].kind, PointerEvent::Kind::Move);
    EXPECT_EQ(got[0].position, (Point{40, 30}));
    EXPECT_TRUE(got[0].left_down);
    EXPECT_EQ(got[1].kind, PointerEvent::Kind::Up);
    EXPECT_EQ(got[1].position, (Point{41, 31}));
    EXPECT_FALSE(got[1].left_down);
    EXPECT_EQ(got[2].kind, PointerEvent::Kind::Down);
    EXPECT_EQ(got[2].button, MouseButton::Right);
    EXPECT_EQ(got[3].kind, PointerEvent::Kind::Wheel);
    EXPECT_FLOAT_EQ(got[3].wheel_dy, 96);  // two notches towards the user scroll towards the end
}

TEST_F(Sdl, CloseRequestAsksTheHandler) {
    Recorder handler;
    handler.allow_close = false;
    auto window = open(handler);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id(*window);
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    push(e);
    pump();
    EXPECT_EQ(handler.close_requests, 1);
    EXPECT_TRUE(SDL_GetWindowFlags(static_cast<SDL_Window*>(window->native_handle())) & SDL_WINDOW_SHOWN);

    handler.allow_close = true;
    push(e);
    pump();
    EXPECT_EQ(handler.close_requests, 2);
    EXPECT_FALSE(SDL_GetWindowFlags(static_cast<SDL_Window*>(window->native_handle())) & SDL_WINDOW_SHOWN);
}

TEST_F(Sdl, ResizeReachesTheHandler) {
    Recorder handler;
    auto window = open(handler);
    pump();
    SDL_SetWindowSize(static_cast<SDL_Window*>(window->native_handle()), 400, 260);
    // The X server answers with a configure event; give it a few turns.
    for (int i = 0; i < 50 && handler.resizes.empty(); ++i) {
        Turns turns(*backend_, 2, [](int) { SDL_Delay(10); });
        backend_->run(turns);
    }
    ASSERT_FALSE(handler.resizes.empty());
    EXPECT_EQ(handler.resizes.back(), (Size{400, 260}));
    EXPECT_EQ(window->size(), (Size{400, 260}));
}

TEST_F(Sdl, WakeFromAnotherThreadEndsTheWait) {
    std::thread waker;
    Turns turns(*backend_, 2, [&](int turn) {
        if (turn == 1) {
            waker = std::thread([this] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                backend_->wake();
            });
        }
    });
    backend_->run(turns);  // without the wake this would wait forever
    waker.join();
    EXPECT_EQ(turns.turns, 2);
}

TEST_F(Sdl, ClipboardRoundTrip) {
    Recorder handler;
    auto window = open(handler);
    backend_->write_clipboard("[profile]\nname = \"Pad · 1\"");
    EXPECT_EQ(backend_->read_clipboard(), "[profile]\nname = \"Pad · 1\"");
}

TEST_F(Sdl, WindowStateCalls) {
    Recorder handler;
    auto window = open(handler);
    window->set_cursor(Cursor::PointingHand);
    window->set_cursor(Cursor::Arrow);
    window->activate();
    window->hide();
    EXPECT_FALSE(SDL_GetWindowFlags(static_cast<SDL_Window*>(window->native_handle())) & SDL_WINDOW_SHOWN);
    window->show();
    EXPECT_TRUE(SDL_GetWindowFlags(static_cast<SDL_Window*>(window->native_handle())) & SDL_WINDOW_SHOWN);
    // Without a window manager there is no move to hand over; following the pointer is harmless.
    window->start_drag_move();
    pump();
}

}  // namespace
}  // namespace tindrale::gui::backends
