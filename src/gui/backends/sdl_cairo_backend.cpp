#include "gui/backends/sdl_cairo_backend.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <cairo.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "gui/backends/window_placement.h"
#include "gui/backends/x11_clipboard.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace tindrale::gui::backends {

namespace {

constexpr int kResizeBorder = 5;        // pixels along the edges of a borderless window
constexpr float kWheelStep = 48;        // pixels per wheel notch
constexpr int kAnimationFrameMs = 16;
constexpr int kScreenMargin = 16;        // pixels kept free around a window cut to its display

int whole(float v, int fallback) {
    if (!std::isfinite(v) || v < 1) return fallback;
    return v > 16384 ? 16384 : static_cast<int>(std::lround(v));
}

SdlError sdl_error(std::string call) { return {std::move(call), SDL_GetError()}; }

bool on_x11() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::string_view(driver) == "x11";
}

#if defined(SDL_VIDEO_DRIVER_X11)
// The X connection behind the window, when it is an X11 window.
Display* x11_display(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return info.info.x11.display;
}
#endif

// Resizing from the edges of the borderless window; everything else is the framework's.
SDL_HitTestResult hit_test(SDL_Window* window, const SDL_Point* point, void*) {
    if (SDL_GetWindowFlags(window) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN)) return SDL_HITTEST_NORMAL;
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    const bool left = point->x < kResizeBorder, right = point->x >= w - kResizeBorder;
    const bool top = point->y < kResizeBorder, bottom = point->y >= h - kResizeBorder;
    if (top && left) return SDL_HITTEST_RESIZE_TOPLEFT;
    if (top && right) return SDL_HITTEST_RESIZE_TOPRIGHT;
    if (bottom && left) return SDL_HITTEST_RESIZE_BOTTOMLEFT;
    if (bottom && right) return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
    if (top) return SDL_HITTEST_RESIZE_TOP;
    if (bottom) return SDL_HITTEST_RESIZE_BOTTOM;
    if (left) return SDL_HITTEST_RESIZE_LEFT;
    if (right) return SDL_HITTEST_RESIZE_RIGHT;
    return SDL_HITTEST_NORMAL;
}

}  // namespace

std::string SdlError::to_string() const { return "SDL " + call + " failed: " + message; }

// ---- window ----------------------------------------------------------------------------------

SdlCairoWindow::SdlCairoWindow(SdlCairoBackend& backend, SDL_Window* window, WindowHandler& handler)
    : backend_(&backend), window_(window), handler_(handler) {}

SdlCairoWindow::~SdlCairoWindow() {
    if (backend_) backend_->windows_.erase(SDL_GetWindowID(window_));
    if (staging_) cairo_surface_destroy(staging_);
    SDL_DestroyWindow(window_);
}

void SdlCairoWindow::set_cursor(Cursor cursor) {
    if (!backend_) return;
    SDL_Cursor* c = cursor == Cursor::PointingHand ? backend_->hand_ : backend_->arrow_;
    if (c && SDL_GetCursor() != c) SDL_SetCursor(c);
}

void SdlCairoWindow::show() {
    closed_ = false;
    SDL_ShowWindow(window_);
    repaint_all();
}

void SdlCairoWindow::hide() { SDL_HideWindow(window_); }

void SdlCairoWindow::activate() {
    closed_ = false;
    SDL_ShowWindow(window_);
    if (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(window_);
    SDL_RaiseWindow(window_);
}

void SdlCairoWindow::minimize() { SDL_MinimizeWindow(window_); }

void SdlCairoWindow::toggle_maximize() {
    if (is_maximized()) {
        SDL_RestoreWindow(window_);
    } else {
        SDL_MaximizeWindow(window_);
    }
}

bool SdlCairoWindow::wants_frame() const {
    // A minimised window stays "shown" for SDL; it paints again once it is restored.
    const Uint32 flags = SDL_GetWindowFlags(window_);
    return redraw_requested_ && !closed_ && (flags & SDL_WINDOW_SHOWN) && !(flags & SDL_WINDOW_MINIMIZED);
}

bool SdlCairoWindow::is_maximized() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) != 0; }

