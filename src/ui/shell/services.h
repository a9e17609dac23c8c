#pragma once
// What the main window uses of the system beyond the engine: the settings file, the driver
// probes, the updater and the installer. Tests replace each member with a fake.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/startup.h"
#include "common/result.h"
#include "config/model.h"
#include "common/channel.h"
#include "drivers/installer.h"
#include "hid/bt_power.h"
#include "platform/key_state.h"
#include "tray/tray_state.h"
#include "updater/apply.h"
#include "updater/install.h"
#include "updater/release.h"

namespace tindrale::ui {

using app::DriverPresence;

// The view's link to the tray thread: started by the first push, closed for good on quit.
class TrayPort {
public:
    virtual ~TrayPort() = default;
    virtual void push(const tray::TrayState& state) = 0;
    // Queues a desktop notification; kind 0 information, 1 warning.
    virtual void notify(std::string title, std::string text, std::uint8_t kind) = 0;
    // Closes the tray window and joins its thread.
    virtual void close() = 0;
    virtual bool running() const = 0;
    // The notification area shows the tray's icon: the only way back to a hidden window.
    virtual bool shows_icon() const = 0;
};

struct ShellServices {
    // Makes the tray link that sends its commands into `commands`.
    std::function<std::unique_ptr<TrayPort>(common::Sender<tray::TrayCommand> commands)> make_tray;
    // The keyboard as a key recording sees it.
    std::function<platform::KeyboardSnapshot()> read_keyboard;
    // Writes the whole settings file: `text` is the configuration's settings text, already laid
    // out (config::settings_file_text).
    std::function<Result<void, config::SaveError>(const config::AppConfig&, std::string_view text)> save_config;
    // Detects the three drivers.
    std::function<DriverPresence()> detect_drivers;
    // Opens a release page in the browser.
    std::function<Result<void, updater::UpdateError>(const std::string& url)> open_release_notes;
    // Start the update check thread, the install thread and a driver installer thread.
    std::function<std::shared_ptr<updater::CheckSlot>()> start_update_check;
    std::function<std::shared_ptr<updater::ProgressCell>(const updater::ReleaseInfo&)> start_update_install;
    std::function<std::shared_ptr<drivers::DriverInstallJob>(drivers::DriverKind)> start_installer;
    // Replaces the running executable; nothing when the program is on its way out.
    std::function<std::optional<updater::UpdateError>(const std::filesystem::path& staged, std::string_view sha256,
                                                      const updater::ApplyHooks& hooks)>
        apply_staged_update;
    // Drops a controller's Bluetooth link (address bytes in display order, the first lowest); the
    // error's display text on failure.
    std::function<Result<void, hid::bt_power::DisconnectError>(std::uint64_t mac)> disconnect_bluetooth;

    // The running system's services.
    static ShellServices system();
};

}  // namespace tindrale::ui
