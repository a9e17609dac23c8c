#pragma once
// The foreground watcher and the profile auto-switch. The watcher thread "kv-fg-watcher" sends the
// lower-cased file name of every foreground executable over the foreground channel without
// waiting; the manager thread records it and, with auto-switch on, makes the first profile linked
// to it the active one.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/channel.h"
#include "config/model.h"
#include "common/locked.h"
#include "engine/session/session_cells.h"

namespace tindrale::engine {

namespace app_watcher {

inline constexpr std::size_t kForegroundCapacity = 16;
// How long the engine's start waits for the watcher thread to install its hook.
inline constexpr std::chrono::milliseconds kReadyTimeout{2000};

// The last path component of an executable path, ASCII-lower-cased; empty when there is none.
std::string executable_file_name(std::string_view path);

// The running program's own executable file name as the watcher reports names (tindrale.exe on
// Windows, tindrale on Linux); empty, so that nothing is taken for it, when the system cannot tell.
std::string own_executable_name();

// A running watcher; destroying it ends and joins its thread.
class ForegroundWatcher {
public:
    virtual ~ForegroundWatcher() = default;
};

// Starts a watcher that try-sends names over `names`; null when it could not be started.
using ForegroundWatcherStart = std::function<std::unique_ptr<ForegroundWatcher>(common::Sender<std::string> names)>;

// The system's watcher on thread "kv-fg-watcher", through the platform's foreground hook.
std::unique_ptr<ForegroundWatcher> start_system_watcher(common::Sender<std::string> names);

// What the manager's foreground branch works on.
struct ForegroundTargets {
    std::string_view own_executable;  // compared ignoring ASCII case
    common::Locked<std::optional<std::string>>& last_foreground_exe;
    common::Locked<config::AppConfig>& settings;
    ProfileCell& profile;
    std::atomic<std::uint64_t>& generation;
};

// One received name: the program's own executable is ignored; any other is recorded, and with
// auto-switch on the first profile linked to it becomes active (settings lock held from the
// lookup to the profile swap, so an apply from the window cannot interleave).
void handle_foreground_name(const std::string& name, ForegroundTargets targets);

}  // namespace app_watcher
}  // namespace tindrale::engine
