// The SDL backend against a real X server. These tests run when DISPLAY is set; CTest runs them
// on a private Xvfb server (run_in_xvfb.py) and they skip elsewhere.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gui/backends/sdl_cairo_backend.h"
#include "gui/backends/x11_clipboard.h"
#include "gui_render/clipboard_owner.h"
#include "render_support.h"
#include "x_damage_probe.h"
#include "x_error_handler.h"

namespace tindrale::gui::backends {
namespace {

using test::CountingLoop;
using test::RecordingHandler;

SDL_Window* sdl_window(PlatformWindow& window) { return static_cast<SDL_Window*>(window.native_handle()); }

bool shown(PlatformWindow& window) { return (SDL_GetWindowFlags(sdl_window(window)) & SDL_WINDOW_SHOWN) != 0; }

SDL_Event button_event(std::uint32_t window_id, std::uint32_t type, std::uint8_t button, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = window_id;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
}

class Sdl : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        // Xvfb now and then resets a new connection while it is busy; a display that stays
        // unavailable still fails.
        auto created = SdlCairoBackend::create();
        for (int attempt = 1; !created.ok() && attempt < 5; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            created = SdlCairoBackend::create();
        }
        ASSERT_TRUE(created.ok()) << created.error().to_string();
        backend_ = std::move(*created);
    }

    std::unique_ptr<PlatformWindow> open(RecordingHandler& handler, bool visible = true) {
        WindowOptions options;
        options.title = "sdl test";
        options.size = {320, 200};
        options.min_size = {200, 150};
        options.visible = visible;
        auto window = backend_->open_window(options, handler);
        EXPECT_TRUE(window);
        return window;
    }

    std::uint32_t id(PlatformWindow& window) { return SDL_GetWindowID(sdl_window(window)); }

    void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

    // Two turns of the loop; `on_turn` runs at the start of each. Without a deadline the loop
    // sleeps between them until an event or a wake arrives.
    void two_turns(std::function<void(int)> on_turn,
                   std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt) {
        CountingLoop loop([&](int turn) {
            on_turn(turn);
            if (turn == 2) backend_->quit();
        });
        loop.deadline = deadline;
        backend_->run(loop);
    }

    // Two turns without sleeping: handles the events queued so far and paints.
    void pump() {
        two_turns([](int) {}, std::chrono::steady_clock::now());
    }

    std::unique_ptr<SdlCairoBackend> backend_;
};

TEST_F(Sdl, OpensAtTheRequestedSizeAndPaints) {
    RecordingHandler handler;
    auto window = open(handler);
    EXPECT_EQ(window->size(), (Size{320, 200}));
    EXPECT_FALSE(window->is_maximized());
    int min_w = 0, min_h = 0;
    SDL_GetWindowMinimumSize(sdl_window(*window), &min_w, &min_h);
    EXPECT_EQ(min_w, 200);
    EXPECT_EQ(min_h, 150);
    pump();
    ASSERT_FALSE(handler.painted_sizes.empty());
    EXPECT_EQ(handler.painted_sizes.front(), (Size{320, 200}));
}

TEST_F(Sdl, HiddenWindowIsNotPaintedUntilShown) {
    RecordingHandler handler;
    auto window = open(handler, false);
    EXPECT_FALSE(shown(*window));
    pump();
    EXPECT_TRUE(handler.painted_sizes.empty());
    window->show();
    pump();
    EXPECT_FALSE(handler.painted_sizes.empty());
}

