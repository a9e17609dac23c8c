#pragma once
// One running instance per user logon. Windows holds the named mutex
// Local\Tindrale_SingleInstance_v1 and wakes a running instance through its tray window (message
// WM_APP + 3) or, without one, by restoring its main window; Linux holds a lock file in the
// runtime folder and wakes the running instance by connecting to its Unix socket there.

#include <filesystem>
#include <memory>
#include <optional>

namespace tindrale::platform {

// Held by the first instance for the life of the process.
class InstanceLock {
public:
    virtual ~InstanceLock() = default;
};

struct InstanceClaim {
    enum class Outcome { First, AlreadyRunning, Failed };
    Outcome outcome = Outcome::Failed;
    std::unique_ptr<InstanceLock> lock;  // First only
};

InstanceClaim claim_single_instance();

// Asks the running instance to show its main window; nothing happens when it cannot be reached.
void wake_running_instance();

// Linux: the folder of the lock file and the wake-up socket: $XDG_RUNTIME_DIR when it is this
// user's alone (as for user_temp_folder), else the settings folder. Unused on Windows.
std::optional<std::filesystem::path> instance_folder();
inline constexpr const char* kWakeSocketName = "tindrale.sock";
inline constexpr const char* kLockFileName = "tindrale.lock";

}  // namespace tindrale::platform
