/*
 * Runs windows and the event loop on Win32, with Direct2D drawing. Win32Backend owns the Direct2D
 * factory, the DirectWrite text system, a message-only window for wake-ups and the clipboard, and
 * a list of its live windows. Each Win32Window draws its whole area itself and answers hit tests
 * from the handler's WindowArea, so drawn captions and buttons act like the system's; it also
 * turns mouse messages into PointerEvents. run alternates pump, which runs due loop work and then
 * paints windows that asked for a frame, with a wait bounded by the next deadline or one frame.
 * While the system's move/resize loop holds the thread, a window timer and the wake message call
 * pump instead.
 */
#include "gui/backends/win32_d2d/win32_backend.h"

#include <windowsx.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>

#include "common/utf.h"
#include "gui/backends/window_placement.h"

namespace tindrale::gui::backends {

namespace {

constexpr wchar_t kWindowClass[] = L"TindraleWindow";
constexpr wchar_t kMessageClass[] = L"TindraleMessageWindow";
// Posted to the message window by wake(); wake_pending_ keeps at most one in the queue.
constexpr UINT kWakeMessage = WM_APP + 1;
constexpr UINT_PTR kModalTimer = 1;
// Both the modal timer's period and the longest wait in run while any window wants a frame.
constexpr UINT kFrameMs = 16;
constexpr float kWheelStep = 48;  // window pixels per wheel notch
// With 10 ms sleeps between tries, a busy clipboard is waited on for about 50 ms.
constexpr int kClipboardTries = 5;
constexpr float kScreenMargin = 16;  // logical pixels kept free around a window cut to its display

// Rounds to whole pixels within 1..16384; a non-finite value or one below 1 gives `fallback`:
// whole(0.5, 800) is 800, whole(99.6, 0) is 100.
int whole(float v, int fallback) {
    if (!std::isfinite(v) || v < 1) return fallback;
    return v > 16384 ? 16384 : static_cast<int>(std::lround(v));
}

// Must run straight after the failing call, before anything else overwrites the thread's
// last-error value.
Win32GuiError win32_error(std::string call) { return {std::move(call), static_cast<long>(GetLastError())}; }

PixelRect pixel_rect(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

// The resize border inside the window's edge, in device pixels.
int resize_border(UINT dpi) {
    return GetSystemMetricsForDpi(SM_CXSIZEFRAME, dpi) + GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi);
}

// Null for empty images, images over 1024 pixels a side, or pixel data of the wrong length. The
// pixels are copied into a top-down 32-bit DIB with an alpha mask, which is paired with the
// monochrome mask ICONINFO requires. CreateIconIndirect copies both bitmaps, so they are deleted
// here.
HICON icon_from(const Image& image) {
    if (image.width == 0 || image.height == 0 || image.width > 1024 || image.height > 1024 ||
        image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
        return nullptr;
    }
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = static_cast<LONG>(image.width);
    header.bV5Height = -static_cast<LONG>(image.height);  // rows top to bottom
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (!color || !bits) return nullptr;
    auto* out = static_cast<std::uint8_t*>(bits);
    // With these masks the DIB holds B, G, R, A in memory, so red and blue trade places.
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        out[i + 0] = image.rgba[i + 2];
        out[i + 1] = image.rgba[i + 1];
        out[i + 2] = image.rgba[i + 0];
        out[i + 3] = image.rgba[i + 3];
    }
    HBITMAP mask = CreateBitmap(static_cast<int>(image.width), static_cast<int>(image.height), 1, 1, nullptr);
    ICONINFO info{TRUE, 0, 0, mask, color};
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(mask);
    DeleteObject(color);
    return icon;
}

}  // namespace

// ---- window ----------------------------------------------------------------------------------

Win32Window::Win32Window(Win32Backend& backend, WindowHandler& handler, Size min_size)
    : backend_(&backend), handler_(handler), min_size_(min_size) {}

