// The Win32 window backend on a real (Wine or Windows) window station: window creation, the
// client-drawn title bar's hit testing, pointer messages, frames, close requests, the loop's
// wake-ups and deadlines, and the clipboard.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "common/utf.h"
#include "gui/app.h"
#include "gui/backends/win32_d2d/win32_backend.h"
#include "gui/window.h"
#include "gui_render/moving_buttons.h"
#include "gui_render/render_support.h"

namespace tindrale::gui {
namespace {

using backends::Win32Backend;
using backends::Win32Window;
using test::CountingLoop;

// Records like RecordingHandler; the title bar is the top 30 pixels, with the three window
// buttons (30 wide each) at its right end.
class TitleBarHandler : public test::RecordingHandler {
public:
    // Areas are chosen from the right end inward. At width 400, x 370 and up is Close, 340–369
    // Maximize, 310–339 Minimize, and the rest Caption, all only for y below 30.
    WindowArea area_at(Point p) override {
        if (p.y >= 30) return WindowArea::Client;
        if (p.x >= width - 30) return WindowArea::Close;
        if (p.x >= width - 60) return WindowArea::Maximize;
        if (p.x >= width - 90) return WindowArea::Minimize;
        return WindowArea::Caption;
    }
    // This is the logical window width; a test must update it when the window changes size.
    float width = 400;
};

// Each test gets a new backend. The shared handler_ records events and answers the hit tests.
class Win32Window_ : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = Win32Backend::create();
        ASSERT_TRUE(made.ok()) << made.error().to_string();
        backend_ = std::move(*made);
    }
    // The platform window is released and retaken as a Win32Window. handler_.window points the
    // handler at it, and hwnd_ lets tests send raw messages.
    std::unique_ptr<Win32Window> open(WindowOptions options) {
        auto platform = backend_->open_window(options, handler_);
        EXPECT_TRUE(platform) << (backend_->last_error() ? backend_->last_error()->to_string() : "");
        auto* window = static_cast<Win32Window*>(platform.release());
        handler_.window = window;
        hwnd_ = static_cast<HWND>(window->native_handle());
        return std::unique_ptr<Win32Window>(window);
    }
    // Runs the loop, turning at least every 10 ms, until `done` holds or 5 s pass.
    void run_until(std::function<bool()> done) {
        // run_due_work runs once per loop turn. Returning a time 10 ms ahead makes the loop wake
        // on its own even with no messages. It quits once done holds or 5 s have passed.
        struct Until : LoopHandler {
            std::function<bool()> done;
            Win32Backend* backend = nullptr;
            std::chrono::steady_clock::time_point give_up;
            std::optional<std::chrono::steady_clock::time_point> run_due_work() override {
                const auto now = std::chrono::steady_clock::now();
                if (done() || now > give_up) backend->quit();
                return now + std::chrono::milliseconds(10);
            }
        } loop;
        loop.done = std::move(done);
        loop.backend = backend_.get();
        loop.give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        backend_->run(loop);
    }
    // WM_NCHITTEST and WM_MOUSEWHEEL carry screen coordinates, so client points are converted
    // first.
    POINT screen(int x, int y) const {
        POINT p{x, y};
        ClientToScreen(hwnd_, &p);
        return p;
    }
    // SendMessageW returns the window procedure's HT code synchronously.
    LRESULT hit(int x, int y) const {
        const POINT p = screen(x, y);
        return SendMessageW(hwnd_, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
    }

    std::unique_ptr<Win32Backend> backend_;
    TitleBarHandler handler_;
    HWND hwnd_ = nullptr;
};

// Hidden unless a test needs it shown: Wine without a window manager waits two seconds for a
// shown window to be withdrawn when it goes.
WindowOptions options(bool visible = false) {
    WindowOptions o;
    o.title = "Tindrale · test";
    o.size = {400, 300};
    o.visible = visible;
    o.min_size = {200, 150};
    // The icon is 2 × 2 RGBA, so 4 pixels × 4 bytes = 16, all opaque white.
    o.icon = Image{2, 2, std::vector<std::uint8_t>(16, 0xFF)};
    return o;
}

TEST_F(Win32Window_, OpensAtTheLogicalSizeWithTitleIconAndMinimum) {
    auto window = open(options());
    ASSERT_TRUE(window);
    // The scale is DPI / 96. At 144 DPI it is 1.5, and the 400 × 300 logical size becomes a 600 ×
    // 450 client area.
    const UINT dpi = GetDpiForWindow(hwnd_);
    EXPECT_FLOAT_EQ(window->scale(), static_cast<float>(dpi) / 96.0f);
    RECT client{}, outer{};
    GetClientRect(hwnd_, &client);
    GetWindowRect(hwnd_, &outer);
    EXPECT_EQ(client.right, std::lround(400 * window->scale()));
    EXPECT_EQ(client.bottom, std::lround(300 * window->scale()));
    // The outer and client widths are equal because the window draws its own frame and title bar.
    EXPECT_EQ(outer.right - outer.left, client.right) << "the whole window is client area";
    EXPECT_EQ(window->size(), (Size{400, 300}));

    wchar_t title[64] = {};
    GetWindowTextW(hwnd_, title, 64);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(title)), common::utf8_to_utf16("Tindrale · test"));
    EXPECT_NE(SendMessageW(hwnd_, WM_GETICON, ICON_BIG, 0), 0);

    MINMAXINFO limits{};
    // The window answers WM_GETMINMAXINFO with the logical minimum converted to device pixels.
    SendMessageW(hwnd_, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_EQ(limits.ptMinTrackSize.x, std::lround(200 * window->scale()));
    EXPECT_EQ(limits.ptMinTrackSize.y, std::lround(150 * window->scale()));
}

