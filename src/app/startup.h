#pragma once
// The program's start-up between the single instance and the window: the application id, the
// backup left by an update, the driver probes, the settings and the engine, handed over as a
// LaunchContext. Also the stand-in that keeps a program without its window running until it is
// asked to quit.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "config/model.h"
#include "engine/engine.h"

namespace tindrale::app {

inline constexpr const char* kAppUserModelId = "Tindrale.App";
inline constexpr const char* kDisplayName = "Tindrale";
inline constexpr std::chrono::milliseconds kWaitPidTimeout{15000};

// The process id after the first "--wait-pid" among the arguments (the program's own path left
// out): an optional "+" and decimal digits, at most 4294967295. None when absent or malformed.
std::optional<std::uint32_t> parse_wait_pid(std::span<const std::string> arguments);

struct DriverPresence {
    bool vigem = false;
    bool hidhide = false;
    bool usbip = false;
    bool operator==(const DriverPresence&) const = default;
};

// Looks for the ViGEm bus, HidHide and the usbip-win2 driver.
DriverPresence probe_drivers();

// What start-up hands to the window.
struct LaunchContext {
    std::variant<std::unique_ptr<engine::Engine>, std::string> engine;  // or the start error's text
    config::AppConfig config;
    bool start_hidden = false;
    DriverPresence drivers;
};

// Registers the application id (writing icon.ico into the settings folder for it).
void register_app_user_model_id();

// Removes the executable's ".old" backup: three attempts, 100 ms apart.
void remove_update_backup();

// Loads the settings and starts the engine with a copy of them.
LaunchContext prepare_launch(DriverPresence drivers, engine::EngineServices services);

inline constexpr const char* kLogTarget = "tindrale::app";

}  // namespace tindrale::app
