// The main window in a real SDL window on the Device info page, for the X clipboard test. Once
// the page has been drawn it prints "di-copy-btn X Y", the button's centre in window pixels, and
// then runs until its window is closed, it is terminated, or 60 s have passed.

#include <chrono>
#include <cstdio>

#include "fakes/shell_harness.h"
#include "gui/backends/sdl_cairo_backend.h"

using namespace tindrale;

int main() {
    auto backend = gui::backends::SdlCairoBackend::create();
    if (!backend) {
        std::fprintf(stderr, "no window system\n");
        return 1;
    }
    gui::App app(**backend);
    auto fake = std::make_shared<ui::test::FakeShell>();
    ui::MainWindowOptions options;
    options.services = ui::test::make_fake_services(fake);
    std::optional<ui::UiStart> handover = ui::UiStart{};
    handover->engine = std::string();
    handover->config = config::AppConfig::defaults();
    handover->drivers = {true, true, true};
    std::shared_ptr<gui::Window> window;
    gui::Task poll, stop;
    app.run([&](gui::App& a) {
        auto opened = ui::open_main_window(handover, a, options);
        if (!opened) {
            a.quit();
            return;
        }
        window = *opened;
        auto view = ui::main_view(*window);
        (void)view->update([](ui::TindraleView& v, ui::Cx& cx) {
            v.engine_error.reset();
            v.page = ui::Page::DeviceInfo;
            cx.notify();
        });
        poll = a.executor().loop(std::chrono::milliseconds(50), [&]() -> std::optional<gui::Executor::duration> {
            const auto b = window->element_bounds("di-copy-btn");
            if (!b) return std::chrono::milliseconds(50);
            std::printf("di-copy-btn %d %d\n", static_cast<int>(b->x + b->width / 2), static_cast<int>(b->y + b->height / 2));
            std::fflush(stdout);
            return std::nullopt;
        });
        stop = a.executor().after(std::chrono::seconds(60), [&a] { a.quit(); });
    });
    return 0;
}
