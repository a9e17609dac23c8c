/*
 * Runs the UI application until it ends and turns the outcome into an exit status. Without a
 * window backend it shuts down a running engine and returns 1. Otherwise it opens the main window
 * once inside the app loop and routes the system's termination request to the UI thread as a tray
 * Quit.
 */
#include "ui/shell/program.h"

#include "common/log.h"
#include "platform/startup.h"
#include "platform/startup_entry.h"
#include "ui/shell/tasks.h"
#include "ui/shell/window_backend.h"

namespace tindrale::ui {

namespace {
constexpr const char* kLogTarget = "tindrale::ui";
}  // namespace

int run_main_window(UiStart start) {
    auto backend = create_window_backend();
    if (!backend) {
        log::error(kLogTarget, "Window system unavailable", {{"error", backend.error()}});
        // Only a hand-over holding a non-null engine needs shutting down; an error string needs
        // nothing.
        if (auto* engine = std::get_if<std::unique_ptr<engine::Engine>>(&start.engine); engine && *engine) {
            (*engine)->shutdown();
        }
        return 1;
    }
    gui::App app(**backend);
    std::optional<UiStart> handover = std::move(start);
    // Held weakly so the termination handler never keeps the window alive; it stays empty until
    // the window has opened.
    std::weak_ptr<gui::Window> main_window;
    bool opened = false;
    // The system's request to end the program arrives on a thread of its own; the quit itself
    // runs on the UI thread as the tray's Quit does.
    platform::on_termination_request([&app, &main_window] {
        app.executor().post([&app, &main_window] {
            auto window = main_window.lock();
            auto view = window ? main_view(*window) : std::nullopt;
            // If there is no window or view yet, or the update cannot run, the app is quit
            // directly.
            if (!view || !view->update([](TindraleView& v, Cx& cx) { apply_tray_command(v, tray::TrayCommand::Quit, cx); })) {
                app.quit();
            }
        });
    });
    app.run([&](gui::App& a) {
        MainWindowOptions options;
        // Only the launch-at-startup reader is set; the other options keep their system defaults.
        options.read_launch_at_startup = &platform::startup_entry_present;
        auto window = open_main_window(handover, a, options);
        if (!window) {
            a.quit();
            return;
        }
        main_window = *window;
        opened = true;
        log::info(kLogTarget, "Main window opened");
    });
    // `opened` stays false when the window could not be opened, so the status is 1 even though the
    // loop ran.
    return opened ? 0 : 1;
}

}  // namespace tindrale::ui