Win32Window::~Win32Window() {
    // backend_ is null when the backend was destroyed first.
    if (backend_) std::erase(backend_->windows_, this);
    if (hwnd_) {
        // Clearing GWLP_USERDATA before DestroyWindow sends the destroy messages to DefWindowProcW
        // instead of this half-destroyed object.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
    if (icon_) DestroyIcon(icon_);
}

// The cursor changes at once only when the pointer is over this window's client area; otherwise
// WM_SETCURSOR applies cursor_ when the pointer next enters.
void Win32Window::set_cursor(Cursor cursor) {
    cursor_ = cursor;
    POINT p{};
    GetCursorPos(&p);
    if (WindowFromPoint(p) == hwnd_ && hit_test(p) == HTCLIENT) {
        SetCursor(LoadCursorW(nullptr, cursor == Cursor::PointingHand ? IDC_HAND : IDC_ARROW));
    }
}

void Win32Window::show() {
    // Clearing closed_ lets wants_frame allow painting again after an accepted close.
    closed_ = false;
    ShowWindow(hwnd_, SW_SHOW);
    redraw_requested_ = true;
}

void Win32Window::hide() { ShowWindow(hwnd_, SW_HIDE); }

void Win32Window::activate() {
    closed_ = false;
    // A minimised window is restored first, since SW_SHOW alone leaves it iconic.
    if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);
    redraw_requested_ = true;
}

void Win32Window::minimize() { ShowWindow(hwnd_, SW_MINIMIZE); }

void Win32Window::toggle_maximize() { ShowWindow(hwnd_, is_maximized() ? SW_RESTORE : SW_MAXIMIZE); }

bool Win32Window::is_maximized() const { return IsZoomed(hwnd_) != FALSE; }

