/*
 * Drives the application around the backend's loop. The constructor points the executor's waker at
 * backend.wake(), so posted work rouses the loop. run() posts the launch callback and hands
 * control to backend_.run(), which calls run_due_work() between event batches. Windows are kept as
 * shared pointers in windows_; a closed one is dropped on a later executor turn, and quit()
 * follows once none remain. link_ is the shared object that views get, and the destructor nulls
 * its app pointer.
 */
#include "gui/app.h"

#include <algorithm>

#include <fmt/format.h>

#include "gui/window.h"

namespace tindrale::gui {

std::string FontError::to_string() const { return fmt::format(fmt::runtime(kFontErrorText), index); }

std::string to_string(WindowError error) {
    switch (error) {
    case WindowError::OpenFailed: return kWindowOpenFailedText;
    }
    // Reached only for a value outside the enumerators, such as one made by a cast.
    return kWindowOpenFailedText;
}

App::App(Backend& backend, std::shared_ptr<Clock> clock)
    : backend_(backend), executor_(std::move(clock)), link_(std::make_shared<detail::AppLink>()) {
    link_->app = this;
    // The waker captures the backend by reference; the destructor clears it so no later post can
    // reach the backend through it.
    executor_.set_waker([&backend] { backend.wake(); });
}

App::~App() {
    link_->app = nullptr;
    windows_.clear();
    executor_.set_waker(nullptr);
}

void App::run(std::function<void(App&)> on_launch) {
    // Posting instead of calling makes on_launch run inside the loop, once backend_.run() has
    // started dispatching.
    executor_.post([this, on_launch = std::move(on_launch)] {
        if (on_launch) on_launch(*this);
    });
    backend_.run(*this);
    // Windows still open when the loop ends are released before run() returns.
    windows_.clear();
}

void App::quit() {
    quit_requested_ = true;
    backend_.quit();
}

// With SIZE_MAX as the limit, no text counts as too large, so nullopt means the clipboard held no
// text.
std::optional<std::string> App::read_clipboard() { return read_clipboard_text(SIZE_MAX).take_text(); }

ClipboardText App::read_clipboard_text(std::size_t max_bytes) {
    ClipboardText read = backend_.read_clipboard_text(max_bytes);
    // The time is taken after the read returns. Any input dated while the read held the main
    // thread therefore compares at or before it.
    clipboard_read_end_ = std::chrono::steady_clock::now();
    return read;
}

void App::activate() {
    for (auto& w : windows_) {
        if (w->is_open()) w->activate();
    }
}

Result<void, FontError> App::register_fonts(std::span<const std::span<const std::uint8_t>> fonts) {
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        // Fonts before the refused one stay registered. The error carries that font's position,
        // e.g. 2 for the third font.
        if (!backend_.text_system().register_font(fonts[i])) return err(FontError{i});
    }
    return {};
}

Result<std::shared_ptr<Window>, WindowError> App::open_window(const WindowOptions& options, WindowBuild build) {
    // The Window is made first because it is the handler the backend's platform window reports to.
    auto window = std::make_shared<Window>(*this);
    auto platform = backend_.open_window(options, *window);
    // On failure the new Window is dropped without ever entering windows_.
    if (!platform) return err(WindowError::OpenFailed);
    window->attach(std::move(platform));
    windows_.push_back(window);
    // The root is built only after attach(), so the build callback sees a window that has its
    // platform part.
    if (build) window->set_root(build(*window, *this));
    window->request_redraw();
    return window;
}

void App::notify_view(const ViewBase* view) {
    for (auto& w : windows_) {
        if (w->shows_view(view)) w->request_redraw();
    }
}

std::optional<std::chrono::steady_clock::time_point> App::run_due_work() { return executor_.run_due_work(); }

void App::window_closed(Window* window) {
    // Released at the next turn: the close may come from inside the window's own callbacks.
    executor_.post([this, window] {
        auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w.get() == window; });
        if (it == windows_.end()) return;
        // A copy of the pointer keeps the window alive through release_platform() after it leaves
        // the list.
        auto keep = *it;
        windows_.erase(it);
        keep->release_platform();
        // Closing the last window ends the loop.
        if (windows_.empty()) quit();
    });
}

}  // namespace tindrale::gui
