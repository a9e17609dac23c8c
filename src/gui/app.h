#pragma once
// The application: owns the executor and the windows, runs the backend's loop, creates views.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "gui/backend.h"
#include "gui/executor.h"
#include "gui/view.h"

namespace tindrale::gui {

class Window;

struct FontError {
    std::size_t index = 0;  // position of the font in the list handed in
    std::string to_string() const;
};

enum class WindowError : std::uint8_t { OpenFailed };
std::string to_string(WindowError error);

inline constexpr const char* kFontErrorText = "Font {} could not be registered";
inline constexpr const char* kWindowOpenFailedText = "The window could not be opened";

// Builds a window's root view; runs once, after the platform window exists and before it is
// first drawn.
using WindowBuild = std::function<AnyView(Window& window, App& app)>;

class App final : public LoopHandler {
public:
    explicit App(Backend& backend, std::shared_ptr<Clock> clock = nullptr);
    ~App() override;
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Calls `on_launch` once inside the loop, then runs until quit() or the last window closes.
    void run(std::function<void(App&)> on_launch);
    void quit();
    bool quit_requested() const { return quit_requested_; }
    // Brings the application's windows to the front.
    void activate();

    Backend& backend() { return backend_; }
    Executor& executor() { return executor_; }
    TextSystem& text_system() { return backend_.text_system(); }

    // Registers font files held in memory (the bytes must outlive the application). Stops at the
    // first font the text system refuses.
    Result<void, FontError> register_fonts(std::span<const std::span<const std::uint8_t>> fonts);

    // The clipboard's text whatever its size; nullopt when it holds none.
    std::optional<std::string> read_clipboard();
    // Backend::read_clipboard_text, remembering when the read ended.
    ClipboardText read_clipboard_text(std::size_t max_bytes);
    // Whether input taken at `time` (PointerEvent::time) arrived before the last clipboard read
    // ended: while that read held the window, or earlier, waiting behind it.
    bool arrived_before_clipboard_read_end(std::chrono::steady_clock::time_point time) const {
        return clipboard_read_end_ && time <= *clipboard_read_end_;
    }
    Result<void, ClipboardError> write_clipboard(const std::string& text) { return backend_.write_clipboard(text); }

    Result<std::shared_ptr<Window>, WindowError> open_window(const WindowOptions& options, WindowBuild build);
    const std::vector<std::shared_ptr<Window>>& windows() const { return windows_; }

    template <class T, class... A>
    View<T> new_view(A&&... args) {
        auto cell = std::make_shared<ViewCell<T>>(std::forward<A>(args)...);
        cell->self = cell;
        cell->app_ = link_;
        return View<T>(std::move(cell));
    }

    // Redraws every window whose last frame showed `view`.
    void notify_view(const ViewBase* view);

    // LoopHandler.
    std::optional<std::chrono::steady_clock::time_point> run_due_work() override;

    // Called by a window whose close went through; it is released at the next turn.
    void window_closed(Window* window);

private:
    Backend& backend_;
    Executor executor_;
    std::shared_ptr<detail::AppLink> link_;
    std::vector<std::shared_ptr<Window>> windows_;
    bool quit_requested_ = false;
    // Real time, as the backends date input: the executor's clock may be a test's.
    std::optional<std::chrono::steady_clock::time_point> clipboard_read_end_;
};

}  // namespace tindrale::gui
