/*
 * Implements the headless windows and loop. Each window paints into a Cairo ARGB32 image surface
 * that it keeps between frames. The backend tracks its open windows in a plain pointer list, and
 * windows remove themselves from it when destroyed. run_once runs the handler's due work, then
 * draws each window that asked for a redraw, is visible and is not closed; run repeats this and
 * sleeps on a condition variable until the next deadline, wake() or quit(). Sizes go through
 * pixels() and sane() first, so NaN, infinite, negative or huge values never reach Cairo.
 */
#include "gui/backends/headless_backend.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "gui/backends/image_io.h"

namespace tindrale::gui::backends {

namespace {

// Turns a logical size into a surface dimension: NaN, infinity and anything below 1 give 1, values
// above 16384 give 16384, and the rest round up, so 10.2 becomes 11.
int pixels(float v) {
    if (!std::isfinite(v) || v < 1) return 1;
    return v > 16384 ? 16384 : static_cast<int>(std::ceil(v));
}

// Unlike pixels(), a bad or non-positive dimension becomes 0 rather than 1, and only the upper
// bound applies; {-5, 20000} becomes {0, 16384}.
Size sane(Size size) {
    auto fix = [](float v) { return std::isfinite(v) && v > 0 ? std::min(v, 16384.0f) : 0.0f; };
    return {fix(size.width), fix(size.height)};
}

}  // namespace

// Passes an empty area list, the same call draw() makes when it paints everything. Returns an
// empty Image when Cairo cannot create the surface.
Image render_image(Size size, ShadowCache* shadows, const std::function<void(Painter&)>& paint, BoxCache* boxes) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels(size.width), pixels(size.height));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return {};
    }
    paint_frame(surface, shadows, paint, {}, boxes);
    Image image = image_from_surface(surface);
    cairo_surface_destroy(surface);
    return image;
}

// fitted() reads options_, which works because options_ is declared, and so initialised, before
// size_.
HeadlessWindow::HeadlessWindow(HeadlessBackend& backend, const WindowOptions& options, WindowHandler& handler)
    : backend_(&backend), options_(options), handler_(handler), size_(fitted(options.size)), visible_(options.visible) {}

// Unregisters so run_once never touches a destroyed window; backend_ is null when the backend was
// destroyed first.
HeadlessWindow::~HeadlessWindow() {
    if (backend_) std::erase(backend_->windows_, this);
    if (surface_) cairo_surface_destroy(surface_);
}

void HeadlessWindow::draw() {
    redraw_requested_ = false;
    const Size size = size_;
    const int width = pixels(size.width), height = pixels(size.height);
    // Old pixels are reused only when the whole-pixel size is unchanged; a new surface counts as
    // not kept and forces a full paint.
    const bool kept = surface_ && cairo_image_surface_get_width(surface_) == width &&
                      cairo_image_surface_get_height(surface_) == height;
    if (!kept) {
        if (surface_) cairo_surface_destroy(surface_);
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface_);
            // A failed surface leaves surface_ null, so last_frame() returns nullopt until a later
            // draw succeeds.
            surface_ = nullptr;
            return;
        }
    }
    ShadowCache* shadows = backend_ ? &backend_->shadows_ : nullptr;
    BoxCache* boxes = backend_ ? &backend_->boxes_ : nullptr;
    auto paint = [&](Painter& painter) { handler_.paint(painter, size); };
    last_areas_.reset();
    // Cleared even when the surface is replaced, since that frame paints everything anyway.
    const bool whole = std::exchange(repaint_all_, false);
    if (kept && !whole) {
        // Asked only when old pixels survive. Nullopt falls through to a full paint; an empty list
        // paints nothing, though the redraw request is still cleared.
        last_areas_ = handler_.prepare_frame(size);
        if (last_areas_) {
            if (!last_areas_->empty()) paint_frame(surface_, shadows, paint, *last_areas_, boxes);
            return;
        }
    }
    paint_frame(surface_, shadows, paint, {}, boxes);
}

Image HeadlessWindow::render() {
    draw();
    return last_frame().value_or(Image{});
}

std::optional<Image> HeadlessWindow::last_frame() const {
    if (!surface_) return std::nullopt;
    return image_from_surface(surface_);
}

// Renders a fresh frame before writing, so the PNG reflects the current state.
bool HeadlessWindow::save_png(const std::filesystem::path& path) { return write_png(render(), path); }

