#pragma once
// The Linux window backend (sdl_cairo): SDL2 windows and input, frames painted by the Cairo
// painter straight into the window's surface. Windows are borderless (the framework draws the
// title bar) and resizable from their edges; a press on the drawn title bar moves the window
// through the window manager (_NET_WM_MOVERESIZE) or, without one, by following the pointer.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "common/result.h"
#include "gui/backend.h"
#include "gui/backends/cairo_painter.h"
#include "gui/backends/ft_text_system.h"
#include "gui/backends/tick_dating.h"

struct SDL_Window;
struct SDL_Cursor;
struct SDL_Surface;
union SDL_Event;
struct SDL_WindowEvent;
struct SDL_MouseMotionEvent;
struct SDL_MouseButtonEvent;
struct SDL_MouseWheelEvent;

namespace tindrale::gui::backends {

struct SdlError {
    std::string call;
    std::string message;
    std::string to_string() const;  // "SDL {call} failed: {message}"
};

class SdlCairoBackend;

class SdlCairoWindow final : public PlatformWindow {
public:
    ~SdlCairoWindow() override;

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
    void* native_handle() const override;  // the SDL_Window

private:
    friend class SdlCairoBackend;
    SdlCairoWindow(SdlCairoBackend& backend, SDL_Window* window, WindowHandler& handler);
    // Paints what changed since the last frame (everything when the surface is new or was
    // exposed) and presents only that.
    void paint();
    bool start_wm_move();
    // A redraw was asked for and the window is on screen.
    bool wants_frame() const;
    // The next frame paints and presents the whole window.
    void repaint_all() {
        redraw_requested_ = true;
        pixels_kept_ = false;
    }

    SdlCairoBackend* backend_;
    SDL_Window* window_;
    WindowHandler& handler_;
    bool redraw_requested_ = true;
    // The window surface (or `staging_`) still holds the last frame painted.
    bool pixels_kept_ = false;
    SDL_Surface* last_target_ = nullptr;
    int last_width_ = 0, last_height_ = 0;
    // Where frames are painted when the window surface's format is not one Cairo paints into.
    cairo_surface_t* staging_ = nullptr;
    bool closed_ = false;
    bool left_down_ = false;
    // Where the last left press happened, in window pixels; a title bar move starts from there.
    int press_x_ = 0, press_y_ = 0;
    // Following the pointer ourselves when no window manager moves the window.
    bool manual_drag_ = false;
};

class SdlCairoBackend final : public Backend {
public:
    // Fails when SDL's video subsystem cannot start (no display).
    static Result<std::unique_ptr<SdlCairoBackend>, SdlError> create();
    ~SdlCairoBackend() override;

    std::unique_ptr<PlatformWindow> open_window(const WindowOptions& options, WindowHandler& handler) override;
    TextSystem& text_system() override { return text_; }
    void run(LoopHandler& handler) override;
    void quit() override;
    void wake() override;
    ClipboardText read_clipboard_text(std::size_t max_bytes) override;
    Result<void, ClipboardError> write_clipboard(const std::string& text) override;

    // Failures of open_window (it returns null) are kept here.
    const std::optional<SdlError>& last_error() const { return last_error_; }

private:
    friend class SdlCairoWindow;
    SdlCairoBackend() = default;
    // Waits up to `timeout_ms` (forever when negative) for the next event; false when the wait
    // ended without one (a timer is due, a wake came, or the event was SDL's own).
    bool wait_for_event(int timeout_ms, SDL_Event& event);
    // Clears the wakes that were sent, on both paths.
    void take_wakes();
    void dispatch(const SDL_Event& event);
    void window_event(const SDL_WindowEvent& event);
    void mouse_motion(const SDL_MouseMotionEvent& event);
    void mouse_button(const SDL_MouseButtonEvent& event);
    void mouse_wheel(const SDL_MouseWheelEvent& event);
    // When SDL took an event with this timestamp from the window system.
    std::chrono::steady_clock::time_point taken_at(std::uint32_t timestamp) const;
    // The clipboard's text, from the X selection or from SDL.
    ClipboardText read_clipboard_now(std::size_t max_bytes);
    SdlCairoWindow* find(std::uint32_t window_id) const;

    FtTextSystem text_;
    ShadowCache shadows_;
    BoxCache boxes_;
    std::unordered_map<std::uint32_t, SdlCairoWindow*> windows_;
    // The X window that held the clipboard after this program's last write (0 when unknown).
    unsigned long own_clipboard_owner_ = 0;
    TickDating input_dates_;
    SDL_Cursor* arrow_ = nullptr;
    SDL_Cursor* hand_ = nullptr;
    std::uint32_t wake_event_ = 0;
    int wake_fd_ = -1;  // eventfd the loop polls with the X connection
    std::atomic<bool> quit_{false};
    std::atomic<bool> wake_pending_{false};
    std::optional<SdlError> last_error_;
};

}  // namespace tindrale::gui::backends
