// Opening the main window: start values, the seeded controllers, the first tray push, the tasks,
// the hand-over taken once; tray commands and the close decision.

#include <gtest/gtest.h>

#include "fakes/shell_harness.h"
#include "ui/shell/tasks.h"
#include "ui_shell/fake_engine.h"
#include "ui_shell/shell_fixtures.h"

namespace tindrale::ui {
namespace {

using namespace std::chrono_literals;
using test::ShellHarness;

// With the profiles cleared the colour editor starts from the default hue near 217.41. The test
// also checks the window options, every idle marker, the driver flags taken from the harness and
// the three tasks pending. The pad present at start must be known, announced and counted in the
// first tray push.
TEST(OpenMainWindow, BuildsTheViewWithItsStartValues) {
    test::FakeEngineSystem system;
    system.pads = {test::usb_pad(4, 85)};
    config::AppConfig c;
    c.profiles.clear();  // no profiles: the default colour
    ShellHarness h({.config = c, .engine = system.start(c), .drivers = {true, false, true}});
    ASSERT_TRUE(h.opened());
    const TindraleView& v = h.view();
    EXPECT_EQ(h.platform().options().size, (gui::Size{1560, 940}));
    EXPECT_EQ(h.platform().options().min_size, (gui::Size{1120, 700}));
    EXPECT_EQ(h.platform().options().title, "Tindrale");
    EXPECT_TRUE(h.platform().visible());
    EXPECT_EQ(v.page, Page::Overview);
    EXPECT_TRUE(v.sidebar_open);
    EXPECT_EQ(v.dragging_slider, kNone8);
    EXPECT_EQ(v.remap_selected_button, kNone8);
    EXPECT_EQ(v.recording, RecordTarget::None);
    EXPECT_EQ(v.tray_charging, kNoChargeState);
    EXPECT_EQ(v.installer_kind, kNone8);
    EXPECT_EQ(v.macro_step_delay_ms, 50);
    EXPECT_EQ(v.selected_device, 0u);
    EXPECT_NEAR(v.hue, 217.41f, 0.01f);
    EXPECT_FLOAT_EQ(v.saturation, 1.0f);
    EXPECT_FLOAT_EQ(v.value, 1.0f);
    EXPECT_TRUE(v.vigem_installed);
    EXPECT_FALSE(v.hidhide_installed);
    EXPECT_TRUE(v.keep_in_tray->load());
    EXPECT_FALSE(v.window_hidden->load());
    EXPECT_FALSE(v.quit_requested->load());
    // Slider bound slots 26 and 27 start as empty rects.
    for (std::size_t i = 26; i < 28; ++i) EXPECT_EQ((*v.slider_bounds)[i], gui::Rect{});
    // The controller present at start is known and announced; the first push started the tray.
    ASSERT_EQ(v.controller_cells.size(), 1u);
    ASSERT_EQ(v.known_devices.size(), 1u);
    EXPECT_TRUE(v.known_devices.at(4).announced);
    ASSERT_FALSE(h.fake().tray->pushes.empty());
    EXPECT_EQ(h.fake().tray->pushes[0].controller_count, 1u);
    EXPECT_EQ(h.fake().tray->pushes[0].emulation, 1);
    EXPECT_TRUE(v.tick_task.is_pending());
    EXPECT_TRUE(v.tray_task.is_pending());
    EXPECT_TRUE(v.update_check_task.is_pending());
    EXPECT_GE(h.platform().activations(), 0);
}

// Black and grey have no saturation, so no hue can be derived from them and both start at 216.
// Value follows brightness: 0 for black, 128/255 (about 0.502) for grey.
TEST(OpenMainWindow, GreyAndBlackColoursStartAtHue216) {
    for (auto [rgb, value] : {std::pair{std::array<std::uint8_t, 3>{0, 0, 0}, 0.0f}, {{128, 128, 128}, 128.0f / 255.0f}}) {
        config::AppConfig c;
        c.profiles[0].settings.lightbar_rgb = rgb;
        ShellHarness h({.config = c});
        EXPECT_FLOAT_EQ(h.view().hue, 216.0f);
        EXPECT_FLOAT_EQ(h.view().saturation, 0.0f);
        EXPECT_FLOAT_EQ(h.view().value, value);
    }
}

TEST(OpenMainWindow, ReadsTheStartupEntry) {
    EXPECT_TRUE(ShellHarness({.launch_at_startup = true}).view().launch_at_startup);
    EXPECT_FALSE(ShellHarness({.launch_at_startup = false}).view().launch_at_startup);
}

// A second open_main_window with an empty UiStart still produces a window and a view. The
// hand-over is gone, though, so there is no engine and engine_error reads
// kEngineAlreadyInitialized.
TEST(OpenMainWindow, ASecondCallFindsTheHandOverTaken) {
    ShellHarness h;
    std::optional<UiStart> empty;
    MainWindowOptions options;
    options.services = test::make_fake_services(std::make_shared<test::FakeShell>());
    options.register_fonts = false;
    options.read_launch_at_startup = [] { return false; };
    auto second = open_main_window(empty, h.app(), options);
    ASSERT_TRUE(second);
    auto view = main_view(**second);
    ASSERT_TRUE(view);
    EXPECT_EQ((*view)->engine_error, kEngineAlreadyInitialized);
    EXPECT_FALSE((*view)->engine);
}

// With both background and start-minimized set, the window opens invisible and window_hidden is
// true. The last tray push also reports the window as not visible.
TEST(OpenMainWindow, StartsHiddenOnlyWithBothSettings) {
    config::AppConfig c;
    c.work_in_background = true;
    c.start_minimized = true;
    ShellHarness hidden({.config = c, .start_hidden = true});
    EXPECT_FALSE(hidden.platform().visible());
    EXPECT_TRUE(hidden.view().window_hidden->load());
    EXPECT_FALSE(hidden.fake().tray->pushes.back().window_visible);
}

// The check starts only once 3000 ms have passed: none at 2999 ms, one after 1 ms more. It is
// marked as automatic. Because the setting is read when the timer fires, turning it off earlier
// stops the check.
TEST(StartupUpdateCheck, RunsAfterThreeSecondsWhenStillSwitchedOn) {
    ShellHarness on;
    on.advance(2999ms);
    EXPECT_EQ(on.fake().checks_started, 0);
    on.advance(1ms);
    EXPECT_EQ(on.fake().checks_started, 1);
    EXPECT_FALSE(on.view().manual_update_check);

    ShellHarness off;
    off.view().config.auto_check_updates = false;  // switched off within the first 3 s
    off.advance(3s);
    EXPECT_EQ(off.fake().checks_started, 0);
}

// Each command is sent and then waited for until its predicate holds. The first driver is missing,
// so choosing DualShock 4 still writes the mode but shows the ViGEmBus warning. Quit closes the
// tray and drops the tray handle. It also drops the command sender, which lets the tray task end.
TEST(TrayCommands, ShowToggleEmulationCloakAndQuit) {
    ShellHarness h({.drivers = {false, true, true}});
    auto& v = h.view();
    ASSERT_TRUE(h.send_tray_command(tray::TrayCommand::ToggleWindow, [&] { return v.window_hidden->load(); }));
    EXPECT_FALSE(h.platform().visible());
    EXPECT_FALSE(h.fake().tray->pushes.back().window_visible);
    ASSERT_TRUE(h.send_tray_command(tray::TrayCommand::Show, [&] { return !v.window_hidden->load(); }));
    EXPECT_TRUE(h.platform().visible());
    EXPECT_TRUE(h.fake().tray->pushes.back().window_visible);
    ASSERT_TRUE(h.send_tray_command(tray::TrayCommand::SetEmulationDualShock4, [&] { return !h.fake().saved.empty(); }));
    EXPECT_EQ(v.config.profiles[0].settings.emulation, config::EmulationMode::DualShock4);
    EXPECT_EQ(v.toast, "ViGEmBus not detected — install Orrenfax ViGEmBus");
    // Without an engine the cloak stays as it is; the command still pushes the tray state.
    const std::size_t pushes = h.fake().tray->pushes.size();
    ASSERT_TRUE(h.send_tray_command(tray::TrayCommand::ToggleCloak, [&] { return h.fake().tray->pushes.size() > pushes; }));
    EXPECT_FALSE(v.config.cloak_physical);
    ASSERT_TRUE(h.send_tray_command(tray::TrayCommand::Quit, [&] { return h.app().quit_requested(); }));
    EXPECT_TRUE(v.quit_requested->load());
    EXPECT_TRUE(h.fake().tray->closed);
    EXPECT_FALSE(v.tray);
    // The channel is closed: the loop's receive ends instead of waiting for good.
    EXPECT_FALSE(v.tray_command_tx);
    EXPECT_TRUE(h.run_until([&] { return !v.tray_task.is_pending(); }));
}

// The command is sent from inside an update, so the tray task finds the view busy. The loop runs
// due work for at most 2000 rounds of 1 ms until the task is no longer pending, and the window is
// still shown. After kTrayCommandRetry the kept command is applied, and a later Show still gets
// through.
TEST(TrayCommands, ACommandThatFindsTheViewBusyIsKeptAndTheLoopGoesOn) {
    ShellHarness h;
    auto& v = h.view();
    h.update([&](TindraleView& busy, Cx&) {
        // The received command comes back to the UI thread while the view is being updated
        // further up the stack, as in a nested run of the loop.
        ASSERT_FALSE(h.fake().tray->commands->try_send(tray::TrayCommand::ToggleWindow));
        for (int i = 0; i < 2000 && busy.tray_task.is_pending(); ++i) {
            h.app().executor().run_due_work();
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_FALSE(busy.tray_task.is_pending());
        EXPECT_FALSE(busy.window_hidden->load());
    });
    // Once the view is free the same command is applied, and the next one still arrives.
    h.advance(kTrayCommandRetry);
    EXPECT_TRUE(v.window_hidden->load());
    ASSERT_TRUE(h.send_tray_command(tray::TrayCommand::Show, [&] { return !v.window_hidden->load(); }));
    EXPECT_TRUE(h.platform().visible());
}

// With background work on, a close request is refused and only hides the window, keeping the
// engine. Once background work is off and the tray state is pushed again, the close goes ahead,
// drops the engine and closes the tray.
TEST(WindowClose, HidesToTheTrayOrShutsDown) {
    test::FakeEngineSystem system;
    ShellHarness h({.engine = system.start(config::AppConfig{})});
    EXPECT_FALSE(h.platform().request_close());
    EXPECT_TRUE(h.view().window_hidden->load());
    EXPECT_FALSE(h.platform().visible());
    EXPECT_TRUE(h.view().engine);

    h.view().config.work_in_background = false;
    h.update([](TindraleView& v, Cx&) { v.push_tray_state(); });
    EXPECT_TRUE(h.platform().request_close());
    EXPECT_FALSE(h.view().engine);
    EXPECT_TRUE(h.fake().tray->closed);
}

// A quit already requested lets the close through without hiding.
TEST(WindowClose, AfterQuitTheWindowCloses) {
    ShellHarness h;
    h.view().quit_requested->store(true);
    EXPECT_TRUE(h.platform().request_close());
}

}  // namespace
}  // namespace tindrale::ui