TEST_F(Win32Window_, HitTestingGivesTheDrawnTitleBarAndTheResizeBorders) {
    auto window = open(options());
    ASSERT_TRUE(window);
    const int s = static_cast<int>(window->scale());
    struct Case {
        int x, y;
        LRESULT expected;
    };
    // Cases are in logical pixels. The resize borders win over the title bar: (200, 1) lies inside
    // the 30-pixel bar but gives HTTOP, and (1, 1) is the corner.
    const Case cases[] = {
        {100, 15, HTCAPTION}, {320, 15, HTMINBUTTON}, {350, 15, HTMAXBUTTON}, {385, 15, HTCLOSE},
        {200, 150, HTCLIENT}, {1, 150, HTLEFT},       {398, 150, HTRIGHT},    {200, 298, HTBOTTOM},
        {200, 1, HTTOP},      {1, 1, HTTOPLEFT},      {398, 298, HTBOTTOMRIGHT},
    };
    for (const Case& c : cases) EXPECT_EQ(hit(c.x * s, c.y * s), c.expected) << c.x << "," << c.y;

    window->toggle_maximize();
    EXPECT_TRUE(window->is_maximized());
    // After maximising, the handler takes the new width so its buttons move to the new right end.
    handler_.width = window->size().width;
    EXPECT_EQ(hit(1, 100), HTCLIENT) << "a maximised window has no resize borders";
    window->toggle_maximize();
    EXPECT_FALSE(window->is_maximized());
}

TEST_F(Win32Window_, PointerMessagesReachTheHandlerInWindowPixels) {
    auto window = open(options());
    ASSERT_TRUE(window);
    const float s = window->scale();
    // Client coordinates in lParam are device pixels, so logical points are scaled here.
    auto at = [s](int x, int y) { return MAKELPARAM(static_cast<int>(x * s), static_cast<int>(y * s)); };
    SendMessageW(hwnd_, WM_MOUSEMOVE, 0, at(50, 60));
    SendMessageW(hwnd_, WM_LBUTTONDOWN, MK_LBUTTON, at(52, 61));
    // Capture lets the drag to x = 500, past the 400-pixel width, still reach the window until the
    // release frees it.
    EXPECT_EQ(GetCapture(), hwnd_) << "a press captures the pointer";
    SendMessageW(hwnd_, WM_MOUSEMOVE, MK_LBUTTON, at(500, 61));
    SendMessageW(hwnd_, WM_LBUTTONUP, 0, at(500, 61));
    EXPECT_NE(GetCapture(), hwnd_);
    SendMessageW(hwnd_, WM_RBUTTONDOWN, MK_RBUTTON, at(10, 10));
    SendMessageW(hwnd_, WM_RBUTTONUP, 0, at(10, 10));
    const POINT wheel = screen(static_cast<int>(20 * s), static_cast<int>(40 * s));
    // The wheel position is in screen coordinates. A delta of −WHEEL_DELTA is one notch towards
    // the user.
    SendMessageW(hwnd_, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), MAKELPARAM(wheel.x, wheel.y));
    // The drawn close button: a non-client press and release.
    const POINT close = screen(static_cast<int>(385 * s), static_cast<int>(15 * s));
    // A non-client press on HTCLOSE must reach the handler as an ordinary left press and release
    // at the logical point.
    SendMessageW(hwnd_, WM_NCLBUTTONDOWN, HTCLOSE, MAKELPARAM(close.x, close.y));
    SendMessageW(hwnd_, WM_NCLBUTTONUP, HTCLOSE, MAKELPARAM(close.x, close.y));

    using K = PointerEvent::Kind;
    struct Expected {
        K kind;
        Point at;
        MouseButton button;
        bool left_down;
    };
    // left_down is the left button's state as each event reports it, so the right-button events
    // and the release both show false.
    const Expected expected[] = {
        {K::Move, {50, 60}, MouseButton::Left, false},  {K::Down, {52, 61}, MouseButton::Left, true},
        {K::Move, {500, 61}, MouseButton::Left, true},  {K::Up, {500, 61}, MouseButton::Left, false},
        {K::Down, {10, 10}, MouseButton::Right, false}, {K::Up, {10, 10}, MouseButton::Right, false},
        {K::Wheel, {20, 40}, MouseButton::Left, false}, {K::Down, {385, 15}, MouseButton::Left, true},
        {K::Up, {385, 15}, MouseButton::Left, false},
    };
    std::vector<PointerEvent> events;
    for (const auto& e : handler_.events) {
        // Leave events are dropped so the comparison covers only these nine events.
        if (e.kind != K::Leave) events.push_back(e);
    }
    ASSERT_EQ(events.size(), std::size(expected));
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].kind, expected[i].kind) << i;
        // The 0.51 tolerance covers the truncation to whole device pixels and back.
        EXPECT_NEAR(events[i].position.x, expected[i].at.x, 0.51f) << i;
        EXPECT_NEAR(events[i].position.y, expected[i].at.y, 0.51f) << i;
        if (events[i].kind == K::Down || events[i].kind == K::Up) {
            EXPECT_EQ(events[i].button, expected[i].button) << i;
        }
        EXPECT_EQ(events[i].left_down, expected[i].left_down) << i;
    }
    // Index 6 is the wheel event: one notch towards the user yields wheel_dy 48.
    EXPECT_FLOAT_EQ(events[6].wheel_dy, 48) << "a notch towards the user scrolls towards the end";
}