Size SdlCairoWindow::size() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

void* SdlCairoWindow::native_handle() const { return window_; }

void SdlCairoWindow::start_drag_move() {
    if (is_maximized() || start_wm_move()) return;
    manual_drag_ = true;
}

// Hands the move to the window manager, as a native title bar does. False when there is no X11
// window manager that supports it.
bool SdlCairoWindow::start_wm_move() {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    ::Window xwindow = info.info.x11.window;
    const ::Window root = DefaultRootWindow(display);
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
    const Atom moveresize = XInternAtom(display, "_NET_WM_MOVERESIZE", True);
    if (supported == None || moveresize == None) return false;

    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, root, supported, 0, 4096, False, XA_ATOM, &type, &format, &count, &remaining,
                           &data) == Success &&
        data) {
        if (type == XA_ATOM && format == 32) {
            const auto* atoms = reinterpret_cast<const Atom*>(data);
            found = std::find(atoms, atoms + count, moveresize) != atoms + count;
        }
        XFree(data);
    }
    if (!found) return false;

    // The move starts where the press was, so the window keeps its place under the pointer even
    // when the pointer moved on before this request.
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(window_, &wx, &wy);
    const int gx = wx + press_x_, gy = wy + press_y_;
    // The press's implicit grab must end before the window manager can take the pointer.
    XUngrabPointer(display, CurrentTime);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xwindow;
    event.xclient.message_type = moveresize;
    event.xclient.format = 32;
    event.xclient.data.l[0] = gx;
    event.xclient.data.l[1] = gy;
    event.xclient.data.l[2] = 8;  // _NET_WM_MOVERESIZE_MOVE
    event.xclient.data.l[3] = Button1;
    event.xclient.data.l[4] = 1;  // an ordinary application asks
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);

    // The window manager now owns the pointer, so the release never reaches us; without one SDL
    // would count the button as held and drop the next press. Hand ourselves the release.
    XEvent release{};
    release.xbutton.type = ButtonRelease;
    release.xbutton.display = display;
    release.xbutton.window = xwindow;
    release.xbutton.root = root;
    release.xbutton.subwindow = None;
    release.xbutton.time = CurrentTime;
    release.xbutton.x = press_x_;
    release.xbutton.y = press_y_;
    release.xbutton.x_root = gx;
    release.xbutton.y_root = gy;
    release.xbutton.state = Button1Mask;
    release.xbutton.button = Button1;
    release.xbutton.same_screen = True;
    XSendEvent(display, xwindow, False, ButtonReleaseMask, &release);
    XFlush(display);
    return true;
#else
    return false;
#endif
}

