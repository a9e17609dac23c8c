#pragma once
// The backend contract: a backend (sdl_cairo, headless, later win32_d2d) provides the event loop,
// windows, a Painter for each frame, a TextSystem and the clipboard. The framework (App, views,
// elements, layout, events, executor) is written only against these interfaces.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"
#include "gui/geometry.h"
#include "gui/painter.h"
#include "gui/text.h"

namespace tindrale::gui {

// Why text did not reach the clipboard, as the backend's system put it (naming the failing call
// where it gives one).
struct ClipboardError {
    std::string reason;

    const std::string& to_string() const { return reason; }
    bool operator==(const ClipboardError&) const = default;
};

// The longest a clipboard read waits on the clipboard's owner, however it hands the text over.
inline constexpr std::chrono::milliseconds kClipboardReadLimit{2000};

// What a clipboard read found: its text, no text at all, or a text larger than the reader takes.
struct ClipboardText {
    enum class Kind : std::uint8_t { Text, NoText, TooLarge };
    Kind kind = Kind::NoText;
    std::string text;  // with Kind::Text

    // The text, or nullopt when there was none or it was too large.
    std::optional<std::string> take_text() && {
        if (kind != Kind::Text) return std::nullopt;
        return std::move(text);
    }
    bool operator==(const ClipboardText&) const = default;
};

enum class Cursor { Arrow, PointingHand };
enum class MouseButton { Left, Right, Middle };

struct PointerEvent {
    enum class Kind { Move, Down, Up, Wheel, Leave } kind = Kind::Move;
    Point position;                       // window pixels
    MouseButton button = MouseButton::Left;  // Down and Up
    bool left_down = false;               // state of the left button during the event
    float wheel_dy = 0;                   // Wheel: pixels, positive scrolls content up (towards its end)
    // When the window system took the event, which may be long before it is handled: input waits
    // while the main thread is held. An event the program makes itself is taken when made.
    std::chrono::steady_clock::time_point time = std::chrono::steady_clock::now();
};

// An RGBA image, 8 bits per channel, straight alpha, rows top to bottom.
struct Image {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

struct WindowOptions {
    std::string title;
    Size size{800, 600};      // logical pixels, centred on the primary display
    Size min_size{0, 0};
    bool visible = true;
    std::optional<Image> icon;
};

// What a point of the window is to the window system: the client-drawn title bar's drag area
// (caption) or one of its window buttons, or ordinary content.
enum class WindowArea { Client, Caption, Minimize, Maximize, Close };

// Implemented by the framework for each window it opens; called by the backend on the main thread.
class WindowHandler {
public:
    virtual ~WindowHandler() = default;
    // Paints the frame that prepare_frame() built, or else builds and paints a whole new frame.
    // After prepare_frame() returned areas, what lies outside them need not be painted.
    virtual void paint(Painter& painter, Size size) = 0;
    // For backends that keep the window's pixels from one frame to the next: builds the next frame
    // and returns the window areas (whole pixels) that differ from the last frame painted, or
    // nothing when the whole window must be painted. The backend then clears those areas, clips
    // the painter to them, calls paint() once and presents only them; with no areas it paints
    // nothing. Backends that paint whole frames just call paint().
    virtual std::optional<std::vector<Rect>> prepare_frame(Size size) {
        (void)size;
        return std::nullopt;
    }
    virtual void pointer(const PointerEvent& event) = 0;
    virtual bool close_requested() = 0;  // true: the backend closes the window
    virtual void resized(Size size) = 0;
    // For backends whose window system must know where the drawn title bar's parts are. Answered
    // from the layout for the size last given to resized(), which it may build.
    virtual WindowArea area_at(Point) { return WindowArea::Client; }
};

class PlatformWindow {
public:
    virtual ~PlatformWindow() = default;
    virtual void request_redraw() = 0;
    virtual void set_cursor(Cursor cursor) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void activate() = 0;
    virtual void minimize() = 0;
    virtual void toggle_maximize() = 0;
    virtual bool is_maximized() const = 0;
    // Starts a system move of the window from the current pointer press (client-drawn title bar).
    virtual void start_drag_move() = 0;
    virtual Size size() const = 0;
    virtual void* native_handle() const = 0;
};

// Implemented by the framework; the backend calls it between event batches.
class LoopHandler {
public:
    virtual ~LoopHandler() = default;
    // Runs due timers and posted tasks; returns when the loop must next wake up at the latest.
    virtual std::optional<std::chrono::steady_clock::time_point> run_due_work() = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual std::unique_ptr<PlatformWindow> open_window(const WindowOptions& options, WindowHandler& handler) = 0;
    virtual TextSystem& text_system() = 0;
    // Runs until quit(): dispatches window events, calls `handler.run_due_work()` and sleeps until
    // the next OS event, the returned deadline, or wake().
    virtual void run(LoopHandler& handler) = 0;
    virtual void quit() = 0;
    virtual void wake() = 0;  // thread-safe
    // The clipboard's text when it has at most `max_bytes` bytes of UTF-8. A larger one is
    // TooLarge, also where the system hands it over in pieces: no more than about `max_bytes` is
    // held at a time. Where the backend waits on the clipboard's owner itself, the read holds the
    // main thread for at most kClipboardReadLimit, and a text not whole by then is no text. Pointer
    // input that arrived during the read is dated no later than the moment it returns.
    virtual ClipboardText read_clipboard_text(std::size_t max_bytes) = 0;
    // The clipboard's text whatever its size; nullopt when it holds none.
    std::optional<std::string> read_clipboard() { return read_clipboard_text(SIZE_MAX).take_text(); }
    // Puts plain text on the clipboard.
    virtual Result<void, ClipboardError> write_clipboard(const std::string& text) = 0;
};

}  // namespace tindrale::gui
