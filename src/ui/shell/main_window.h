#pragma once
// Opening the main window over the running engine, and the view's background tasks.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "app/startup.h"
#include "common/result.h"
#include "config/model.h"
#include "engine/engine.h"
#include "gui/app.h"
#include "gui/window.h"
#include "ui/shell/services.h"
#include "ui/shell/view.h"

namespace tindrale::ui {

inline constexpr gui::Size kMainWindowSize{1560, 940};
inline constexpr gui::Size kMainWindowMinSize{1120, 700};
inline constexpr const char* kMainWindowTitle = "Tindrale";
inline constexpr const char* kEngineAlreadyInitialized = "Engine already initialized";

// What start-up hands to the window.
using UiStart = app::LaunchContext;

// What the window uses of the system; tests hand in fakes.
struct MainWindowOptions {
    std::shared_ptr<const ShellServices> services;  // the system's when null
    bool register_fonts = true;
    // Reads whether the program starts with the user's session (the system's entry when empty).
    std::function<bool()> read_launch_at_startup;
    // Reads the system's double-click time (the system's setting when empty).
    std::function<std::chrono::milliseconds()> read_double_click_time;
};

// Opens the main window and builds its root view from the hand-over, which is left empty; a
// second call finds it empty and shows "Engine already initialized". Fails when the window
// cannot be created (the engine is then shut down).
Result<std::shared_ptr<gui::Window>, gui::WindowError> open_main_window(std::optional<UiStart>& handover, gui::App& app,
                                                                       const MainWindowOptions& options = {});

// The root view of a window opened by open_main_window.
std::optional<gui::View<TindraleView>> main_view(const gui::Window& window);

}  // namespace tindrale::ui
