/*
 * Implements the start-up helpers declared in the header: reading the wait pid from the arguments,
 * registering the application id, removing the update backup, probing the drivers and preparing
 * the launch. The helpers share no state. prepare_launch alone builds the LaunchContext, whose
 * engine slot holds either the running engine or the text of its start error.
 */
#include "app/startup.h"

#include <thread>

#include "common/log.h"
#include "config/store.h"
#include "emu/dualsense/driver.h"
#include "platform/device_io.h"
#include "platform/env.h"
#include "platform/file_ops.h"
#include "platform/startup.h"
#include "platform/system_paths.h"
#include "tray/app_icon.h"
#include "tray/tray.h"
#include "updater/apply.h"
#include "vigem/bus.h"

namespace tindrale::app {

std::optional<std::uint32_t> parse_wait_pid(std::span<const std::string> arguments) {
    // Only the first "--wait-pid" counts; a malformed value after it gives none rather than a
    // search further on. Example: {"--wait-pid", "+42"} gives 42, while "4294967296" passes the
    // limit on its last digit and gives none.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] != "--wait-pid") continue;
        if (i + 1 >= arguments.size()) return std::nullopt;
        std::string_view text = arguments[i + 1];
        if (text.starts_with('+')) text.remove_prefix(1);
        if (text.empty()) return std::nullopt;
        std::uint64_t value = 0;
        for (const char c : text) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
            // The check after each digit keeps the 64-bit accumulator far below its own overflow.
            if (value > 0xFFFFFFFFu) return std::nullopt;
        }
        return static_cast<std::uint32_t>(value);
    }
    return std::nullopt;
}

void register_app_user_model_id() {
    std::optional<std::filesystem::path> icon;
    // Without a settings folder, the id is registered with no icon.
    if (const auto folder = config::settings_folder()) icon = tray::write_icon_file(*folder);
    // A failure only logs a warning; start-up goes on.
    if (auto failure = platform::register_app_user_model_id(kAppUserModelId, kDisplayName, icon)) {
        log::warn(tray::kLogTarget, "SetCurrentProcessExplicitAppUserModelID failed: " + *failure);
    }
}

void remove_update_backup() {
    const auto exe = platform::current_exe_path();
    if (!exe) return;
    const auto backup = updater::backup_path(*exe);
    std::error_code ec;
    // An error from the existence check counts as absent, so no removal is tried.
    if (!std::filesystem::exists(backup, ec)) return;
    // If the third attempt also fails, the file stays and nothing is reported.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (platform::remove_file(backup)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

DriverPresence probe_drivers() {
    const auto bus = vigem::find_bus_path(platform::system_device_access());
    // The bus counts as present only when the lookup succeeds and also finds a path; a lookup
    // error counts as absent.
    return {bus.ok() && bus->has_value(), platform::hidhide_present(), emu::dualsense::driver::is_installed()};
}

LaunchContext prepare_launch(DriverPresence drivers, engine::EngineServices services) {
    LaunchContext context;
    context.config = config::AppConfig::load();
    context.start_hidden = context.config.work_in_background && context.config.start_minimized;
    context.drivers = drivers;
    // The engine gets a clone, so context.config remains the window's own copy; on failure the
    // variant holds the error text instead.
    auto engine = engine::Engine::start(context.config.clone(), std::move(services));
    if (engine) {
        context.engine = std::move(*engine);
    } else {
        context.engine = engine.error().to_string();
    }
    return context;
}

}  // namespace tindrale::app