TEST_F(Win32Window_, PaintsOnlyWhileShownAndNotMinimised) {
    auto window = open(options(true));
    ASSERT_TRUE(window);
    // The window is visible here so that it can paint. The first frame must be at the logical
    // size.
    run_until([&] { return !handler_.painted_sizes.empty(); });
    ASSERT_FALSE(handler_.painted_sizes.empty());
    EXPECT_EQ(handler_.painted_sizes.back(), (Size{400, 300}));

    // The same checks run for both hiding and minimising, through a pointer to each member
    // function.
    for (auto conceal : {&Win32Window::hide, &Win32Window::minimize}) {
        ((*window).*conceal)();
        const std::size_t frames = handler_.painted_sizes.size();
        // While concealed, a redraw request must not make the window want a frame. Five loop
        // turns, each at most 10 ms apart, must paint nothing.
        window->request_redraw();
        EXPECT_FALSE(window->wants_frame());
        int turns = 0;
        run_until([&] { return ++turns > 5; });
        EXPECT_EQ(handler_.painted_sizes.size(), frames);
        // activate shows or restores the window, after which it must paint again.
        window->activate();
        run_until([&] { return handler_.painted_sizes.size() > frames; });
        EXPECT_GT(handler_.painted_sizes.size(), frames) << "shown again, the window paints";
    }
}

