#pragma once
// Reports which program comes to the foreground. Windows hooks the system's foreground event
// (SetWinEventHook) and runs a message loop; Linux follows the X11 root window's
// _NET_ACTIVE_WINDOW and reads the window's process executable from /proc/PID/exe.

#include <functional>
#include <memory>
#include <string>

namespace tindrale::platform {

class ForegroundHook {
public:
    virtual ~ForegroundHook() = default;

    // Runs on the calling thread until quit(): installs the hook, calls `ready` once (whether the
    // hook could be installed or not), then calls `on_change` with the full path of the
    // executable of every process whose window comes to the foreground. Changes that cannot be
    // resolved to a path are skipped. `on_change` must not wait.
    virtual void run(const std::function<void()>& ready,
                     const std::function<void(const std::string& exe_path)>& on_change) = 0;

    // Ends run() from any thread; before run() has started it makes run() return at once.
    virtual void quit() = 0;
};

// Null only when the hook's own wake-up object cannot be made.
std::unique_ptr<ForegroundHook> make_foreground_hook();

}  // namespace tindrale::platform