TEST_F(Sdl, HiddenWindowAskingForARedrawLetsTheLoopSleep) {
    RecordingHandler handler;
    auto window = open(handler, false);
    pump();
    window->request_redraw();
    // Nothing is due and the window cannot be painted: the loop waits for the wake.
    std::thread waker;
    std::chrono::steady_clock::time_point woken, second_turn;
    two_turns([&](int turn) {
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
    waker.join();
    EXPECT_GE(second_turn, woken);
    EXPECT_TRUE(handler.painted_sizes.empty());
}

TEST_F(Sdl, PointerEventsArriveInWindowPixels) {
    RecordingHandler handler;
    auto window = open(handler);
    const std::uint32_t wid = id(*window);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = wid;
    e.motion.x = 40;
    e.motion.y = 30;
    e.motion.state = SDL_BUTTON_LMASK;
    push(e);
    push(button_event(wid, SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 41, 31));
    push(button_event(wid, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 5, 6));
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
    RecordingHandler handler;
    auto window = open(handler);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id(*window);
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    push(e);
    pump();
    EXPECT_EQ(handler.close_requests, 1);
    EXPECT_TRUE(shown(*window));

    handler.allow_close = true;
    push(e);
    pump();
    EXPECT_EQ(handler.close_requests, 2);
    EXPECT_FALSE(shown(*window));
}

TEST_F(Sdl, ResizeReachesTheHandler) {
    RecordingHandler handler;
    auto window = open(handler);
    pump();
    SDL_SetWindowSize(sdl_window(*window), 400, 260);
    // The X server answers with a configure event; give it a few turns.
    for (int i = 0; i < 50 && handler.resizes.empty(); ++i) two_turns([](int) { SDL_Delay(10); });
    ASSERT_FALSE(handler.resizes.empty());
    EXPECT_EQ(handler.resizes.back(), (Size{400, 260}));
    EXPECT_EQ(window->size(), (Size{400, 260}));
}

TEST_F(Sdl, WakeFromAnotherThreadEndsTheWait) {
    std::thread waker;
    int turns = 0;
    two_turns([&](int turn) {
        turns = turn;
        if (turn == 1) {
            waker = std::thread([this] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                backend_->wake();
            });
        }
    });  // without the wake this would wait forever
    waker.join();
    EXPECT_EQ(turns, 2);
}

TEST_F(Sdl, LeavesTheScreenSaverAlone) {
    // SDL keeps the screen from blanking by default, which a window in the tray must not do.
    RecordingHandler handler;
    auto window = open(handler, false);
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());
}

TEST_F(Sdl, ClipboardRoundTrip) {
    RecordingHandler handler;
    auto window = open(handler);
    EXPECT_TRUE(backend_->write_clipboard("[profile]\nname = \"Pad · 1\"").ok());
    EXPECT_EQ(backend_->read_clipboard(), "[profile]\nname = \"Pad · 1\"");
}

// Another program's clipboard text of any size, put there with xclip: X hands a large one over in
// pieces, which SDL alone reads as no text at all.
TEST_F(Sdl, ClipboardTextFromAnotherProgramOfAnySize) {
    if (std::system("command -v xclip >/dev/null 2>&1") != 0) GTEST_SKIP() << "xclip is not installed";
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("tindrale-clip-" + std::to_string(::getpid()) + ".txt");
    const auto offer = [&](std::size_t size) {
        std::string text(size, ' ');
        for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7919 + i / 4096) % 26);
        std::ofstream(file, std::ios::binary) << text;
        const unsigned long before = x11_clipboard_owner(nullptr);
        EXPECT_EQ(std::system(("xclip -selection clipboard -i '" + file.string() + "' >/dev/null 2>&1").c_str()), 0);
        for (int i = 0; i < 500 && x11_clipboard_owner(nullptr) == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_NE(x11_clipboard_owner(nullptr), before) << "xclip did not take the clipboard";
        return text;
    };
    constexpr std::size_t kLimit = std::size_t{1} << 20;
    using Kind = ClipboardText::Kind;
    struct Case {
        std::size_t size;
        Kind kind;
    };
    for (const Case c : {Case{12, Kind::Text}, Case{kLimit, Kind::Text}, Case{kLimit + 1, Kind::TooLarge},
                         Case{3 * kLimit, Kind::TooLarge}}) {
        const std::string text = offer(c.size);
        const ClipboardText read = backend_->read_clipboard_text(kLimit);
        EXPECT_EQ(read.kind, c.kind) << c.size;
        if (c.kind == Kind::Text) {
            EXPECT_TRUE(read.text == text) << c.size;
        } else {
            // A refused text was still taken to its end: its owner serves it again, whole.
            EXPECT_TRUE(backend_->read_clipboard() == text) << c.size;
        }
    }
    std::filesystem::remove(file);
    // This program's own text comes back through SDL; the xclip left behind loses the clipboard.
    EXPECT_TRUE(backend_->write_clipboard("own").ok());
    EXPECT_EQ(backend_->read_clipboard_text(kLimit), (ClipboardText{Kind::Text, "own"}));
}

// ---- clipboard owners that answer badly, slowly or with harm ----

std::unique_ptr<test::ClipboardOwner> own_clipboard(std::vector<std::string> args) {
    return test::ClipboardOwner::start(TINDRALE_X_CLIPBOARD_OWNER, std::move(args));
}

constexpr std::size_t kProfileLimit = std::size_t{1} << 20;