void HeadlessWindow::send_pointer(const PointerEvent& event) { handler_.pointer(event); }

// With min_size {300, 200}, a request for {NaN, 100} gives {300, 200}.
Size HeadlessWindow::fitted(Size size) const {
    size = sane(size);
    const Size minimum = sane(options_.min_size);
    return {std::max(size.width, minimum.width), std::max(size.height, minimum.height)};
}

bool HeadlessWindow::wants_frame() const { return redraw_requested_ && visible_ && !closed_; }

void HeadlessWindow::resize(Size size) {
    size_ = fitted(size);
    handler_.resized(size_);
    redraw_requested_ = true;
}

// The handler is asked only while the window is open; when it refuses, the window stays open and
// visible.
bool HeadlessWindow::request_close() {
    if (closed_) return true;
    if (handler_.close_requested()) {
        closed_ = true;
        visible_ = false;
    }
    return closed_;
}

HeadlessBackend::HeadlessBackend() = default;

// Windows that outlive the backend then skip unregistering and get no caches in draw().
HeadlessBackend::~HeadlessBackend() {
    for (HeadlessWindow* window : windows_) window->backend_ = nullptr;
}

std::unique_ptr<PlatformWindow> HeadlessBackend::open_window(const WindowOptions& options, WindowHandler& handler) {
    auto window = std::unique_ptr<HeadlessWindow>(new HeadlessWindow(*this, options, handler));
    // The caller owns the window; the list holds only a non-owning pointer until the window's
    // destructor erases it.
    windows_.push_back(window.get());
    return window;
}

void HeadlessBackend::quit() {
    std::lock_guard lock(mutex_);
    // Set under the mutex so run() cannot miss it between checking its predicate and going to
    // sleep.
    quit_ = true;
    wake_cv_.notify_all();
}

void HeadlessBackend::wake() {
    std::lock_guard lock(mutex_);
    woken_ = true;
    wake_cv_.notify_all();
}

bool HeadlessBackend::quit_requested() const {
    std::lock_guard lock(mutex_);
    return quit_;
}

ClipboardText HeadlessBackend::read_clipboard_text(std::size_t max_bytes) {
    if (!clipboard_) return {};
    // Only a size strictly above max_bytes is TooLarge; text exactly max_bytes long is returned.
    if (clipboard_->size() > max_bytes) return {ClipboardText::Kind::TooLarge, {}};
    return {ClipboardText::Kind::Text, *clipboard_};
}

Result<void, ClipboardError> HeadlessBackend::write_clipboard(const std::string& text) {
    // The stored clipboard text stays as it was.
    if (clipboard_error_) return err(ClipboardError{*clipboard_error_});
    clipboard_ = text;
    return {};
}

std::optional<std::chrono::steady_clock::time_point> HeadlessBackend::run_once(LoopHandler& handler) {
    {
        std::lock_guard lock(mutex_);
        // Cleared before the work, so a wake() that arrives during this turn still ends the next
        // wait at once.
        woken_ = false;
    }
    auto deadline = handler.run_due_work();
    // A window may close or open while another paints; work on a copy of the list.
    for (HeadlessWindow* window : std::vector<HeadlessWindow*>(windows_)) {
        // Skips windows destroyed while an earlier window was drawing.
        if (std::find(windows_.begin(), windows_.end(), window) == windows_.end()) continue;
        if (window->wants_frame()) window->draw();
    }
    return deadline;
}

void HeadlessBackend::run(LoopHandler& handler) {
    while (!quit_requested()) {
        auto deadline = run_once(handler);
        // A window that asked for another frame while painting (an animation) gets it next frame.
        bool pending = std::any_of(windows_.begin(), windows_.end(), [](const HeadlessWindow* w) { return w->wants_frame(); });
        if (pending) {
            auto next_frame = std::chrono::steady_clock::now() + std::chrono::milliseconds(16);
            // Pending frames come about every 16 ms; an earlier deadline from the handler is kept.
            if (!deadline || *deadline > next_frame) deadline = next_frame;
        }
        std::unique_lock lock(mutex_);
        auto ready = [this] { return quit_ || woken_; };
        if (deadline) {
            wake_cv_.wait_until(lock, *deadline, ready);
        } else {
            wake_cv_.wait(lock, ready);
        }
    }
    std::lock_guard lock(mutex_);
    // Reset so run() can be called again after a quit.
    quit_ = false;
}

}  // namespace tindrale::gui::backends