void Win32Window::start_drag_move() {
    // A press the window system did not see as a caption press: hand it the move now.
    if (is_maximized()) return;
    // Capture is dropped and left_down_ cleared so the system's move loop gets the mouse; SC_MOVE
    // with HTCAPTION starts the move as though the caption had been pressed.
    ReleaseCapture();
    left_down_ = false;
    PostMessageW(hwnd_, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
}

Size Win32Window::size() const {
    RECT r{};
    GetClientRect(hwnd_, &r);
    // Client size in window pixels: device pixels divided by scale().
    return {static_cast<float>(r.right - r.left) / scale(), static_cast<float>(r.bottom - r.top) / scale()};
}

bool Win32Window::wants_frame() const {
    // A frame is drawn only when one was requested and the window is open, visible and not
    // minimised; otherwise the request stays pending.
    return redraw_requested_ && !closed_ && IsWindowVisible(hwnd_) && !IsIconic(hwnd_);
}

Point Win32Window::to_window(POINT client) const {
    return {static_cast<float>(client.x) / scale(), static_cast<float>(client.y) / scale()};
}

void Win32Window::send_pointer(PointerEvent::Kind kind, Point position, MouseButton button) {
    PointerEvent event;
    event.kind = kind;
    event.position = position;
    event.button = button;
    event.left_down = left_down_;
    event.time = message_time();
    handler_.pointer(event);
}

std::chrono::steady_clock::time_point Win32Window::message_time() const {
    const auto now = std::chrono::steady_clock::now();
    if (!backend_) return now;
    // The message's tick time is turned into a steady_clock time through the backend's
    // input_dates_; with no backend, the current time is used.
    return backend_->input_dates_.date(static_cast<std::uint32_t>(GetMessageTime()), GetTickCount(), now);
}

// Resize edges come first, checked a border's width in from the window edge, corners before sides;
// a maximised window has none. With an 8-pixel border, a point 3 pixels in from the top and left
// edges gives HTTOPLEFT. Any other point is asked of the handler in window pixels and mapped to
// the system's hit codes.
LRESULT Win32Window::hit_test(POINT screen) const {
    RECT window{};
    GetWindowRect(hwnd_, &window);
    if (!IsZoomed(hwnd_)) {
        const int border = resize_border(dpi_);
        const bool left = screen.x < window.left + border, right = screen.x >= window.right - border;
        const bool top = screen.y < window.top + border, bottom = screen.y >= window.bottom - border;
        if (top && left) return HTTOPLEFT;
        if (top && right) return HTTOPRIGHT;
        if (bottom && left) return HTBOTTOMLEFT;
        if (bottom && right) return HTBOTTOMRIGHT;
        if (top) return HTTOP;
        if (bottom) return HTBOTTOM;
        if (left) return HTLEFT;
        if (right) return HTRIGHT;
    }
    POINT client = screen;
    ScreenToClient(hwnd_, &client);
    switch (handler_.area_at(to_window(client))) {
        case WindowArea::Caption: return HTCAPTION;
        case WindowArea::Minimize: return HTMINBUTTON;
        case WindowArea::Maximize: return HTMAXBUTTON;
        case WindowArea::Close: return HTCLOSE;
        case WindowArea::Client: break;
    }
    return HTCLIENT;
}

void Win32Window::resize_target() {
    // Does nothing before the first paint creates the target.
    if (!target_) return;
    RECT r{};
    GetClientRect(hwnd_, &r);
    // Sizes are at least 1, so a zero-size client area still gives a valid target; the DPI is set
    // again for WM_DPICHANGED.
    target_->Resize(D2D1::SizeU(static_cast<UINT32>(std::max<LONG>(1, r.right - r.left)),
                                static_cast<UINT32>(std::max<LONG>(1, r.bottom - r.top))));
    target_->SetDpi(static_cast<FLOAT>(dpi_), static_cast<FLOAT>(dpi_));
}

void Win32Window::paint() {
    // Cleared before painting, so a request made during handler_.paint (an animation) survives to
    // the next frame.
    redraw_requested_ = false;
    // The target is made on first paint and again after a lost device. A new target starts with a
    // new resource cache, since resources made on the old one cannot be used with it.
    if (!target_) {
        RECT r{};
        GetClientRect(hwnd_, &r);
        const auto props = D2D1::RenderTargetProperties(
            D2D1_RENDER_TARGET_TYPE_DEFAULT, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_IGNORE),
            static_cast<FLOAT>(dpi_), static_cast<FLOAT>(dpi_));
        const auto hwnd_props = D2D1::HwndRenderTargetProperties(
            hwnd_, D2D1::SizeU(static_cast<UINT32>(std::max<LONG>(1, r.right - r.left)),
                               static_cast<UINT32>(std::max<LONG>(1, r.bottom - r.top))));
        // If creation fails the frame is dropped, and nothing is drawn until something requests a
        // frame again.
        if (FAILED(backend_->d2d_->CreateHwndRenderTarget(props, hwnd_props, &target_))) return;
        resources_ = D2DResources();
    }
    target_->BeginDraw();
    target_->SetTransform(D2D1::Matrix3x2F::Identity());
    // Opaque black, since the target ignores alpha.
    target_->Clear(D2D1::ColorF(0, 0, 0, 1));
    {
        D2DPainter painter(target_.Get(), backend_->d2d_.Get(), resources_);
        handler_.paint(painter, size());
    }
    // A lost device: the target is dropped and a new frame requested, so the next paint rebuilds
    // it.
    if (target_->EndDraw() == static_cast<HRESULT>(D2DERR_RECREATE_TARGET)) {
        target_.Reset();
        redraw_requested_ = true;
    }
}

LRESULT CALLBACK Win32Window::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // WM_NCCREATE carries the Win32Window passed to CreateWindowExW. It is stored so later
    // messages reach handle; messages before it, or after the destructor clears it, go to
    // DefWindowProcW.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        auto* self = static_cast<Win32Window*>(create->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
    return self->handle(message, wparam, lparam);
}