void SdlCairoWindow::paint() {
    redraw_requested_ = false;
    SDL_Surface* target = SDL_GetWindowSurface(window_);
    if (!target || target->w <= 0 || target->h <= 0) return;
    const Uint32 format = target->format->format;
    const bool direct = format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888;
    if (!direct && staging_ &&
        (cairo_image_surface_get_width(staging_) != target->w || cairo_image_surface_get_height(staging_) != target->h)) {
        cairo_surface_destroy(staging_);
        staging_ = nullptr;
    }
    if (!direct && !staging_) {
        staging_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, target->w, target->h);
        pixels_kept_ = false;
    }
    // A new window surface (after a resize) starts empty.
    if (target != last_target_ || target->w != last_width_ || target->h != last_height_) pixels_kept_ = false;
    last_target_ = target;
    last_width_ = target->w;
    last_height_ = target->h;

    std::optional<std::vector<Rect>> areas;
    if (pixels_kept_) {
        areas = handler_.prepare_frame(size());
        if (areas && areas->empty()) return;
    }
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) {
        pixels_kept_ = false;  // what changed was not painted
        redraw_requested_ = true;
        return;
    }
    cairo_surface_t* surface =
        direct ? cairo_image_surface_create_for_data(static_cast<unsigned char*>(target->pixels),
                                                     format == SDL_PIXELFORMAT_ARGB8888 ? CAIRO_FORMAT_ARGB32
                                                                                        : CAIRO_FORMAT_RGB24,
                                                     target->w, target->h, target->pitch)
               : cairo_surface_reference(staging_);
    const bool painted = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    if (painted) {
        paint_frame(surface, &backend_->shadows_, [this](Painter& painter) { handler_.paint(painter, size()); },
                    areas ? std::span<const Rect>(*areas) : std::span<const Rect>(), &backend_->boxes_);
    }
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);

    std::vector<SDL_Rect> rects;
    if (areas) {
        for (const Rect& r : *areas) {
            rects.push_back({static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width),
                             static_cast<int>(r.height)});
        }
    }
    if (!direct && painted) {
        SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(
            cairo_image_surface_get_data(surface), cairo_image_surface_get_width(surface),
            cairo_image_surface_get_height(surface), 32, cairo_image_surface_get_stride(surface),
            SDL_PIXELFORMAT_RGB888);
        if (frame) {
            if (rects.empty()) {
                SDL_BlitSurface(frame, nullptr, target, nullptr);
            } else {
                for (SDL_Rect r : rects) {
                    SDL_Rect to = r;
                    SDL_BlitSurface(frame, &r, target, &to);
                }
            }
            SDL_FreeSurface(frame);
        }
    }
    cairo_surface_destroy(surface);
    pixels_kept_ = painted;
    if (rects.empty()) {
        SDL_UpdateWindowSurface(window_);
    } else {
        SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
    }
}

// ---- backend ---------------------------------------------------------------------------------

Result<std::unique_ptr<SdlCairoBackend>, SdlError> SdlCairoBackend::create() {
    // A click on an inactive window also acts; closing the last window is the framework's call.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // Cairo paints in memory; the window system's own framebuffer (XShm) shows it without
    // starting an OpenGL driver.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A window of ours, shown or not, is no reason to keep the screen from blanking.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return err(sdl_error("SDL_Init"));
    std::unique_ptr<SdlCairoBackend> backend(new SdlCairoBackend());
    backend->wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    backend->wake_event_ = SDL_RegisterEvents(1);
    if (backend->wake_event_ == static_cast<Uint32>(-1)) {
        SdlError error = sdl_error("SDL_RegisterEvents");
        backend.reset();
        return err(std::move(error));
    }
    backend->arrow_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    backend->hand_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
    return backend;
}