TEST_F(Win32Window_, CloseRequestsAskTheHandler) {
    auto window = open(options(true));
    ASSERT_TRUE(window);
    // When the handler refuses, WM_CLOSE still asks it once and the window stays visible.
    handler_.allow_close = false;
    SendMessageW(hwnd_, WM_CLOSE, 0, 0);
    EXPECT_EQ(handler_.close_requests, 1);
    EXPECT_TRUE(IsWindowVisible(hwnd_));
    handler_.allow_close = true;
    // The system menu's close goes through the same question. Once allowed, the window is hidden
    // and wants no further frames.
    SendMessageW(hwnd_, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(handler_.close_requests, 2);
    EXPECT_FALSE(IsWindowVisible(hwnd_));
    EXPECT_FALSE(window->wants_frame());
}

TEST_F(Win32Window_, WakeFromAnotherThreadEndsTheWait) {
    // turns is atomic because the waker thread reads it while the loop thread writes it.
    std::atomic<int> turns{0};
    CountingLoop loop([&](int turn) {
        turns = turn;
        if (turn >= 3) backend_->quit();
    });
    // The waker calls wake every 5 ms, at most 200 times (about 1 s), until three turns have run.
    std::thread waker([&] {
        for (int i = 0; i < 200 && turns < 3; ++i) {
            backend_->wake();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    backend_->run(loop);  // with no deadline only wake-ups end the waits
    waker.join();
    EXPECT_GE(turns.load(), 3);
}

TEST_F(Win32Window_, DeadlinesWakeTheLoop) {
    CountingLoop loop([&](int turn) {
        if (turn >= 4) backend_->quit();
    });
    // The deadline has already passed. Quitting on turn 4 must end the run with exactly four turns
    // counted.
    loop.deadline = std::chrono::steady_clock::now();
    backend_->run(loop);
    EXPECT_EQ(loop.turns, 4);
}

// A size change, then the title bar's hit test and a click before the window paints again: both
// are answered from the layout the window has at its new size (the buttons spread across the
// width, the window buttons at its right end).
TEST(Win32WindowInput, AfterASizeChangeHitsTheNewLayoutBeforeThePaint) {
    auto made = Win32Backend::create();
    ASSERT_TRUE(made.ok()) << made.error().to_string();
    std::unique_ptr<Win32Backend> backend = std::move(*made);
    App app(*backend);
    auto view = app.new_view<test::MovingButtons>();
    auto opened = app.open_window(options(), [&](Window&, App&) { return view.any(); });
    ASSERT_TRUE(opened.ok());
    std::shared_ptr<Window> window = *opened;
    auto* hwnd = static_cast<HWND>(window->native_handle());
    const float scale = static_cast<float>(GetDpiForWindow(hwnd)) / 96.0f;
    // device turns a logical length into rounded device pixels at the window's DPI scale.
    const auto device = [&](float v) { return static_cast<int>(std::lround(v * scale)); };
    (void)window->prepare_frame(window->size());  // the frame at 400 × 300

    // Each size's layout has at (350, 15) and (350, 70) what the frame before it had not.
    struct Case {
        float width;
        LRESULT title_at_350;
        const char* clicked;  // at (350, 70)
    };
    // The window first widens to 700 and then returns to 400. In each case the hit test and click
    // come before any new paint.
    for (const Case& c : {Case{700, HTCAPTION, "b-1"}, Case{400, HTMAXBUTTON, "b-2"}}) {
        view->clicks.clear();
        // The window is resized in device pixels without moving, reordering or activating it.
        // window->size() must already report the new logical width.
        SetWindowPos(hwnd, nullptr, 0, 0, device(c.width), device(300), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        ASSERT_NEAR(window->size().width, c.width, 1);
        POINT title{device(350), device(15)};
        ClientToScreen(hwnd, &title);
        EXPECT_EQ(SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(title.x, title.y)), c.title_at_350) << c.width;
        const LPARAM at = MAKELPARAM(device(350), device(70));
        SendMessageW(hwnd, WM_MOUSEMOVE, 0, at);
        SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(hwnd, WM_LBUTTONUP, 0, at);
        // Exactly one button, the one the new layout puts at (350, 70), must register the click.
        EXPECT_EQ(view->clicks, std::vector<std::string>{c.clicked}) << c.width;
    }
}

// Clicks that wait in the queue while a clipboard read holds the thread are handled after it,
// dated no later than its end; a click posted after it is dated after.
TEST_F(Win32Window_, InputQueuedDuringAClipboardReadIsDatedBeforeItsEnd) {
    auto window = open(options());
    ASSERT_TRUE(window);
    const auto downs = [&] {
        std::vector<std::chrono::steady_clock::time_point> times;
        for (const PointerEvent& e : handler_.events) {
            if (e.kind == PointerEvent::Kind::Down) times.push_back(e.time);
        }
        return times;
    };
    // PostMessageW queues the click without handling it, so it waits behind the blocking clipboard
    // read.
    const auto click = [&] {
        PostMessageW(hwnd_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 40));
        PostMessageW(hwnd_, WM_LBUTTONUP, 0, MAKELPARAM(20, 40));
    };
    click();
    (void)backend_->read_clipboard_text(1024);
    const auto end = std::chrono::steady_clock::now();
    run_until([&] { return downs().size() == 1; });
    ASSERT_EQ(downs().size(), 1u);
    // The first press is handled after end, yet its timestamp must be at or before end. It must be
    // dated from when it was queued, not when the loop reached it.
    EXPECT_LE(downs()[0], end);

    // The pause makes the second click's post time clearly later than end.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    click();
    run_until([&] { return downs().size() == 2; });
    ASSERT_EQ(downs().size(), 2u);
    EXPECT_GT(downs()[1], end);
}

TEST_F(Win32Window_, ClipboardCarriesUnicodeText) {
    // The text includes a character outside the Basic Multilingual Plane, which needs a surrogate
    // pair in UTF-16.
    const std::string text = "Grüße → 30° ✓ 𝄞";
    EXPECT_TRUE(backend_->write_clipboard(text).ok());
    EXPECT_EQ(backend_->read_clipboard(), text);
    // Other programs see UTF-16.
    ASSERT_TRUE(OpenClipboard(nullptr));
    // The handle belongs to the clipboard, so it is only locked and unlocked, never freed.
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(data, nullptr);
    const auto* wide = static_cast<const char16_t*>(GlobalLock(data));
    EXPECT_EQ(std::u16string(wide), u"Grüße → 30° ✓ 𝄞");
    GlobalUnlock(data);
    CloseClipboard();
}

}  // namespace
}  // namespace tindrale::gui