LRESULT Win32Window::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_NCCALCSIZE:
            if (wparam) {
                // The whole window is client area; a maximised window reaches past the monitor by
                // its frame, which is kept off screen.
                if (IsZoomed(hwnd_)) {
                    auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam);
                    const int border = resize_border(dpi_);
                    params->rgrc[0].left += border;
                    params->rgrc[0].top += border;
                    params->rgrc[0].right -= border;
                    params->rgrc[0].bottom -= border;
                }
                // Returning 0 keeps the proposed window rectangle as the client area, so no system
                // frame or caption is drawn.
                return 0;
            }
            break;
        case WM_NCHITTEST: return hit_test({GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
        case WM_SETCURSOR:
            // Only the client area gets the chosen cursor; on the edges DefWindowProcW shows the
            // resize arrows.
            if (LOWORD(lparam) == HTCLIENT) {
                SetCursor(LoadCursorW(nullptr, cursor_ == Cursor::PointingHand ? IDC_HAND : IDC_ARROW));
                return TRUE;
            }
            break;
        case WM_GETMINMAXINFO: {
            // Bounded by the monitor the window is on: the minimum fits its work area, and a
            // maximised window leaves the taskbar uncovered.
            auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
            // The minimum in device pixels, at least 1 each way.
            PixelSize minimum{whole(min_size_.width * scale(), 1), whole(min_size_.height * scale(), 1)};
            MONITORINFO monitor{};
            monitor.cbSize = sizeof monitor;
            if (GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &monitor)) {
                const PixelRect work = pixel_rect(monitor.rcWork);
                minimum = fit_minimum(minimum, work, whole(kScreenMargin * scale(), 0));
                const PixelRect maximized = maximized_frame(pixel_rect(monitor.rcMonitor), work, resize_border(dpi_));
                info->ptMaxPosition = {maximized.x, maximized.y};
                info->ptMaxSize = {maximized.width, maximized.height};
            }
            info->ptMinTrackSize.x = minimum.width;
            info->ptMinTrackSize.y = minimum.height;
            return 0;
        }
        case WM_SIZE:
            // The target is resized before the handler sees the new size, so a paint that follows
            // draws at the right size.
            resize_target();
            handler_.resized(size());
            redraw_requested_ = true;
            // During a live resize run() is stuck in the system's loop, so the frame is painted
            // here to keep the content in step with the frame.
            if (in_size_move_ && wants_frame()) paint();
            return 0;
        case WM_DPICHANGED: {
            // The new DPI is in HIWORD(wparam); the window moves to the rectangle the system
            // suggests in lparam, then the target and the handler learn the new size.
            dpi_ = HIWORD(wparam);
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            resize_target();
            handler_.resized(size());
            redraw_requested_ = true;
            return 0;
        }
        case WM_PAINT:
            // Validating the whole region stops repeated WM_PAINT. Painting still goes through
            // wants_frame, so closed or minimised windows are skipped.
            ValidateRect(hwnd_, nullptr);
            redraw_requested_ = true;
            if (wants_frame()) paint();
            return 0;
        // The system never erases the background, so nothing flashes before Direct2D draws.
        case WM_ERASEBKGND: return 1;
        case WM_ENTERSIZEMOVE:
            // The system's move and resize loop runs its own message loop: keep frames and
            // timers going from a window timer meanwhile.
            in_size_move_ = true;
            SetTimer(hwnd_, kModalTimer, kFrameMs, nullptr);
            return 0;
        case WM_EXITSIZEMOVE:
            in_size_move_ = false;
            KillTimer(hwnd_, kModalTimer);
            return 0;
        case WM_TIMER:
            if (wparam == kModalTimer) {
                // pump runs loop work and frames from inside the system's modal loop.
                backend_->pump();
                return 0;
            }
            break;
        case WM_CLOSE:
            // The handler decides. An accepted close only hides the window and sets closed_, and
            // returning 0 keeps DefWindowProcW from destroying it.
            if (handler_.close_requested()) {
                closed_ = true;
                ShowWindow(hwnd_, SW_HIDE);
            }
            return 0;

        case WM_MOUSEMOVE: {
            // TrackMouseEvent is one-shot, so it is armed again on the first move after each
            // WM_MOUSELEAVE.
            if (!tracking_leave_) {
                TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd_, 0};
                tracking_leave_ = TrackMouseEvent(&track) != FALSE;
            }
            left_down_ = (wparam & MK_LBUTTON) != 0;
            send_pointer(PointerEvent::Kind::Move, to_window({GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)}));
            return 0;
        }
        case WM_MOUSELEAVE:
            tracking_leave_ = false;
            send_pointer(PointerEvent::Kind::Leave, {});
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP: {
            const bool down = message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDOWN ||
                              message == WM_MBUTTONDOWN;
            MouseButton button = MouseButton::Left;
            if (message == WM_RBUTTONDOWN || message == WM_RBUTTONUP) button = MouseButton::Right;
            if (message == WM_MBUTTONDOWN || message == WM_MBUTTONUP) button = MouseButton::Middle;
            // Taken from the key state in wparam, so it follows the left button even during right
            // or middle presses.
            left_down_ = (wparam & MK_LBUTTON) != 0;
            // Pointer capture: moves and the release reach the window while a button is held.
            if (down) {
                SetCapture(hwnd_);
            } else if ((wparam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == 0 && GetCapture() == hwnd_) {
                ReleaseCapture();
            }
            send_pointer(down ? PointerEvent::Kind::Down : PointerEvent::Kind::Up,
                         to_window({GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)}), button);
            return 0;
        }
        case WM_CAPTURECHANGED:
            if (left_down_ && reinterpret_cast<HWND>(lparam) != hwnd_) {
                // The press ended where we cannot see it; the next move tells the framework.
                left_down_ = false;
            }
            return 0;
        case WM_MOUSEWHEEL: {
            // Wheel positions arrive in screen coordinates, unlike button messages.
            POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            ScreenToClient(hwnd_, &p);
            PointerEvent wheel;
            wheel.kind = PointerEvent::Kind::Wheel;
            wheel.position = to_window(p);
            // One notch away from the user (delta +120) gives wheel_dy −48; one towards the user
            // (−120) gives +48.
            wheel.left_down = left_down_;
            // A turn towards the user (negative delta) scrolls towards the end.
            wheel.wheel_dy = -static_cast<float>(GET_WHEEL_DELTA_WPARAM(wparam)) / WHEEL_DELTA * kWheelStep;
            wheel.time = message_time();
            handler_.pointer(wheel);
            return 0;
        }

        // The drawn window buttons are non-client areas to the system (so it can offer snap
        // layouts on the maximise button); their hover and clicks still go to the framework.
        case WM_NCMOUSEMOVE:
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONDBLCLK:
        case WM_NCLBUTTONUP: {
            // Only the drawn buttons and the caption are forwarded; other hit codes, such as
            // resize edges, keep the system's handling alone.
            const bool button = wparam == HTMINBUTTON || wparam == HTMAXBUTTON || wparam == HTCLOSE;
            if (!button && wparam != HTCAPTION) break;
            POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            ScreenToClient(hwnd_, &p);
            if (message == WM_NCMOUSEMOVE) {
                if (!tracking_nonclient_leave_) {
                    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE | TME_NONCLIENT, hwnd_, 0};
                    tracking_nonclient_leave_ = TrackMouseEvent(&track) != FALSE;
                }
                send_pointer(PointerEvent::Kind::Move, to_window(p));
                break;  // the caption keeps the system's handling too
            }
            // A caption press goes only to the system, so it can drag, snap or maximise on a
            // double-click.
            if (!button) break;
            // A double-click counts as a press. Returning 0 skips the system's button handling, so
            // the framework alone decides what its drawn minimise, maximise or close button does.
            const bool down = message != WM_NCLBUTTONUP;
            left_down_ = down;
            send_pointer(down ? PointerEvent::Kind::Down : PointerEvent::Kind::Up, to_window(p));
            return 0;
        }
        case WM_NCMOUSELEAVE:
            tracking_nonclient_leave_ = false;
            // A Leave is reported here only while client-area leave tracking is off; when it is
            // on, WM_MOUSELEAVE reports it.
            if (!tracking_leave_) send_pointer(PointerEvent::Kind::Leave, {});
            return 0;
        default: break;
    }
    return DefWindowProcW(hwnd_, message, wparam, lparam);
}