SdlCairoBackend::~SdlCairoBackend() {
    for (auto& [id, window] : windows_) window->backend_ = nullptr;
    windows_.clear();
    if (arrow_) SDL_FreeCursor(arrow_);
    if (hand_) SDL_FreeCursor(hand_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    if (wake_fd_ >= 0) close(wake_fd_);
}

std::unique_ptr<PlatformWindow> SdlCairoBackend::open_window(const WindowOptions& options, WindowHandler& handler) {
    // Created hidden so the size limits and the icon are in place before the window manager
    // first sees the window.
    Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
    const int min_w = whole(options.min_size.width, 0), min_h = whole(options.min_size.height, 0);
    const int w = std::max(whole(options.size.width, 800), min_w), h = std::max(whole(options.size.height, 600), min_h);
    // On the first display's usable area: the wanted size where it fits, else cut to it, centred.
    SDL_Rect usable{};
    PixelRect work;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) work = {usable.x, usable.y, usable.w, usable.h};
    const WindowPlacement placed = place_window({w, h}, {std::max(min_w, 1), std::max(min_h, 1)}, work, kScreenMargin);
    const bool known = work.width > 0 && work.height > 0;
    SDL_Window* window = SDL_CreateWindow(options.title.c_str(), known ? placed.frame.x : SDL_WINDOWPOS_CENTERED,
                                          known ? placed.frame.y : SDL_WINDOWPOS_CENTERED, placed.frame.width,
                                          placed.frame.height, flags);
    if (!window) {
        last_error_ = sdl_error("SDL_CreateWindow");
        return nullptr;
    }
    if (min_w > 0 || min_h > 0) SDL_SetWindowMinimumSize(window, placed.minimum.width, placed.minimum.height);
    SDL_SetWindowHitTest(window, hit_test, nullptr);
    if (options.icon && options.icon->width > 0 && options.icon->height > 0 && options.icon->width <= 4096 &&
        options.icon->height <= 4096 &&
        options.icon->rgba.size() == static_cast<std::size_t>(options.icon->width) * options.icon->height * 4) {
        // SDL only reads the pixels while setting the icon.
        SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<std::uint8_t*>(options.icon->rgba.data()), static_cast<int>(options.icon->width),
            static_cast<int>(options.icon->height), 32, static_cast<int>(options.icon->width * 4), SDL_PIXELFORMAT_RGBA32);
        if (icon) {
            SDL_SetWindowIcon(window, icon);
            SDL_FreeSurface(icon);
        }
    }
    auto platform_window = std::unique_ptr<SdlCairoWindow>(new SdlCairoWindow(*this, window, handler));
    windows_[SDL_GetWindowID(window)] = platform_window.get();
    if (options.visible) SDL_ShowWindow(window);
    return platform_window;
}

SdlCairoWindow* SdlCairoBackend::find(std::uint32_t window_id) const {
    auto it = windows_.find(window_id);
    return it == windows_.end() ? nullptr : it->second;
}

void SdlCairoBackend::quit() {
    quit_ = true;
    wake();
}

void SdlCairoBackend::wake() {
    if (wake_pending_.exchange(true)) return;
    // The loop waits either on the X connection and this descriptor or inside SDL, which only
    // an event of its own wakes; which one it is about to do is not known here, so tell both.
    bool told = false;
    if (wake_fd_ >= 0) {
        const std::uint64_t one = 1;
        told = ::write(wake_fd_, &one, sizeof one) == static_cast<ssize_t>(sizeof one);
    }
    SDL_Event event{};
    event.type = wake_event_;
    told = SDL_PushEvent(&event) == 1 || told;
    if (!told) wake_pending_ = false;
}

void SdlCairoBackend::take_wakes() {
    if (wake_fd_ >= 0) {
        std::uint64_t count = 0;
        while (::read(wake_fd_, &count, sizeof count) == static_cast<ssize_t>(sizeof count)) {
        }
    }
    SDL_FlushEvent(wake_event_);
    wake_pending_ = false;
}

bool SdlCairoBackend::wait_for_event(int timeout_ms, SDL_Event& event) {
#if defined(SDL_VIDEO_DRIVER_X11)
    // SDL reads and translates everything the X server sent each time it is asked for an event,
    // a dozen socket reads even when nothing came. A timer that is due then costs far more than
    // the work it runs, four times a second for a window in the tray. So the wait is on the X
    // connection and the wake descriptor, and SDL is asked only when one of them has something.
    Display* display = windows_.empty() || wake_fd_ < 0 ? nullptr : x11_display(windows_.begin()->second->window_);
    if (display) {
        // A wake posted as an SDL event is already counted on the descriptor.
        SDL_FlushEvent(wake_event_);
        // What SDL or Xlib hold already (pushed events, events read while waiting for a reply)
        // never shows on the socket; XPending also sends what is buffered.
        if (!SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) && XPending(display) == 0) {
            pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
            const int ready = ::poll(fds, 2, timeout_ms);
            if (ready > 0 && fds[1].revents) take_wakes();
            // A timer or a wake: the loop's own work, nothing for SDL.
            if (ready == 0 || (ready > 0 && !fds[0].revents)) return false;
        }
        return SDL_PollEvent(&event) == 1;
    }
