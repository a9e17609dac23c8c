/*
 * Builds the main window and its root view from the start-up hand-over. open_main_window takes the
 * hand-over's engine, or its error text, and reads the launch-at-startup and double-click settings
 * through overridable options. Inside the window's build callback it fills a TindraleView, records
 * the current devices, creates the tray link and its command channel, and moves the view into a
 * view entity. It then starts the tick, tray-command and optional update-check tasks on a weak
 * handle to that entity. The window's close request goes to on_main_window_close with the view's
 * shared keep-in-tray and quit flags, and main_view later recovers the view from a window's root.
 */
#include "ui/shell/main_window.h"

#include "common/log.h"
#include "gui/backends/fonts/embedded_fonts.h"
#include "platform/double_click.h"
#include "platform/startup_entry.h"
#include "ui/shell/colour_state.h"
#include "tray/app_icon.h"
#include "tray/tray.h"
#include "ui/shell/tasks.h"

namespace tindrale::ui {

namespace {

constexpr const char* kLogTarget = "tindrale::ui";


// The window's big and small icons from the program's icon, at the system's sizes.
void set_main_window_icons(TindraleView& view) {
    // Each icon is kept in the view only after both sizes loaded and set_window_icons succeeded;
    // otherwise both are dropped, the window keeps its default icons and window_icons is left as
    // it was.
    const auto [big_w, big_h] = platform::big_icon_size();
    const auto [small_w, small_h] = platform::small_icon_size();
    auto big = tray::load_app_icon(big_w, big_h);
    auto small = tray::load_app_icon(small_w, small_h);
    if (!big || !small || !platform::set_window_icons(view.hwnd, *big, *small)) return;
    view.window_icons[0] = std::move(big);
    view.window_icons[1] = std::move(small);
}

}  // namespace

Result<std::shared_ptr<gui::Window>, gui::WindowError> open_main_window(std::optional<UiStart>& handover, gui::App& app,
                                                                       const MainWindowOptions& options) {
    // The registration result is discarded, so failing to register the embedded fonts never stops
    // the window from opening.
    if (options.register_fonts) (void)app.register_fonts(gui::backends::embedded_font_data());

    // A moved-from std::optional still holds a value, so the reset is what leaves the caller's
    // hand-over empty for a second call to detect.
    std::optional<UiStart> start = std::move(handover);
    handover.reset();
    std::unique_ptr<engine::Engine> engine;
    std::optional<std::string> engine_error;
    // With no hand-over this stays default-constructed, so start_hidden, config and the driver
    // flags below take their defaults.
    UiStart taken;
    if (start) {
        taken = std::move(*start);
        // The engine slot holds either a running engine or the text of its start-up failure, which
        // the view shows instead.
        if (auto* running = std::get_if<std::unique_ptr<engine::Engine>>(&taken.engine)) {
            engine = std::move(*running);
        } else {
            engine_error = std::get<std::string>(taken.engine);
        }
    } else {
        engine_error = kEngineAlreadyInitialized;
    }

    gui::WindowOptions window_options;
    window_options.title = kMainWindowTitle;
    window_options.size = kMainWindowSize;
    window_options.min_size = kMainWindowMinSize;
    window_options.visible = !taken.start_hidden;

    auto services = options.services ? options.services : std::make_shared<const ShellServices>(ShellServices::system());
    const bool launch_at_startup =
        options.read_launch_at_startup ? options.read_launch_at_startup() : platform::startup_entry_present();
    const std::chrono::milliseconds double_click_time =
        options.read_double_click_time ? options.read_double_click_time() : platform::double_click_time();

    // The builder captures by reference and moves `engine` into the view, so if it ran, the
    // shutdown on failure below finds `engine` null and leaves the engine to the view.
    auto opened = app.open_window(window_options, [&](gui::Window& window, gui::App& a) -> gui::AnyView {
        TindraleView view;
        view.services = services;
        view.clock = &a.executor().clock();
        view.hwnd = window.native_handle();
        view.window = window.handle();
        set_main_window_icons(view);
        view.config = std::move(taken.config);
        view.accept_config();
        view.engine = std::move(engine);
        view.engine_error = engine_error;
        view.vigem_installed = taken.drivers.vigem;
        view.hidhide_installed = taken.drivers.hidhide;
        view.usbip_installed = taken.drivers.usbip;
        // keep_in_tray and window_hidden are shared atomic flags; they are copied out at the end
        // of the builder because the close handler needs them after `view` has been moved away.
        view.keep_in_tray->store(view.config.work_in_background);
        view.window_hidden->store(taken.start_hidden);
        view.launch_at_startup = launch_at_startup;
        view.double_click_time = double_click_time;
        // The hue is set before sync_lightbar_hsv so that the edited colour starts from kStartHue.
        view.hue = kStartHue;
        view.sync_lightbar_hsv();

        view.refresh_from_engine();
        view.reload_devices();
        const Instant now = view.now();
        // Every device already connected at start-up is recorded as known with the same timestamp;
        // id 0 is skipped.
        for (const auto& device : view.devices) {
            if (device.id == 0) continue;
            view.known_devices[device.id] = KnownDevice{now, device.is_edge, device.transport, true};
        }
        // The sender goes to the tray and is also kept by the view, while the receiver is handed
        // to the tray-command task below.
        auto [commands_tx, commands_rx] = common::make_channel<tray::TrayCommand>(tray::kCommandCapacity);
        view.tray = services->make_tray(commands_tx);
        view.tray_command_tx = std::move(commands_tx);
        view.push_tray_state();
        // Read here because `view` is moved into the entity at the next step and must not be
        // touched after that.
        const bool check_at_start = view.config.auto_check_updates;
        auto keep_in_tray = view.keep_in_tray;
        auto quit_requested = view.quit_requested;

        auto entity = a.new_view<TindraleView>(std::move(view));
        // The tasks and the close handler hold only this weak handle, so they do not keep the view
        // alive.
        const gui::WeakView<TindraleView> weak = entity.downgrade();
        auto& executor = a.executor();
        entity->tick_task = run_tick_loop(weak, executor);
        if (check_at_start) entity->update_check_task = run_startup_update_check(weak, executor);
        entity->tray_task = run_tray_command_loop(
            weak, std::make_shared<common::Receiver<tray::TrayCommand>>(std::move(commands_rx)), executor);
        window.on_close_request([weak, keep_in_tray, quit_requested](gui::Window&) {
            return on_main_window_close(weak, keep_in_tray, quit_requested);
        });
        return entity.any();
    });
    if (!opened) {
        log::error(kLogTarget, "Main window could not be opened", {{"error", gui::to_string(opened.error())}});
        // Only an engine still held here, one that was never moved into a view, is shut down
        // before the error is returned.
        if (engine) engine->shutdown();
        return err(opened.error());
    }
    // A window opened hidden is not activated, so a start into the tray does not take focus.
    if (!taken.start_hidden) app.activate();
    return opened;
}

std::optional<gui::View<TindraleView>> main_view(const gui::Window& window) {
    // The cast yields null when the window's root is not a TindraleView cell, and then no view is
    // returned.
    auto cell = std::dynamic_pointer_cast<gui::ViewCell<TindraleView>>(window.root());
    if (!cell) return std::nullopt;
    return gui::View<TindraleView>(std::move(cell));
}

}  // namespace tindrale::ui
