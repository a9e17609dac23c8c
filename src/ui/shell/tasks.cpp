/*
 * Schedules the main view's recurring work on the GUI executor: the tick loop, a one-off delayed
 * update check and the tray-command pipeline. It also decides what tray commands and the window's
 * close request do to the view. Every task holds only a WeakView and reaches the view through
 * update. A Busy error is answered by trying again later, and any other error ends the task. Tray
 * commands are received on a background worker and applied on the executor. Each apply step arms
 * the next receive, so only one receive is outstanding at a time.
 */
#include "ui/shell/tasks.h"

#include "common/log.h"
#include "gui/app.h"
#include "gui/window.h"

namespace tindrale::ui {

gui::Task run_tick_loop(gui::WeakView<TindraleView> view, gui::Executor& executor) {
    // The lambda's return value sets the delay before the next run, and nullopt ends the loop. The
    // update callback reports whether a recording is active, which switches between the 30 ms and
    // 250 ms paces.
    return executor.loop(kIdleTick, [view]() -> std::optional<gui::Executor::duration> {
        auto ticked = view.update([](TindraleView& v, Cx& cx) {
            v.tick(cx);
            return v.recording != RecordTarget::None;
        });
        if (!ticked) {
            // Busy: the view is being drawn further up; try again at the idle pace.
            if (ticked.error() == gui::ViewError::Busy) return kIdleTick;
            // Any error other than Busy ends the loop.
            return std::nullopt;
        }
        return *ticked ? kRecordingTick : kIdleTick;
    });
}

gui::Task run_startup_update_check(gui::WeakView<TindraleView> view, gui::Executor& executor) {
    return executor.after(kStartupCheckDelay, [view] {
        (void)view.update([](TindraleView& v, Cx& cx) {
            if (v.config.auto_check_updates) v.start_update_check(false, cx);
        });
    });
}

std::optional<tray::TrayCommand> recv_tray_command(common::Receiver<tray::TrayCommand>& commands) {
    return commands.recv();
}

namespace {

// Applies one received command and waits for the next. A view busy further up the stack gets
// the same command again shortly, so that neither it nor the loop is lost; the loop ends only
// with the view.
void deliver_tray_command(gui::WeakView<TindraleView> view, TrayCommandReceiver commands, gui::Executor& executor,
                          tray::TrayCommand command) {
    // The next receive is armed inside the same update, only after this command has been applied,
    // and its task is stored in tray_task.
    const auto applied = view.update([&](TindraleView& v, Cx& cx) {
        apply_tray_command(v, command, cx);
        v.tray_task = run_tray_command_loop(view, commands, executor);
    });
    // Success, or any error other than Busy, ends delivery here. A Busy view gets the same command
    // again after kTrayCommandRetry (16 ms) through a detached task, as many times as it takes.
    if (applied || applied.error() != gui::ViewError::Busy) return;
    executor.after(kTrayCommandRetry, [view, commands, &executor, command] {
        deliver_tray_command(view, commands, executor, command);
    }).detach();
}

}  // namespace

gui::Task run_tray_command_loop(gui::WeakView<TindraleView> view, TrayCommandReceiver commands, gui::Executor& executor) {
    return executor.background([commands] { return recv_tray_command(*commands); },
                               [view, commands, &executor](std::optional<tray::TrayCommand> command) {
                                   // An empty optional means the channel is closed. No further
                                   // receive is then started, so the loop ends.
                                   if (command) deliver_tray_command(view, commands, executor, *command);
                               });
}

namespace {

void show_window(TindraleView& view, Cx& cx) {
    view.window_hidden->store(false);
    if (auto window = view.window.lock()) {
        window->show();
        window->activate();
    }
    view.push_tray_state();
    cx.notify();
}

void hide_window(TindraleView& view, Cx& cx) {
    view.window_hidden->store(true);
    if (auto window = view.window.lock()) window->hide();
    view.push_tray_state();
    cx.notify();
}

}  // namespace

void apply_tray_command(TindraleView& view, tray::TrayCommand command, Cx& cx) {
    using C = tray::TrayCommand;
    switch (command) {
        case C::SetEmulationNone:
        case C::SetEmulationXbox360:
        case C::SetEmulationDualShock4:
        case C::SetEmulationDualSense:
            view.set_emulation(static_cast<config::EmulationMode>(command), cx);
            return;
        case C::Show:
            log::info("tindrale::ui", "Show requested");
            show_window(view, cx);
            return;
        case C::ToggleWindow:
            // The choice is made from the shared window_hidden flag rather than by querying the
            // window.
            if (view.window_hidden->load()) {
                show_window(view, cx);
            } else {
                hide_window(view, cx);
            }
            return;
        case C::ToggleCloak: view.toggle_cloak(cx); return;
        case C::Quit:
            // quit_requested is set before the services stop and the app quits.
            // on_main_window_close then sees it and closes instead of hiding to the tray.
            view.quit_requested->store(true);
            view.stop_services();
            cx.app().quit();
            return;
    }
    // Bytes the tray never sends are ignored.
}

bool on_main_window_close(const gui::WeakView<TindraleView>& view, const std::shared_ptr<std::atomic<bool>>& keep_in_tray,
                          const std::shared_ptr<std::atomic<bool>>& quit_requested) {
    // Returns whether the window may close. false only when keep_in_tray is set and no quit was
    // requested.
    auto decided = view.update([&](TindraleView& v, Cx& cx) {
        if (keep_in_tray->load() && !quit_requested->load()) {
            hide_window(v, cx);
            return false;
        }
        v.stop_services();
        return true;
    });
    // If update fails, decided holds an error, and the window is allowed to close.
    return decided ? *decided : true;
}

}  // namespace tindrale::ui
