#pragma once
// The Windows backend (win32_d2d): Win32 windows painted with Direct2D, text by DirectWrite.
// The process is per-monitor DPI aware: window pixels are logical pixels scaled by the window's
// monitor DPI, and a move to a monitor of another DPI re-lays the window out. The whole window is
// client area; the framework draws the title bar and the window answers WM_NCHITTEST with the
// caption, the window buttons (from the framework's hit test) and resize borders, so the system
// moves, snaps and resizes it as a captioned window. A hidden message window carries wake-ups,
// so they also arrive while the system runs a modal move or resize loop.

#include <windows.h>

#include <d2d1.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "gui/backend.h"
#include "gui/backends/tick_dating.h"
#include "gui/backends/win32_d2d/com_ptr.h"
#include "gui/backends/win32_d2d/d2d_painter.h"
#include "gui/backends/win32_d2d/dwrite_text_system.h"

namespace tindrale::gui::backends {

class Win32Backend;

class Win32Window final : public PlatformWindow {
public:
    ~Win32Window() override;

    void request_redraw() override { redraw_requested_ = true; }
    void set_cursor(Cursor cursor) override;
    void show() override;
    void hide() override;
    void activate() override;
    void minimize() override;
    void toggle_maximize() override;
    bool is_maximized() const override;
    void start_drag_move() override;
    Size size() const override;
    void* native_handle() const override { return hwnd_; }  // the HWND

    // Device pixels per window pixel.
    float scale() const { return static_cast<float>(dpi_) / 96.0f; }
    // A redraw was asked for and the window is on screen (not hidden, not minimised).
    bool wants_frame() const;

private:
    friend class Win32Backend;
    Win32Window(Win32Backend& backend, WindowHandler& handler, Size min_size);
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT hit_test(POINT screen) const;
    Point to_window(POINT client) const;
    void send_pointer(PointerEvent::Kind kind, Point position, MouseButton button = MouseButton::Left);
    // When the system took the message being handled.
    std::chrono::steady_clock::time_point message_time() const;
    void paint();
    void resize_target();

    Win32Backend* backend_;
    WindowHandler& handler_;
    HWND hwnd_ = nullptr;
    HICON icon_ = nullptr;
    UINT dpi_ = 96;
    Size min_size_;
    ComPtr<ID2D1HwndRenderTarget> target_;
    D2DResources resources_;
    bool redraw_requested_ = true;
    bool closed_ = false;
    bool left_down_ = false;
    bool tracking_leave_ = false;
    bool tracking_nonclient_leave_ = false;
    bool in_size_move_ = false;
    Cursor cursor_ = Cursor::Arrow;
};

class Win32Backend final : public Backend {
public:
    static Result<std::unique_ptr<Win32Backend>, Win32GuiError> create();
    ~Win32Backend() override;

    std::unique_ptr<PlatformWindow> open_window(const WindowOptions& options, WindowHandler& handler) override;
    TextSystem& text_system() override { return *text_; }
    void run(LoopHandler& handler) override;
    void quit() override;
    void wake() override;
    ClipboardText read_clipboard_text(std::size_t max_bytes) override;
    Result<void, ClipboardError> write_clipboard(const std::string& text) override;

    ID2D1Factory* d2d_factory() const { return d2d_.Get(); }
    DWriteTextSystem& dwrite() { return *text_; }
    // Failures of open_window (it returns null) are kept here.
    const std::optional<Win32GuiError>& last_error() const { return last_error_; }

private:
    friend class Win32Window;
    Win32Backend() = default;
    static LRESULT CALLBACK message_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    // One turn of work: due timers and tasks, then frames for the windows that want one.
    std::optional<std::chrono::steady_clock::time_point> pump();
    bool open_clipboard() const;
    ClipboardText read_clipboard_now(std::size_t max_bytes);

    ComPtr<ID2D1Factory> d2d_;
    std::unique_ptr<DWriteTextSystem> text_;
    HWND message_window_ = nullptr;
    std::vector<Win32Window*> windows_;
    TickDating input_dates_;
    LoopHandler* loop_ = nullptr;
    bool pumping_ = false;
    std::atomic<bool> quit_{false};
    std::atomic<bool> wake_pending_{false};
    std::optional<Win32GuiError> last_error_;
};

}  // namespace tindrale::gui::backends
