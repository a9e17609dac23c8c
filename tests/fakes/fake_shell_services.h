#pragma once
// The main window's services as fakes for the shell's and the pages' tests, on any backend: a
// settings store that records every write, fixed driver probes, a tray that records what it is
// told, and no engine unless a test hands one in.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/store.h"
#include "gui/app.h"
#include "gui/window.h"
#include "platform/fs.h"
#include "ui/shell/main_window.h"
#include "ui/shell/view.h"

namespace tindrale::ui::test {

// What the fake tray was told.
struct FakeTrayLog {
    std::vector<tray::TrayState> pushes;
    std::vector<tray::TrayNotification> notifications;
    bool closed = false;
    bool icon_shown = true;  // what the notification area does with the icon
    std::optional<common::Sender<tray::TrayCommand>> commands;  // the tray thread's sender
};

class FakeTray final : public TrayPort {
public:
    FakeTray(std::shared_ptr<FakeTrayLog> log, common::Sender<tray::TrayCommand> commands) : log_(std::move(log)) {
        log_->commands = std::move(commands);
    }
    ~FakeTray() override { log_->commands.reset(); }
    void push(const tray::TrayState& state) override {
        if (!log_->closed) log_->pushes.push_back(state);
    }
    void notify(std::string title, std::string text, std::uint8_t kind) override {
        log_->notifications.push_back({std::move(title), std::move(text), kind});
    }
    void close() override {
        log_->closed = true;
        log_->commands.reset();
    }
    bool running() const override { return !log_->closed; }
    bool shows_icon() const override { return !log_->closed && log_->icon_shown; }

private:
    std::shared_ptr<FakeTrayLog> log_;
};

// The services of a test: each call is recorded.
struct FakeShell {
    std::shared_ptr<FakeTrayLog> tray = std::make_shared<FakeTrayLog>();
    platform::KeyboardSnapshot keyboard;  // what a recording reads
    std::vector<config::AppConfig> saved;  // every settings write, in order
    std::function<void()> on_save;          // runs inside each write (to look at the order of things)
    std::optional<std::string> save_error;  // the next writes fail with this text while set
    std::optional<std::filesystem::path> settings_file;  // where writes go when set, through the real store
    DriverPresence drivers{true, true, true};
    std::vector<std::string> opened_urls;
    std::optional<updater::UpdateError> open_error;
    std::shared_ptr<updater::CheckSlot> check_slot = std::make_shared<updater::CheckSlot>();
    int checks_started = 0;
    std::shared_ptr<updater::ProgressCell> progress = std::make_shared<updater::ProgressCell>();
    std::vector<updater::ReleaseInfo> installs_started;
    std::shared_ptr<drivers::DriverInstallJob> installer_job = std::make_shared<drivers::DriverInstallJob>();
    std::vector<drivers::DriverKind> installers_started;
    std::optional<updater::UpdateError> apply_error;
    int applies = 0;
    std::vector<std::uint64_t> bt_disconnects;     // addresses asked to drop, in order
    std::optional<hid::bt_power::DisconnectError> bt_disconnect_error;  // the next disconnects fail while set
};

inline std::shared_ptr<ShellServices> make_fake_services(const std::shared_ptr<FakeShell>& fake) {
    auto s = std::make_shared<ShellServices>();
    std::weak_ptr<FakeShell> weak = fake;
    s->make_tray = [log = fake->tray](common::Sender<tray::TrayCommand> commands) -> std::unique_ptr<TrayPort> {
        return std::make_unique<FakeTray>(log, std::move(commands));
    };
    s->read_keyboard = [weak] { auto f = weak.lock(); return f ? f->keyboard : platform::KeyboardSnapshot{}; };
    s->save_config = [weak](const config::AppConfig& config, std::string_view text) -> Result<void, config::SaveError> {
        auto f = weak.lock();
        if (!f) return {};
        f->saved.push_back(config);
        if (f->on_save) f->on_save();
        if (f->save_error) return err(config::SaveError{*f->save_error});
        if (f->settings_file) return config::save_text_to(*f->settings_file, text);
        return {};
    };
    s->detect_drivers = [weak] { auto f = weak.lock(); return f ? f->drivers : DriverPresence{}; };
    s->open_release_notes = [weak](const std::string& url) -> Result<void, updater::UpdateError> {
        auto f = weak.lock();
        if (!f) return {};
        f->opened_urls.push_back(url);
        if (f->open_error) return err(*f->open_error);
        return {};
    };
    s->start_update_check = [weak] {
        auto f = weak.lock();
        if (!f) return std::make_shared<updater::CheckSlot>();
        ++f->checks_started;
        return f->check_slot;
    };
    s->start_update_install = [weak](const updater::ReleaseInfo& info) {
        auto f = weak.lock();
        if (!f) return std::make_shared<updater::ProgressCell>();
        f->installs_started.push_back(info);
        return f->progress;
    };
    s->start_installer = [weak](drivers::DriverKind kind) {
        auto f = weak.lock();
        if (!f) return std::make_shared<drivers::DriverInstallJob>();
        f->installers_started.push_back(kind);
        return f->installer_job;
    };
    s->apply_staged_update = [weak](const std::filesystem::path&, std::string_view, const updater::ApplyHooks& hooks)
        -> std::optional<updater::UpdateError> {
        auto f = weak.lock();
        if (!f) return std::nullopt;
        ++f->applies;
        if (f->apply_error) return f->apply_error;
        hooks.stop_services();
        hooks.quit();
        return std::nullopt;
    };
    s->disconnect_bluetooth = [weak](std::uint64_t mac) -> Result<void, hid::bt_power::DisconnectError> {
        auto f = weak.lock();
        if (!f) return {};
        f->bt_disconnects.push_back(mac);
        if (f->bt_disconnect_error) return err(*f->bt_disconnect_error);
        return {};
    };
    return s;
}

struct HarnessStart {
    config::AppConfig config = config::AppConfig::defaults();
    std::unique_ptr<engine::Engine> engine;  // none: the view runs without an engine
    std::optional<std::string> engine_error;
    bool start_hidden = false;
    DriverPresence drivers{true, true, true};
    gui::Size size = kMainWindowSize;
    bool launch_at_startup = false;  // what the start-up entry reads
    // The system's double-click time as the window reads it; the user's own setting would make
    // click timings in tests depend on the machine.
    std::chrono::milliseconds double_click_time{500};
};

// The main window opened in `app` over `fake`'s services as `start` says, and its root view.
struct FakeMainWindow {
    std::shared_ptr<gui::Window> window;
    gui::View<TindraleView> view;
};

inline std::optional<FakeMainWindow> open_over_fakes(gui::App& app, HarnessStart start, const std::shared_ptr<FakeShell>& fake) {
    fake->drivers = start.drivers;
    std::optional<UiStart> handover = UiStart{};
    if (start.engine) {
        handover->engine = std::move(start.engine);
    } else {
        handover->engine = start.engine_error.value_or(std::string());
    }
    handover->config = std::move(start.config);
    handover->start_hidden = start.start_hidden;
    handover->drivers = start.drivers;
    MainWindowOptions options;
    options.services = make_fake_services(fake);
    options.read_launch_at_startup = [launch = start.launch_at_startup] { return launch; };
    options.read_double_click_time = [time = start.double_click_time] { return time; };
    auto opened = open_main_window(handover, app, options);
    if (!opened) return std::nullopt;
    FakeMainWindow main{*opened, *main_view(**opened)};
    // Without an engine error the hand-over's empty text means "no engine" here.
    if (!start.engine_error) main.view->engine_error.reset();
    return main;
}

// The main window over the fakes with the default settings, saved through the real store to a
// file of its own: for tests on a system's backend that read what an action left in the model and
// in the file.
class MainWindowWithSettingsFile {
public:
    // Writes the defaults to `file`, then opens the window in `app`; nullopt when either fails.
    static std::optional<MainWindowWithSettingsFile> open(gui::App& app, const std::filesystem::path& file,
                                                         HarnessStart start = {}) {
        MainWindowWithSettingsFile w;
        w.fake_->settings_file = file;
        if (!config::save_to(file, config::AppConfig::defaults())) return std::nullopt;
        w.first_bytes_ = w.file_bytes();
        auto opened = open_over_fakes(app, std::move(start), w.fake_);
        if (!opened) return std::nullopt;
        w.main_ = std::move(*opened);
        return w;
    }

    gui::Window& window() const { return *main_.window; }
    TindraleView& view() const { return main_.view.get(); }
    FakeShell& fake() const { return *fake_; }
    std::string file_bytes() const { return platform::read_file(*fake_->settings_file).value_or("<unreadable>"); }

    // Runs `f(view, cx)` inside an update of the view, as a listener would.
    template <class F>
    void update(F&& f) {
        (void)main_.view.update([&](TindraleView& v, Cx& cx) { f(v, cx); });
    }

    // Nothing was saved: the configuration is the defaults and the file is as it was written.
    bool unchanged() const {
        return view().config == config::AppConfig::defaults() && fake_->saved.empty() && file_bytes() == first_bytes_;
    }

private:
    MainWindowWithSettingsFile() = default;
    std::shared_ptr<FakeShell> fake_ = std::make_shared<FakeShell>();
    FakeMainWindow main_;
    std::string first_bytes_;
};

}  // namespace tindrale::ui::test
