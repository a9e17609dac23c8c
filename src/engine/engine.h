#pragma once
// The engine: everything that runs beside the window. It opens the controllers present at start,
// follows arrivals and removals on its manager thread "kv-mgr", switches profiles by foreground
// application, runs the DSU and DSX servers, and holds the cells the window reads and writes.
// The window calls apply_config, set_cloak and shutdown directly; destroying the engine shuts it
// down.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/channel.h"
#include "common/result.h"
#include "config/model.h"
#include "engine/app_watcher.h"
#include "engine/bridges/bridge_status.h"
#include "engine/cloak_control.h"
#include "engine/bridges/dsu.h"
#include "engine/bridges/dsx_udp.h"
#include "common/locked.h"
#include "engine/session/session.h"
#include "engine/session/session_cells.h"
#include "engine/session_map.h"
#include "hid/enumerate.h"
#include "hid/error.h"
#include "platform/hid_notifications.h"

namespace tindrale::engine {

inline constexpr const char* kLogTarget = "tindrale::engine";
inline constexpr std::size_t kHotplugCapacity = 64;

struct EngineError {
    enum class Kind : std::uint8_t { Hid, Io };
    Kind kind = Kind::Hid;
    hid::HidError hid;  // Hid
    std::string io;     // Io: the system's text

    static EngineError from_hid(hid::HidError error) { return {Kind::Hid, std::move(error), {}}; }
    static EngineError from_io(std::string text) { return {Kind::Io, hid::HidError{}, std::move(text)}; }

    // "HID error: {}" or "I/O error: {}".
    std::string to_string() const;
    bool operator==(const EngineError&) const = default;
};

// What the engine uses of the system; each member can be replaced (tests replace them all).
struct EngineServices {
    // Copied into every session; `targets.vigem` is replaced by what open_vigem_bus returns.
    SessionServices session;
    // Opens the ViGEmBus bus (logging its own failure; null without a bus); empty: session.targets as given.
    std::function<std::shared_ptr<VigemConnection>()> open_vigem_bus;
    // The system's is the cloak module's HidHide cloak, plugged in at start-up.
    std::shared_ptr<CloakControl> cloak = std::make_shared<UnavailableCloak>();
    // The controllers present at start, in the system's interface order.
    std::function<Result<std::vector<hid::DeviceInfo>, hid::HidError>()> find_controllers;
    std::function<std::optional<hid::DeviceInfo>(const std::string& path)> probe;
    // Opens the device and starts its session thread.
    std::function<Result<SessionHandle, hid::HidError>(const hid::DeviceInfo&, const EngineCells&, SessionServices)>
        open_device;
    // Registers the callback for HID interface arrivals and removals.
    std::function<Result<std::unique_ptr<platform::HidNotifications>, platform::HidNotificationError>(
        platform::HidNotificationCallback, void* context)>
        register_notifications;
    app_watcher::ForegroundWatcherStart start_foreground_watcher;
    // The program's own executable file name: its windows are never recorded or followed.
    std::string own_executable;

    // The running system's services.
    static EngineServices system();
};

// The profile an AppConfig selects: the first whose name equals active_profile byte for byte,
// else the first profile, else the built-in defaults.
ProfileSnapshot pick_profile(const config::AppConfig& config);

// The state the manager thread owns; released when its loop ends.
struct EngineManager;

class Engine {
public:
    static Result<std::unique_ptr<Engine>, EngineError> start(config::AppConfig config,
                                                               EngineServices services = EngineServices::system());

    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    ~Engine();

    // Takes over the settings, publishes the picked profile and starts, stops or moves the
    // servers; a server whose bind failed is retried only on another port or after off and on.
    void apply_config(const config::AppConfig& config);
    // Hides or shows the open controllers; on failure nothing changes.
    Result<void, CloakError> set_cloak(bool enable);
    // "Reset mod override": publishes the all-unset mod record (also without a running server).
    void reset_mod_override();
    // Stops the servers, the manager and every session and removes the cloak; safe to repeat.
    void shutdown();

    // What the window reads.
    std::uint64_t generation() const { return cells_.generation->load(); }
    config::AppConfig settings() const { return settings_->read(); }
    std::optional<std::string> last_foreground_exe() const { return last_foreground_exe_->read(); }
    bool cloak_enabled() const { return cells_.cloak_enabled->load(); }
    const EngineCells& cells() const { return cells_; }
    const std::shared_ptr<SessionMap>& sessions() const { return sessions_; }
    // The running servers' status cells; null while a server is switched off.
    SharedBridgeStatus dsu_status() const;
    SharedBridgeStatus dsx_status() const;

private:
    Engine() = default;

    EngineServices services_;
    std::shared_ptr<common::Locked<config::AppConfig>> settings_;
    EngineCells cells_;
    std::shared_ptr<SessionMap> sessions_;
    std::shared_ptr<common::Locked<std::optional<std::string>>> last_foreground_exe_;
    mutable std::mutex dsu_mutex_;
    std::unique_ptr<dsu::DsuServer> dsu_;
    mutable std::mutex dsx_mutex_;
    std::unique_ptr<dsx_udp::DsxServer> dsx_;
    std::optional<common::Sender<std::monostate>> shutdown_tx_;
    std::thread manager_thread_;
    std::mutex shutdown_mutex_;  // one shutdown at a time
};

// Opens a probed controller, starts its session and adds it to the map (generation + 1). Every
// outcome is logged; nothing is added on failure. Not to be called with the map lock held.
void open_session(const hid::DeviceInfo& info, SessionMap& sessions, const EngineCells& cells,
                  const EngineServices& services);

}  // namespace tindrale::engine