// ---- backend ---------------------------------------------------------------------------------

Result<std::unique_ptr<Win32Backend>, Win32GuiError> Win32Backend::create() {
    // Window pixels follow each monitor's DPI; older systems take the per-monitor form without
    // the non-client scaling of the second version, or the system DPI.
    if (!SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) &&
        !SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE)) {
        SetProcessDPIAware();
    }
    // The constructor is private, so a backend is only made here.
    std::unique_ptr<Win32Backend> backend(new Win32Backend());
    HRESULT hr = D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), nullptr,
                                   reinterpret_cast<void**>(backend->d2d_.GetAddressOf()));
    if (FAILED(hr)) return err(Win32GuiError{"D2D1CreateFactory", hr});
    auto text = DWriteTextSystem::create();
    if (!text) return err(text.error());
    backend->text_ = std::move(*text);

    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = Win32Window::window_proc;
    window_class.hInstance = instance;
    window_class.lpszClassName = kWindowClass;
    // An existing class is accepted, so a later backend in the same process can still start.
    if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return err(win32_error("RegisterClassExW"));
    }
    WNDCLASSEXW message_class{};
    message_class.cbSize = sizeof message_class;
    message_class.lpfnWndProc = message_proc;
    message_class.hInstance = instance;
    message_class.lpszClassName = kMessageClass;
    if (!RegisterClassExW(&message_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return err(win32_error("RegisterClassExW"));
    }
    // HWND_MESSAGE makes an invisible message-only window. It receives the wake message and is the
    // window the clipboard is opened with.
    backend->message_window_ =
        CreateWindowExW(0, kMessageClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (!backend->message_window_) return err(win32_error("CreateWindowExW"));
    // message_proc finds the backend through GWLP_USERDATA, which is set only after creation, so
    // no earlier message reaches the backend.
    SetWindowLongPtrW(backend->message_window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(backend.get()));
    return backend;
}

Win32Backend::~Win32Backend() {
    // Windows that outlive the backend are detached: with backend_ null, their destructors and
    // message_time no longer touch it.
    for (Win32Window* window : windows_) window->backend_ = nullptr;
    windows_.clear();
    if (message_window_) DestroyWindow(message_window_);
}

LRESULT CALLBACK Win32Backend::message_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kWakeMessage) {
        auto* self = reinterpret_cast<Win32Backend*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self) {
            // Cleared before pumping, so a wake() during the pump posts a new message.
            self->wake_pending_ = false;
            // Inside a modal loop run() is not turning: do its work here.
            bool modal = false;
            for (Win32Window* window : self->windows_) modal = modal || window->in_size_move_;
            if (modal) self->pump();
        }
        return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