// Only UTF8_STRING bytes are text, in the whole answer and in every piece of one in pieces.
TEST_F(Sdl, ClipboardAnswersOtherThanUtf8BytesAreNoText) {
    const std::string profile = "name = \"Race\"\n[settings]\nemulation = \"DualSense\"\n";
    using Kind = ClipboardText::Kind;
    struct Case {
        std::vector<std::string> owner;
        ClipboardText read;
    };
    const std::vector<Case> cases = {
        {{"text", profile}, {Kind::Text, profile}},
        {{"incr", profile}, {Kind::Text, profile}},
        {{"format32", profile}, {}},
        {{"incr-type", profile}, {}},
        // An empty text is still text; what it is worth is the caller's to say.
        {{"text", ""}, {Kind::Text, ""}},
    };
    for (const Case& c : cases) {
        auto owner = own_clipboard(c.owner);
        ASSERT_TRUE(owner) << c.owner[0];
        EXPECT_EQ(backend_->read_clipboard_text(kProfileLimit), c.read) << c.owner[0];
        EXPECT_EQ(owner->count("request"), 1) << c.owner[0];
    }
}

// However an owner paces the pieces of a text that does not end, the read ends at its limit: the
// pieces it took are bounded by the limit, and one as fast as they are asked for by a guard
// against a hang.
TEST_F(Sdl, ClipboardReadEndsAtItsLimitHoweverTheOwnerPacesIt) {
    for (const int interval : {100, 1900, 0}) {
        auto owner = own_clipboard({"drip", std::to_string(interval)});
        ASSERT_TRUE(owner) << interval;
        const auto started = std::chrono::steady_clock::now();
        const ClipboardText read = backend_->read_clipboard_text(kProfileLimit);
        const auto took = std::chrono::steady_clock::now() - started;
        owner->stop();
        EXPECT_NE(read.kind, ClipboardText::Kind::Text) << interval;
        const int pieces = owner->count("piece");
        EXPECT_GE(pieces, 1) << interval;
        if (interval > 0) {
            EXPECT_LE(pieces, kClipboardReadLimit / std::chrono::milliseconds(interval) + 1) << interval;
        } else {
            EXPECT_LT(took, 5 * kClipboardReadLimit);
        }
    }
}

// An owner that destroys the reader's window: the errors that follow on the reader's connection
// end the read with no text, not the process, and the process's handler is put back untouched.
TEST_F(Sdl, ClipboardOwnerDestroyingTheReadersWindowEndsOnlyTheRead) {
    auto owner = own_clipboard({"destroy"});
    ASSERT_TRUE(owner);
    using Swap = test::XErrorHandlerSwap;
    for (const Swap::Kind kind : {Swap::Kind::XlibDefault, Swap::Kind::Counting}) {
        Swap handler(kind);
        EXPECT_EQ(backend_->read_clipboard_text(kProfileLimit), ClipboardText{});
        EXPECT_TRUE(handler.installed());
        EXPECT_EQ(Swap::errors(), 0);
    }
    EXPECT_EQ(owner->count("request"), 2);
}

// The process's memory in KiB, as /proc/self/status gives `field` (VmRSS, VmHWM); -1 without it.
long long memory_kib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::atoll(line.c_str() + field.size() + 1);
    }
    return -1;
}

// While an owner drips pieces, another client changes a property of the reader's window as fast
// as the server takes it: the read still ends near its limit with no text, and the events it is
// sent are not piled up in the reader's memory.
TEST_F(Sdl, ClipboardReadFloodedByAnotherClientEndsInTimeWithinBoundedMemory) {
    if (memory_kib("VmHWM") < 0) GTEST_SKIP() << "no /proc/self/status";
    auto owner = own_clipboard({"flood", "100"});
    ASSERT_TRUE(owner);
    // The peak starts again from what the process holds now, so the read's own peak shows.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long long peak_before = memory_kib("VmHWM");
    const auto started = std::chrono::steady_clock::now();
    const ClipboardText read = backend_->read_clipboard_text(kProfileLimit);
    const auto took = std::chrono::steady_clock::now() - started;
    const long long growth_kib = memory_kib("VmHWM") - peak_before;
    owner->stop();
    ASSERT_EQ(owner->count("flooding"), 1) << "the flood did not reach the reader's window";
    EXPECT_EQ(read, ClipboardText{});
    // Generous for a sanitizer build: the read itself ends by kClipboardReadLimit.
    EXPECT_LT(took, 2 * kClipboardReadLimit);
    EXPECT_LT(growth_kib, 64 * 1024);
}