#endif
    return timeout_ms < 0 ? SDL_WaitEvent(&event) == 1 : SDL_WaitEventTimeout(&event, timeout_ms) == 1;
}

ClipboardText SdlCairoBackend::read_clipboard_text(std::size_t max_bytes) {
    ClipboardText read = read_clipboard_now(max_bytes);
    // What arrived during the read still waits in the window system; taken into SDL's queue now,
    // it is stamped before the mark, and so dated before the read's end.
    SDL_PumpEvents();
    input_dates_.mark(SDL_GetTicks(), std::chrono::steady_clock::now());
    return read;
}

std::chrono::steady_clock::time_point SdlCairoBackend::taken_at(std::uint32_t timestamp) const {
    return input_dates_.date(timestamp, SDL_GetTicks(), std::chrono::steady_clock::now());
}

ClipboardText SdlCairoBackend::read_clipboard_now(std::size_t max_bytes) {
    // SDL cannot take a text that X hands over in pieces: it would report it as no text.
    if (on_x11()) {
        if (auto read = read_x11_clipboard(max_bytes, own_clipboard_owner_)) return std::move(*read);
    }
    if (!SDL_HasClipboardText()) return {};
    char* text = SDL_GetClipboardText();
    if (!text) return {};
    std::string out(text);
    SDL_free(text);
    if (out.size() > max_bytes) return {ClipboardText::Kind::TooLarge, {}};
    return {ClipboardText::Kind::Text, std::move(out)};
}

Result<void, ClipboardError> SdlCairoBackend::write_clipboard(const std::string& text) {
    if (SDL_SetClipboardText(text.c_str()) != 0) return err(ClipboardError{SDL_GetError()});
    // The window SDL serves the text from: reading it back goes through SDL, which holds it.
    if (on_x11()) {
#if defined(SDL_VIDEO_DRIVER_X11)
        Display* display = windows_.empty() ? nullptr : x11_display(windows_.begin()->second->window_);
#else
        void* display = nullptr;
#endif
        own_clipboard_owner_ = x11_clipboard_owner(display);
    }
    return {};
}

void SdlCairoBackend::run(LoopHandler& handler) {
    while (!quit_) {
        auto deadline = handler.run_due_work();
        if (quit_) break;
        std::vector<SdlCairoWindow*> dirty;
        for (auto& [id, window] : windows_) {
            if (window->wants_frame()) dirty.push_back(window);
        }
        for (SdlCairoWindow* window : dirty) {
            if (find(SDL_GetWindowID(window->window_)) == window) window->paint();
        }

        int timeout = -1;
        if (deadline) {
            auto ms = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now()).count();
            timeout = static_cast<int>(std::clamp<long long>(ms, 0, INT_MAX));
        }
        // A window that asked for another frame while painting (an animation) gets it next frame;
        // a hidden one waits until it is shown again.
        for (auto& [id, window] : windows_) {
            if (window->wants_frame()) timeout = timeout < 0 ? kAnimationFrameMs : std::min(timeout, kAnimationFrameMs);
        }
        SDL_Event event;
        if (!wait_for_event(timeout, event)) continue;
        dispatch(event);
        while (!quit_ && SDL_PollEvent(&event) == 1) dispatch(event);
    }
    // A later run starts with a turn of its own: the wake that quit() sent must not cut its first
    // wait short.
    take_wakes();
    quit_ = false;
}

void SdlCairoBackend::dispatch(const SDL_Event& event) {
    if (event.type == wake_event_) {
        wake_pending_ = false;
        return;
    }
    switch (event.type) {
        case SDL_QUIT: quit_ = true; return;  // a termination signal
        case SDL_WINDOWEVENT: window_event(event.window); return;
        case SDL_MOUSEMOTION: mouse_motion(event.motion); return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: mouse_button(event.button); return;
        case SDL_MOUSEWHEEL: mouse_wheel(event.wheel); return;
        default: return;
    }
}