std::unique_ptr<PlatformWindow> Win32Backend::open_window(const WindowOptions& options, WindowHandler& handler) {
    // The minimum is rounded to whole window pixels; a non-finite value or one below 1 becomes 0,
    // meaning no minimum.
    const Size min_size{static_cast<float>(whole(options.min_size.width, 0)), static_cast<float>(whole(options.min_size.height, 0))};
    auto window = std::unique_ptr<Win32Window>(new Win32Window(*this, handler, min_size));

    // On the primary display's work area, at its DPI: the wanted size where it fits, else cut to
    // the work area, centred.
    const POINT origin{0, 0};
    HMONITOR monitor = MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    const PixelRect work = GetMonitorInfoW(monitor, &info) ? pixel_rect(info.rcWork) : PixelRect{};
    // 800×600 when the wanted size is missing or invalid, and never below the minimum.
    const int w = std::max(whole(options.size.width, 800), whole(min_size.width, 0));
    const int h = std::max(whole(options.size.height, 600), whole(min_size.height, 0));
    // Converts to device pixels at a DPI and asks place_window for a frame on the work area. 800
    // wide at 144 DPI is 1200 device pixels, with a 24-pixel margin.
    const auto place = [&](UINT dpi) {
        const float scale = static_cast<float>(dpi) / 96.0f;
        const auto device = [&](float v) { return whole(v * scale, 1); };
        return place_window({device(static_cast<float>(w)), device(static_cast<float>(h))},
                            {device(min_size.width), device(min_size.height)}, work, whole(kScreenMargin * scale, 0));
    };
    // First placed at the system DPI. If the window reports a different DPI, as happens under
    // per-monitor awareness, it is placed again at its own.
    const UINT dpi = GetDpiForSystem();
    const PixelRect frame = place(dpi).frame;

    const std::u16string title = common::utf8_to_utf16(options.title);
    HWND hwnd = CreateWindowExW(0, kWindowClass, reinterpret_cast<const wchar_t*>(title.c_str()), WS_OVERLAPPEDWINDOW,
                                frame.x, frame.y, frame.width, frame.height, nullptr, nullptr, GetModuleHandleW(nullptr),
                                window.get());
    if (!hwnd) {
        last_error_ = win32_error("CreateWindowExW");
        return nullptr;
    }
    window->dpi_ = GetDpiForWindow(hwnd);
    // GetDpiForWindow gives 0 on failure; the system DPI is used then.
    if (window->dpi_ == 0) window->dpi_ = dpi;
    if (window->dpi_ != dpi) {
        const PixelRect refit = place(window->dpi_).frame;
        SetWindowPos(hwnd, nullptr, refit.x, refit.y, refit.width, refit.height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Apply the client-area-only frame before the window is first shown.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (options.icon) {
        // One icon serves as both big and small. The window keeps it in icon_ and destroys it in
        // its destructor.
        window->icon_ = icon_from(*options.icon);
        if (window->icon_) {
            SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(window->icon_));
            SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(window->icon_));
        }
    }
    // Listed only once the HWND exists, so pump never paints a window without one.
    windows_.push_back(window.get());
    if (options.visible) ShowWindow(hwnd, SW_SHOWNORMAL);
    return window;
}

