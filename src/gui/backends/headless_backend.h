#pragma once
// The headless backend: windows without a display. A frame is painted by the Cairo painter into
// an image surface of the window's size, which becomes an RGBA image or a PNG file. Tests drive
// it deterministically: they send pointer events, resize and close windows, run due work once and
// render frames when they choose; `run` is the ordinary loop for callers that want one.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gui/backend.h"
#include "gui/backends/cairo_painter.h"
#include "gui/backends/ft_text_system.h"

namespace tindrale::gui::backends {

class HeadlessBackend;

class HeadlessWindow final : public PlatformWindow {
public:
    ~HeadlessWindow() override;

    void request_redraw() override { redraw_requested_ = true; }
    void set_cursor(Cursor cursor) override { cursor_ = cursor; }
    void show() override { visible_ = true; }
    void hide() override { visible_ = false; }
    void activate() override { ++activations_; }
    void minimize() override { minimized_ = true; }
    void toggle_maximize() override { maximized_ = !maximized_; }
    bool is_maximized() const override { return maximized_; }
    void start_drag_move() override { ++drag_moves_; }
    Size size() const override { return size_; }
    void* native_handle() const override { return nullptr; }

    // Paints one frame at the window's size (whole pixels, at least 1 × 1) on an opaque black
    // background and clears the redraw request. The window keeps its pixels between frames, so
    // only what changed is painted again.
    void draw();
    // The next draw() paints the whole window on the pixels it keeps, as an on-screen window does
    // when the window system lost what it showed.
    void repaint_all() {
        repaint_all_ = true;
        redraw_requested_ = true;
    }
    // draw(), then the pixels.
    Image render();
    bool save_png(const std::filesystem::path& path);

    void send_pointer(const PointerEvent& event);
    void resize(Size size);  // tells the handler, then asks for a redraw
    // What the close button of a real window does: asks the handler and closes when it agrees.
    bool request_close();

    const WindowOptions& options() const { return options_; }
    bool redraw_requested() const { return redraw_requested_; }
    Cursor cursor() const { return cursor_; }
    bool visible() const { return visible_; }
    bool minimized() const { return minimized_; }
    bool closed() const { return closed_; }
    int activations() const { return activations_; }
    int drag_moves() const { return drag_moves_; }
    // The pixels of the last frame drawn.
    std::optional<Image> last_frame() const;
    // What the last frame painted: the changed areas, or nothing when it painted everything.
    const std::optional<std::vector<Rect>>& last_areas() const { return last_areas_; }

private:
    friend class HeadlessBackend;
    HeadlessWindow(HeadlessBackend& backend, const WindowOptions& options, WindowHandler& handler);
    // A usable size (finite, at most 16384) raised to the minimum size, as a window manager would.
    Size fitted(Size size) const;
    // A redraw was asked for and the window is on screen.
    bool wants_frame() const;

    HeadlessBackend* backend_;
    WindowOptions options_;
    WindowHandler& handler_;
    Size size_;
    Cursor cursor_ = Cursor::Arrow;
    bool redraw_requested_ = true;
    bool repaint_all_ = false;
    bool visible_ = true;
    bool minimized_ = false;
    bool maximized_ = false;
    bool closed_ = false;
    int activations_ = 0;
    int drag_moves_ = 0;
    // The last frame's pixels, kept for the next frame.
    cairo_surface_t* surface_ = nullptr;
    std::optional<std::vector<Rect>> last_areas_;
};

class HeadlessBackend final : public Backend {
public:
    HeadlessBackend();
    ~HeadlessBackend() override;

    std::unique_ptr<PlatformWindow> open_window(const WindowOptions& options, WindowHandler& handler) override;
    TextSystem& text_system() override { return text_; }
    // Until quit(): runs due work, renders windows that asked for a redraw (kept as their last
    // frame) and waits for the next deadline or wake().
    void run(LoopHandler& handler) override;
    void quit() override;
    void wake() override;
    ClipboardText read_clipboard_text(std::size_t max_bytes) override;
    Result<void, ClipboardError> write_clipboard(const std::string& text) override;
    // While set, clipboard writes fail with this reason and leave the clipboard as it was.
    void fail_clipboard_writes(std::optional<std::string> reason) { clipboard_error_ = std::move(reason); }

    // One turn of the loop without waiting: runs due work once and renders the windows that asked
    // for a redraw. Returns the handler's next deadline.
    std::optional<std::chrono::steady_clock::time_point> run_once(LoopHandler& handler);

    std::vector<HeadlessWindow*> windows() const { return windows_; }
    bool quit_requested() const;

private:
    friend class HeadlessWindow;
    FtTextSystem text_;
    ShadowCache shadows_;
    BoxCache boxes_;
    std::vector<HeadlessWindow*> windows_;
    std::optional<std::string> clipboard_;
    std::optional<std::string> clipboard_error_;

    mutable std::mutex mutex_;
    std::condition_variable wake_cv_;
    bool quit_ = false;
    bool woken_ = false;
};

// Renders a painting callback into an image of `size`, as a headless window would.
Image render_image(Size size, ShadowCache* shadows, const std::function<void(Painter&)>& paint,
                   BoxCache* boxes = nullptr);

}  // namespace tindrale::gui::backends
