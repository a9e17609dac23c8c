#pragma once
// The main window's background tasks and its close decision.

#include <atomic>
#include <memory>
#include <optional>

#include "common/channel.h"
#include "gui/view.h"
#include "tray/tray_state.h"
#include "ui/shell/view.h"

namespace tindrale::ui {

using TrayCommandReceiver = std::shared_ptr<common::Receiver<tray::TrayCommand>>;

inline constexpr std::chrono::milliseconds kIdleTick{250};
inline constexpr std::chrono::milliseconds kRecordingTick{30};
inline constexpr std::chrono::seconds kStartupCheckDelay{3};
inline constexpr std::chrono::milliseconds kTrayCommandRetry{16};

// Calls tick every 250 ms, or every 30 ms while a recording runs; ends when the view is gone.
gui::Task run_tick_loop(gui::WeakView<TindraleView> view, gui::Executor& executor);
// Starts the automatic update check 3 s after start when it is still switched on.
gui::Task run_startup_update_check(gui::WeakView<TindraleView> view, gui::Executor& executor);
// Waits for tray commands on a background worker and applies each on the UI thread, one at a
// time; a command that finds the view busy is applied once it is free. Ends when every sender is
// gone or the view is gone.
gui::Task run_tray_command_loop(gui::WeakView<TindraleView> view, TrayCommandReceiver commands, gui::Executor& executor);
// One blocking receive; none once the channel is closed.
std::optional<tray::TrayCommand> recv_tray_command(common::Receiver<tray::TrayCommand>& commands);
// What one tray command does to the view.
void apply_tray_command(TindraleView& view, tray::TrayCommand command, Cx& cx);

// The main window's close decision: hide to the tray while keep_in_tray is set and no quit was
// asked for; otherwise release the tray, shut the engine down and let the window close.
bool on_main_window_close(const gui::WeakView<TindraleView>& view, const std::shared_ptr<std::atomic<bool>>& keep_in_tray,
                          const std::shared_ptr<std::atomic<bool>>& quit_requested);

}  // namespace tindrale::ui
