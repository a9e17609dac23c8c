#pragma once
// The main window built headlessly over fakes, for the shell's and the pages' tests: a fake
// clock, a settings store that records every write, fixed driver probes, no engine (unless a
// test hands one in), controllers added as snapshot cells. Renders at any size, finds elements
// by id, clicks and drags them, and writes PNGs.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "config/store.h"
#include "engine/session/snapshot.h"
#include "fakes/fake_gui_backend.h"
#include "gui/app.h"
#include "gui/backends/headless_backend.h"
#include "gui/backends/image_io.h"
#include "gui/window.h"
#include "test_support/element_tree.h"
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

class ShellHarness {
public:
    explicit ShellHarness(HarnessStart start = {})
        : clock_(std::make_shared<gui::fake::FakeClock>()), app_(backend_, clock_), fake_(std::make_shared<FakeShell>()) {
        fake_->drivers = start.drivers;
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
        options.services = make_fake_services(fake_);
        options.read_launch_at_startup = [launch = start.launch_at_startup] { return launch; };
        options.read_double_click_time = [time = start.double_click_time] { return time; };
        auto opened = open_main_window(handover, app_, options);
        if (!opened) return;
        window_ = *opened;
        view_ = *main_view(*window_);
        // Without an engine error the hand-over's empty text means "no engine" here.
        if (!start.engine_error) view_->engine_error.reset();
        resize(start.size);
    }

    gui::App& app() { return app_; }
    gui::backends::HeadlessBackend& backend() { return backend_; }
    gui::fake::FakeClock& clock() { return *clock_; }
    FakeShell& fake() { return *fake_; }
    gui::Window& window() { return *window_; }
    gui::backends::HeadlessWindow& platform() { return *backend_.windows().front(); }
    TindraleView& view() { return view_.get(); }
    const gui::View<TindraleView>& entity() { return view_; }
    bool opened() const { return window_ != nullptr; }

    // Adds a controller the way the engine would publish it (the view has no engine to ask).
    std::shared_ptr<engine::SnapshotCell> add_controller(const engine::ControllerSnapshot& snapshot) {
        auto cell = engine::make_snapshot_cell(snapshot);
        view().controller_cells.push_back(cell);
        view().reload_devices();
        view_.notify();
        return cell;
    }

    // Runs `f(view, cx)` inside an update of the view, as a listener or a task would.
    template <class F>
    void update(F&& f) {
        (void)view_.update([&](TindraleView& v, Cx& cx) { f(v, cx); });
    }

    // Goes to `page` as the navigation does, and draws it.
    void show(Page page) {
        update([page](TindraleView& v, Cx& cx) {
            v.open_page(page);
            cx.notify();
        });
        render();
    }

    void resize(gui::Size size) { platform().resize(size); }
    // Sends a command as the tray thread would, then runs the loop until `applied` holds (the
    // command is received on a worker thread); false when it never does.
    template <class Done>
    bool send_tray_command(tray::TrayCommand command, Done applied) {
        if (!fake_->tray->commands || fake_->tray->commands->try_send(command)) return false;
        return run_until(applied);
    }
    template <class Done>
    bool run_until(Done done) {
        for (int i = 0; i < 2000; ++i) {
            backend_.run_once(app_);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Moves the fake clock and runs the timers that fall due.
    void advance(std::chrono::milliseconds d) {
        clock_->advance(d);
        backend_.run_once(app_);
    }
    // Runs due work and draws one frame, rendered afresh from the view (a test may have changed
    // its fields directly).
    gui::Image render() {
        view_.notify();
        backend_.run_once(app_);
        return platform().render();
    }
    bool save_png(const std::filesystem::path& path) {
        std::filesystem::create_directories(path.parent_path());
        return gui::backends::write_png(render(), path);
    }

    std::optional<gui::Rect> bounds(std::string_view id) const { return window_->element_bounds(id); }
    const gui::Element* find(std::string_view id) const {
        const gui::Element* root = window_->root_element();
        return root ? gui::find_element(*root, id) : nullptr;
    }
    // The texts inside an element, in tree order.
    std::vector<std::string> texts(std::string_view id) const {
        const gui::Element* e = find(id);
        return e ? test_support::texts(*e) : std::vector<std::string>{};
    }
    std::vector<std::string> all_texts() const {
        const gui::Element* root = window_->root_element();
        return root ? test_support::texts(*root) : std::vector<std::string>{};
    }

    // Whether some text of the last frame is exactly `text`.
    bool has_text(std::string_view text) const {
        const auto all = all_texts();
        return std::find(all.begin(), all.end(), text) != all.end();
    }

    void move_to(gui::Point p, bool left_down) { send({gui::PointerEvent::Kind::Move, p, gui::MouseButton::Left, left_down}); }
    void press(gui::Point p) { send({gui::PointerEvent::Kind::Down, p, gui::MouseButton::Left, true}); }
    void release(gui::Point p) { send({gui::PointerEvent::Kind::Up, p, gui::MouseButton::Left, false}); }
    // A left click in the middle of the element; false when it is not in the last frame.
    bool click(std::string_view id) {
        render();
        auto b = bounds(id);
        if (!b) return false;
        const gui::Point c{b->x + b->width / 2, b->y + b->height / 2};
        move_to(c, false);
        press(c);
        release(c);
        backend_.run_once(app_);
        return true;
    }

    // Two clicks on a control that asks twice, further apart than the double-click time.
    bool confirm(std::string_view id) {
        if (!click(id)) return false;
        advance(std::chrono::seconds(1));
        return click(id);
    }

    // Rests the pointer in the middle of the element until its tooltip shows (when it has one).
    bool hover(std::string_view id) {
        render();
        auto b = bounds(id);
        if (!b) return false;
        move_to({b->x + b->width / 2, b->y + b->height / 2}, false);
        advance(gui::Window::kTooltipDelay);
        render();
        return true;
    }
    // The text of the tooltip the window shows; empty when none shows.
    std::string shown_tooltip() const {
        const gui::Element* tip = window_->tooltip_element();
        return tip ? test_support::first_text(*tip) : std::string();
    }

private:
    void send(const gui::PointerEvent& event) { platform().send_pointer(event); }

    gui::backends::HeadlessBackend backend_;
    std::shared_ptr<gui::fake::FakeClock> clock_;
    gui::App app_;
    std::shared_ptr<FakeShell> fake_;
    std::shared_ptr<gui::Window> window_;
    gui::View<TindraleView> view_;
};

}  // namespace tindrale::ui::test