// Clicks that arrive while a read holds the thread are handled after it, dated before its end;
// a click after it is dated after.
TEST_F(Sdl, InputArrivingDuringAClipboardReadIsDatedBeforeItsEnd) {
    RecordingHandler handler;
    auto window = open(handler);
    for (int i = 0; i < 3; ++i) pump();
    int x = 0, y = 0;
    SDL_GetWindowPosition(sdl_window(*window), &x, &y);
    const std::string click = std::string(TINDRALE_XTEST_POINTER) + " move " + std::to_string(x + 100) + " " +
                              std::to_string(y + 100) + " press release";
    auto owner = own_clipboard({"drip", "100"});
    ASSERT_TRUE(owner);
    std::thread during([&] { EXPECT_EQ(std::system(("sleep 0.5; " + click).c_str()), 0); });
    EXPECT_EQ(backend_->read_clipboard_text(kProfileLimit), ClipboardText{});
    const auto end = std::chrono::steady_clock::now();
    during.join();
    const auto downs = [&] {
        std::vector<std::chrono::steady_clock::time_point> times;
        for (const PointerEvent& e : handler.events) {
            if (e.kind == PointerEvent::Kind::Down) times.push_back(e.time);
        }
        return times;
    };
    pump();
    ASSERT_EQ(downs().size(), 1u) << "the click during the read did not arrive";
    EXPECT_LE(downs()[0], end);

    EXPECT_EQ(std::system(click.c_str()), 0);
    for (int i = 0; i < 50 && downs().size() < 2; ++i) {
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(downs().size(), 2u);
    EXPECT_GT(downs()[1], end);
}

TEST_F(Sdl, PresentsOnlyTheAreasThatChanged) {
    RecordingHandler handler;
    auto window = open(handler);
    handler.window = window.get();
    // Mapping the window exposes it; let those frames pass.
    for (int i = 0; i < 3; ++i) pump();
    auto probe = test::DamageProbe::watch(sdl_window(*window));
    ASSERT_TRUE(probe) << "no DAMAGE extension";
    probe->take();

    struct Case {
        const char* name;
        std::optional<std::vector<Rect>> areas;
        long pixels;  // what the X server sees repainted
    };
    const std::vector<Case> cases = {
        {"two areas", std::vector<Rect>{{40, 30, 20, 10}, {100, 120, 30, 30}}, 200 + 900},
        {"nothing changed", std::vector<Rect>{}, 0},
        {"the whole window", std::nullopt, 320 * 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handler.areas = c.areas;
        const int prepared = handler.prepared_frames;
        const std::size_t painted = handler.painted_sizes.size();
        window->request_redraw();
        pump();
        EXPECT_EQ(handler.prepared_frames, prepared + 1);
        EXPECT_EQ(handler.painted_sizes.size(), painted + (c.pixels > 0 ? 1u : 0u));
        const std::vector<Rect> damaged = probe->take();
        EXPECT_EQ(test::covered_pixels(damaged, 320, 200), c.pixels);
        if (c.areas) {
            for (const Rect& d : damaged) {
                const bool inside = std::any_of(c.areas->begin(), c.areas->end(), [&](const Rect& a) {
                    return d.x >= a.x && d.y >= a.y && d.right() <= a.right() && d.bottom() <= a.bottom();
                });
                EXPECT_TRUE(inside) << d.x << "," << d.y << " " << d.width << "x" << d.height;
            }
        }
    }

    // An expose repaints and presents everything without asking what changed.
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id(*window);
    e.window.event = SDL_WINDOWEVENT_EXPOSED;
    push(e);
    handler.areas = std::vector<Rect>{{0, 0, 1, 1}};
    const int prepared = handler.prepared_frames;
    pump();  // handles the event
    pump();  // paints
    EXPECT_EQ(handler.prepared_frames, prepared);
    EXPECT_EQ(test::covered_pixels(probe->take(), 320, 200), 320 * 200);
}

TEST_F(Sdl, WindowStateCalls) {
    RecordingHandler handler;
    auto window = open(handler);
    window->set_cursor(Cursor::PointingHand);
    SDL_Cursor* hand = SDL_GetCursor();
    window->set_cursor(Cursor::Arrow);
    EXPECT_NE(SDL_GetCursor(), hand);
    window->set_cursor(Cursor::PointingHand);
    EXPECT_EQ(SDL_GetCursor(), hand);
    window->activate();
    window->hide();
    EXPECT_FALSE(shown(*window));
    window->show();
    EXPECT_TRUE(shown(*window));
    // Without a window manager there is no move to hand over; following the pointer is harmless.
    window->start_drag_move();
    pump();
}

}  // namespace
}  // namespace tindrale::gui::backends