void Win32Backend::quit() {
    // wake makes run's wait return, so the loop sees quit_.
    quit_ = true;
    wake();
}

void Win32Backend::wake() {
    // exchange returns the old flag, so concurrent callers post only once. If posting fails the
    // flag is reset so a later call can try again.
    if (wake_pending_.exchange(true)) return;
    if (!PostMessageW(message_window_, kWakeMessage, 0, 0)) wake_pending_ = false;
}

std::optional<std::chrono::steady_clock::time_point> Win32Backend::pump() {
    // pump can be reached again from the modal timer or the wake message while it runs; the nested
    // call does nothing.
    if (!loop_ || pumping_) return std::nullopt;
    pumping_ = true;
    // The loop's next due time, or none; it is returned to bound run's wait.
    auto deadline = loop_->run_due_work();
    if (!quit_) {
        // Windows are collected first and each is checked again before painting, since one
        // window's handler can close others and remove them from windows_.
        std::vector<Win32Window*> dirty;
        for (Win32Window* window : windows_) {
            if (window->wants_frame()) dirty.push_back(window);
        }
        for (Win32Window* window : dirty) {
            if (std::find(windows_.begin(), windows_.end(), window) != windows_.end()) window->paint();
        }
    }
    pumping_ = false;
    return deadline;
}

