#pragma once
// The main window built headlessly over the fake services (fake_shell_services.h) with a fake
// clock, controllers added as snapshot cells. Renders at any size, finds elements by id, clicks
// and drags them, and writes PNGs.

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
#include "fakes/fake_shell_services.h"
#include "gui/app.h"
#include "gui/backends/headless_backend.h"
#include "gui/backends/image_io.h"
#include "gui/window.h"
#include "test_support/element_tree.h"
#include "ui/shell/main_window.h"
#include "ui/shell/view.h"

namespace tindrale::ui::test {

class ShellHarness {
public:
    explicit ShellHarness(HarnessStart start = {})
        : clock_(std::make_shared<gui::fake::FakeClock>()), app_(backend_, clock_), fake_(std::make_shared<FakeShell>()) {
        const gui::Size size = start.size;
        auto opened = open_over_fakes(app_, std::move(start), fake_);
        if (!opened) return;
        window_ = opened->window;
        view_ = opened->view;
        resize(size);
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
