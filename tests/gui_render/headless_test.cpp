/*
 * Checks the headless backend by itself, without the gallery. Windows open from options, keep
 * their minimum size, and render to images at their size. Pointer events, resizes, paints and
 * close requests go to a `RecordingHandler`, which the tests then inspect. The run loop is driven
 * through `CountingLoop`, and it turns again on a wake from another thread or on a deadline until
 * quit is called. PNG writing and reading keep straight alpha, and the clipboard keeps its text
 * when a write is made to fail.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "gui/backends/headless_backend.h"
#include "gui/backends/image_io.h"
#include "render_support.h"
#include "test_support/temp_dir.h"

namespace tindrale::gui::backends {
namespace {

using test::CountingLoop;
using test::pixel;
using test::RecordingHandler;
using test::rgb;

TEST(Headless, WindowRendersAtItsSizeAndHonoursTheMinimum) {
    HeadlessBackend backend;
    RecordingHandler handler;
    auto window = backend.open_window({"Gallery", {320.4f, 200}, {400, 100}, true, std::nullopt}, handler);
    ASSERT_TRUE(window);
    // A wanted width of 320.4 is below the minimum of 400, so the window opens 400 × 200. The
    // minimum height of 100 has no effect.
    EXPECT_EQ(window->size(), (Size{400, 200}));  // raised to the minimum width
    auto& headless = static_cast<HeadlessWindow&>(*window);
    Image frame = headless.render();
    EXPECT_EQ(frame.width, 400u);
    EXPECT_EQ(frame.height, 200u);
    ASSERT_EQ(handler.painted_sizes.size(), 1u);
    EXPECT_EQ(handler.painted_sizes[0], (Size{400, 200}));
    EXPECT_EQ(pixel(frame, 10, 10), rgb(0x202428));

    headless.resize({300, 500});
    // A resize to 300 × 500 is again raised to the minimum width, giving 400 × 500, and it asks
    // for a redraw.
    EXPECT_EQ(handler.resizes.back(), (Size{400, 500}));
    EXPECT_TRUE(headless.redraw_requested());
    EXPECT_EQ(headless.render().height, 500u);
    // Rendering clears the pending redraw.
    EXPECT_FALSE(headless.redraw_requested());
}

TEST(Headless, PointerEventsReachTheHandlerAndShowInTheNextFrame) {
    HeadlessBackend backend;
    RecordingHandler handler;
    auto window = backend.open_window({"t", {100, 80}}, handler);
    handler.window = window.get();
    auto& headless = static_cast<HeadlessWindow&>(*window);
    headless.render();

    PointerEvent move{PointerEvent::Kind::Move, {30, 40}};
    PointerEvent down{PointerEvent::Kind::Down, {30, 40}, MouseButton::Left, true};
    PointerEvent wheel{PointerEvent::Kind::Wheel, {30, 40}, MouseButton::Left, true, 48};
    headless.send_pointer(move);
    headless.send_pointer(down);
    headless.send_pointer(wheel);
    // Each event reaches the handler, in order, with its button state and wheel distance.
    ASSERT_EQ(handler.events.size(), 3u);
    EXPECT_EQ(handler.events[1].kind, PointerEvent::Kind::Down);
    EXPECT_TRUE(handler.events[1].left_down);
    EXPECT_EQ(handler.events[2].wheel_dy, 48);
    EXPECT_TRUE(headless.redraw_requested());

    CountingLoop loop([](int) {});
    // One turn of the loop draws the pending frame. It shows white at the event point (30, 40) and
    // the background 10 px to its left.
    backend.run_once(loop);
    ASSERT_TRUE(headless.last_frame());
    EXPECT_EQ(pixel(*headless.last_frame(), 30, 40), rgb(0xFFFFFF));
    EXPECT_EQ(pixel(*headless.last_frame(), 20, 40), rgb(0x202428));
}

TEST(Headless, WindowStateAndCloseRequests) {
    HeadlessBackend backend;
    RecordingHandler handler;
    // The fourth option is false, so the window starts hidden until `show`.
    auto window = backend.open_window({"t", {100, 80}, {}, false}, handler);
    auto& headless = static_cast<HeadlessWindow&>(*window);
    EXPECT_FALSE(headless.visible());
    window->show();
    window->toggle_maximize();
    EXPECT_TRUE(window->is_maximized());
    window->toggle_maximize();
    EXPECT_FALSE(window->is_maximized());
    window->set_cursor(Cursor::PointingHand);
    EXPECT_EQ(headless.cursor(), Cursor::PointingHand);
    window->start_drag_move();
    EXPECT_EQ(headless.drag_moves(), 1);

    // The handler refuses the first close, so the window stays visible. Once `allow_close` is set,
    // the close goes through and hides the window. Both requests are counted.
    EXPECT_FALSE(headless.request_close());
    EXPECT_TRUE(headless.visible());
    handler.allow_close = true;
    EXPECT_TRUE(headless.request_close());
    EXPECT_FALSE(headless.visible());
    EXPECT_EQ(handler.close_requests, 2);

    EXPECT_EQ(backend.windows().size(), 1u);
    window.reset();
    // Destroying the window removes it from the backend's list.
    EXPECT_TRUE(backend.windows().empty());
}

TEST(Headless, RunEndsOnQuitAndWakesFromAnotherThread) {
    HeadlessBackend backend;
    std::atomic<bool> woken{false};
    std::thread waker;
    // The callback receives the turn number, starting at 1. The loop ends after turn 2 only
    // because `quit` is called there.
    CountingLoop loop([&](int turn) {
        if (turn == 1) {
            // No deadline: only the wake can bring the loop round again.
            waker = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                woken = true;
                backend.wake();
            });
        }
        if (turn == 2) backend.quit();
    });
    backend.run(loop);
    waker.join();
    EXPECT_TRUE(woken);
    EXPECT_EQ(loop.turns, 2);

    // A deadline brings the loop round by itself.
    CountingLoop timed([&](int turn) {
        if (turn == 3) backend.quit();
    });
    // A deadline of now is already due, so the loop turns three times with no wake until `quit` on
    // turn 3.
    timed.deadline = std::chrono::steady_clock::now();
    backend.run(timed);
    EXPECT_EQ(timed.turns, 3);
}

TEST(Headless, PngRoundTripAndClipboard) {
    HeadlessBackend backend;
    RecordingHandler handler;
    handler.last_down = Point{10, 10};
    auto window = backend.open_window({"t", {64, 48}}, handler);
    auto& headless = static_cast<HeadlessWindow&>(*window);
    test_support::TempDir dir;
    // Saving renders a frame, so `last_frame()` is set by the time it is compared.
    ASSERT_TRUE(headless.save_png(dir.path() / "frame.png"));
    auto read = read_png(dir.path() / "frame.png");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->width, 64u);
    EXPECT_EQ(read->height, 48u);
    EXPECT_EQ(read->rgba, headless.last_frame()->rgba);
    // A missing file gives no image, and an empty image cannot be written.
    EXPECT_FALSE(read_png(dir.path() / "missing.png"));
    EXPECT_FALSE(write_png(Image{}, dir.path() / "empty.png"));

    // The clipboard starts with no text. Multi-line UTF-8 text comes back byte for byte.
    EXPECT_FALSE(backend.read_clipboard());
    EXPECT_TRUE(backend.write_clipboard("[profile]\nname = \"Ä\"").ok());
    EXPECT_EQ(backend.read_clipboard(), "[profile]\nname = \"Ä\"");
    // A failed write reports its reason and keeps the clipboard's text.
    backend.fail_clipboard_writes("clipboard is busy");
    const auto failed = backend.write_clipboard("other");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().to_string(), "clipboard is busy");
    EXPECT_EQ(backend.read_clipboard(), "[profile]\nname = \"Ä\"");
}

TEST(Headless, ImageConversionKeepsStraightAlpha) {
    // The first pixel is half-transparent red and the second is opaque.
    Image image{2, 1, {255, 0, 0, 128, 10, 20, 30, 255}};
    test_support::TempDir dir;
    ASSERT_TRUE(write_png(image, dir.path() / "a.png"));
    auto read = read_png(dir.path() / "a.png");
    ASSERT_TRUE(read);
    ASSERT_EQ(read->rgba.size(), 8u);
    // Red may move by 1 through the round trip, but alpha must stay exactly 128, and the opaque
    // pixel must come back unchanged.
    EXPECT_NEAR(read->rgba[0], 255, 1);
    EXPECT_EQ(read->rgba[3], 128);
    EXPECT_EQ(std::vector<std::uint8_t>(read->rgba.begin() + 4, read->rgba.end()), (std::vector<std::uint8_t>{10, 20, 30, 255}));
}

}  // namespace
}  // namespace tindrale::gui::backends