void Win32Backend::run(LoopHandler& handler) {
    loop_ = &handler;
    while (!quit_) {
        auto deadline = pump();
        if (quit_) break;
        DWORD timeout = INFINITE;
        if (deadline) {
            // Rounded up so the wait never ends before the deadline: 2.3 ms away waits 3 ms. A
            // past deadline gives 0, and the value stays below INFINITE.
            auto ms = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now()).count();
            timeout = static_cast<DWORD>(std::clamp<long long>(ms, 0, INFINITE - 1));
        }
        // A window that asked for another frame while painting (an animation) gets it next frame;
        // a hidden or minimised one waits until it is shown again.
        for (Win32Window* window : windows_) {
            if (window->wants_frame()) timeout = std::min<DWORD>(timeout, kFrameMs);
        }
        // MWMO_INPUTAVAILABLE returns at once when input is already queued, even input an earlier
        // peek saw.
        MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        MSG msg;
        // Every queued message is handled before the next pump; WM_QUIT ends the loop like quit().
        while (!quit_ && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit_ = true;
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    loop_ = nullptr;
    // A later run starts with a turn of its own: the wake that quit() sent must not cut its first
    // wait short.
    MSG msg;
    while (PeekMessageW(&msg, message_window_, kWakeMessage, kWakeMessage, PM_REMOVE)) {
    }
    wake_pending_ = false;
    // Reset so the backend can run again.
    quit_ = false;
}

bool Win32Backend::open_clipboard() const {
    // Another program may hold the clipboard for a moment.
    for (int attempt = 0; attempt < kClipboardTries; ++attempt) {
        if (OpenClipboard(message_window_)) return true;
        Sleep(10);
    }
    return false;
}

ClipboardText Win32Backend::read_clipboard_text(std::size_t max_bytes) {
    ClipboardText read = read_clipboard_now(max_bytes);
    // Input that arrived during the read carries an older message time than this.
    input_dates_.mark(GetTickCount(), std::chrono::steady_clock::now());
    return read;
}

ClipboardText Win32Backend::read_clipboard_now(std::size_t max_bytes) {
    // Empty when there is no Unicode text or the clipboard cannot be opened.
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !open_clipboard()) return {};
    std::optional<std::string> text;
    bool too_large = false;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* wide = static_cast<const char16_t*>(GlobalLock(data))) {
            // The text ends at its terminator, and never past the memory block.
            const std::size_t units = GlobalSize(data) / sizeof(char16_t);
            std::size_t length = 0;
            while (length < units && wide[length] != u'\0') ++length;
            // Each unit is at least one byte of UTF-8: a text this long is too large unconverted.
            if (length <= max_bytes) text = common::utf16_to_utf8(std::u16string_view(wide, length));
            else too_large = true;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    // Converted text can exceed max_bytes even when its unit count did not, since one UTF-16 unit
    // can become three bytes: 4 CJK units under max_bytes 10 give 12 bytes, which is TooLarge.
    if (too_large || (text && text->size() > max_bytes)) return {ClipboardText::Kind::TooLarge, {}};
    if (!text) return {};
    return {ClipboardText::Kind::Text, std::move(*text)};
}

Result<void, ClipboardError> Win32Backend::write_clipboard(const std::string& text) {
    const auto failed = [](const Win32GuiError& e) { return err(ClipboardError{e.to_string()}); };
    const std::u16string wide = common::utf8_to_utf16(text);
    // Room for the terminator, which is copied along with the text.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(char16_t));
    if (!memory) return failed(win32_error("GlobalAlloc"));
    auto* out = static_cast<char16_t*>(GlobalLock(memory));
    if (!out) {
        const auto failure = win32_error("GlobalLock");
        GlobalFree(memory);
        return failed(failure);
    }
    std::memcpy(out, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
    GlobalUnlock(memory);
    // The memory is freed on each failure until SetClipboardData takes it.
    if (!open_clipboard()) {
        const auto failure = win32_error("OpenClipboard");
        GlobalFree(memory);
        return failed(failure);
    }
    // EmptyClipboard makes the message window the clipboard owner before the data is set.
    EmptyClipboard();
    std::optional<Win32GuiError> failure;
    if (!SetClipboardData(CF_UNICODETEXT, memory)) {  // the clipboard owns the memory on success
        failure = win32_error("SetClipboardData");
        GlobalFree(memory);
    }
    CloseClipboard();
    if (failure) return failed(*failure);
    return {};
}

}  // namespace tindrale::gui::backends