void SdlCairoBackend::window_event(const SDL_WindowEvent& event) {
    SdlCairoWindow* window = find(event.windowID);
    if (!window) return;
    switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE:
            if (window->handler_.close_requested()) {
                window->closed_ = true;
                SDL_HideWindow(window->window_);
            }
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            window->handler_.resized({static_cast<float>(event.data1), static_cast<float>(event.data2)});
            window->repaint_all();
            break;
        case SDL_WINDOWEVENT_LEAVE: {
            PointerEvent leave;
            leave.kind = PointerEvent::Kind::Leave;
            leave.left_down = window->left_down_;
            leave.time = taken_at(event.timestamp);
            window->handler_.pointer(leave);
            break;
        }
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
            // The window system lost what was shown: present the whole window again.
            window->repaint_all();
            break;
        default: break;
    }
}

void SdlCairoBackend::mouse_motion(const SDL_MouseMotionEvent& event) {
    SdlCairoWindow* window = find(event.windowID);
    if (!window) return;
    window->left_down_ = (event.state & SDL_BUTTON_LMASK) != 0;
    if (window->manual_drag_) {
        if (window->left_down_) {
            int gx = 0, gy = 0;
            SDL_GetGlobalMouseState(&gx, &gy);
            SDL_SetWindowPosition(window->window_, gx - window->press_x_, gy - window->press_y_);
            return;
        }
        window->manual_drag_ = false;
    }
    PointerEvent move;
    move.kind = PointerEvent::Kind::Move;
    move.position = {static_cast<float>(event.x), static_cast<float>(event.y)};
    move.left_down = window->left_down_;
    move.time = taken_at(event.timestamp);
    window->handler_.pointer(move);
}

void SdlCairoBackend::mouse_button(const SDL_MouseButtonEvent& event) {
    SdlCairoWindow* window = find(event.windowID);
    if (!window) return;
    PointerEvent press;
    press.kind = event.type == SDL_MOUSEBUTTONDOWN ? PointerEvent::Kind::Down : PointerEvent::Kind::Up;
    press.position = {static_cast<float>(event.x), static_cast<float>(event.y)};
    switch (event.button) {
        case SDL_BUTTON_LEFT: press.button = MouseButton::Left; break;
        case SDL_BUTTON_RIGHT: press.button = MouseButton::Right; break;
        case SDL_BUTTON_MIDDLE: press.button = MouseButton::Middle; break;
        default: return;
    }
    if (press.button == MouseButton::Left) {
        window->left_down_ = press.kind == PointerEvent::Kind::Down;
        if (window->left_down_) {
            window->press_x_ = event.x;
            window->press_y_ = event.y;
        }
        if (!window->left_down_ && window->manual_drag_) window->manual_drag_ = false;
    }
    press.left_down = window->left_down_;
    press.time = taken_at(event.timestamp);
    window->handler_.pointer(press);
}

void SdlCairoBackend::mouse_wheel(const SDL_MouseWheelEvent& event) {
    SdlCairoWindow* window = find(event.windowID);
    if (!window) return;
    float notches = event.preciseY;
    if (event.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    PointerEvent wheel;
    wheel.kind = PointerEvent::Kind::Wheel;
    wheel.position = {static_cast<float>(x), static_cast<float>(y)};
    wheel.left_down = window->left_down_;
    wheel.wheel_dy = -notches * kWheelStep;  // a turn towards the user scrolls towards the end
    wheel.time = taken_at(event.timestamp);
    window->handler_.pointer(wheel);
}

}  // namespace tindrale::gui::backends

// SDL keeps a D-Bus connection that libdbus never frees; LeakSanitizer builds should not report it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
