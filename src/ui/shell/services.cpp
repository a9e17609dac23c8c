/*
 * Builds the ShellServices the running program uses, each member calling the matching system,
 * config, updater, driver or Bluetooth function. SystemTray adapts tray::TrayLink to the TrayPort
 * interface by forwarding every call. The keyboard state source is opened once when system() runs
 * and shared by every copy of read_keyboard. save_config ignores its configuration argument and
 * writes the prepared text to the configuration path.
 */
#include "ui/shell/services.h"

#include "config/store.h"
#include "hid/bt_power.h"
#include "tray/tray.h"

namespace tindrale::ui {

namespace {

// A forwarding adapter: each TrayPort call goes straight to the owned TrayLink, which receives the
// command sender at construction.
class SystemTray final : public TrayPort {
public:
    explicit SystemTray(common::Sender<tray::TrayCommand> commands) : link_(std::move(commands)) {}
    void push(const tray::TrayState& state) override { link_.push(state); }
    void notify(std::string title, std::string text, std::uint8_t kind) override {
        link_.notify(std::move(title), std::move(text), kind);
    }
    void close() override { link_.close(); }
    bool running() const override { return link_.running(); }
    bool shows_icon() const override { return link_.shows_icon(); }

private:
    tray::TrayLink link_;
};

}  // namespace

ShellServices ShellServices::system() {
    ShellServices s;
    s.make_tray = [](common::Sender<tray::TrayCommand> commands) -> std::unique_ptr<TrayPort> {
        return std::make_unique<SystemTray>(std::move(commands));
    };
    // Opened once here and captured as a shared pointer, so every copy of the function reads the
    // same source.
    std::shared_ptr<platform::KeyStateSource> keyboard = platform::open_key_state_source();
    s.read_keyboard = [keyboard] { return keyboard->read(); };
    // The AppConfig argument is unused; only the already laid-out text is written.
    s.save_config = [](const config::AppConfig&, std::string_view text) {
        return config::save_text_to(config::config_path(), text);
    };
    s.detect_drivers = app::probe_drivers;
    s.open_release_notes = [](const std::string& url) { return updater::open_release_notes(url); };
    s.start_update_check = [] { return updater::start_update_check(); };
    s.start_update_install = [](const updater::ReleaseInfo& info) { return updater::start_update_install(info); };
    s.start_installer = [](drivers::DriverKind kind) { return drivers::start_installer(kind); };
    s.apply_staged_update = [](const std::filesystem::path& staged, std::string_view sha256,
                               const updater::ApplyHooks& hooks) {
        return updater::apply_staged_update(staged, sha256, hooks);
    };
    s.disconnect_bluetooth = [](std::uint64_t mac) { return hid::bt_power::disconnect(mac); };
    return s;
}

}  // namespace tindrale::ui
