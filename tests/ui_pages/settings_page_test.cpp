// The Settings page: its texts as tables, its actions over the headless window with fakes, the
// start-up entry on Linux, the DSU status with a Python client, the driver rows with an
// installer held in place, and the page against golden images.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "config/store.h"
#include "fakes/shell_harness.h"
#include "test_support/env_guard.h"
#include "test_support/golden_image.h"
#include "ui/pages/confirm_click.h"
#include "ui/pages/settings_actions.h"
#include "ui/pages/settings_parts.h"
#include "ui_shell/fake_engine.h"

namespace tindrale::ui {
namespace {

using test::HarnessStart;
using test::ShellHarness;
using drivers::DriverInstallState;
using drivers::DriverKind;

// Output folder for this file's scratch homes and rendered PNGs, under the render directory given
// at build time.
const std::filesystem::path kOut = std::filesystem::path(TINDRALE_RENDER_OUT_DIR) / "settings";

// The drivers default to all three present, and a null engine runs the page without one; the DSU
// row then reads "Starting on :port". Every test here uses the same window size, so its renders
// are comparable.
HarnessStart start_with(config::AppConfig config, DriverPresence drivers = {true, true, true},
                        std::unique_ptr<engine::Engine> engine = nullptr) {
    HarnessStart s;
    s.config = std::move(config);
    s.drivers = drivers;
    s.engine = std::move(engine);
    s.size = {1280, 1400};
    return s;
}

// A missing element also reads as off, so a false result does not tell an absent switch from an
// unselected one.
bool switch_on(ShellHarness& h, const char* id) {
    const gui::Element* e = h.find(id);
    return e && e->is_selected();
}

// A scratch folder for APPDATA and XDG_CONFIG_HOME, removed afterwards.
struct ScratchHome {
    // kOut joined with the test's own name, so tests that each pass a different name never share a
    // folder.
    std::filesystem::path root;
    test_support::EnvGuard app_data;
    test_support::EnvGuard xdg;
    // root is declared before the two guards, so it is built first and the guards can read it.
    // APPDATA points at root, XDG_CONFIG_HOME at root/xdg. On destruction the body removes the
    // folder before the guards restore the old variables.
    explicit ScratchHome(const char* name)
        : root(kOut / name), app_data("APPDATA", root.string()), xdg("XDG_CONFIG_HOME", (root / "xdg").string()) {
        // Clears what an earlier, interrupted run may have left, so a test starts with no settings
        // file.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
    }
    ~ScratchHome() { std::filesystem::remove_all(root); }
    // The file that the reload action reads once APPDATA points at root, and that the tests write
    // with config::save_to.
    std::filesystem::path settings_file() const { return root / "Tindrale" / "profiles.toml"; }
};

TEST(SettingsTexts, ServerStatus) {
    using settings::StatusText;
    // Fields are positional: the first is the error (read as last_error below) and the second is
    // the count shown as clients or packets.
    engine::BridgeStatus running{std::nullopt, 1, 26760, true, false};
    engine::BridgeStatus failed{"Port 26760 unavailable: Address already in use", 0, 26760, false, false};
    // With the switch off the text is "Off" and not ok, whatever the status holds.
    EXPECT_EQ(settings::dsu_status_text(false, running, 26760), (StatusText{"Off", false}));
    // One client takes the singular; 0 and 2 take "clients".
    EXPECT_EQ(settings::dsu_status_text(true, running, 26760), (StatusText{"Listening 127.0.0.1:26760 · 1 client", true}));
    running.count = 0;
    EXPECT_EQ(settings::dsu_status_text(true, running, 26760), (StatusText{"Listening 127.0.0.1:26760 · 0 clients", true}));
    running.count = 2;
    EXPECT_EQ(settings::dsu_status_text(true, running, 26760).text, "Listening 127.0.0.1:26760 · 2 clients");
    // A status that carries an error shows that text verbatim and not ok, even though the port
    // matches.
    EXPECT_EQ(settings::dsu_status_text(true, failed, 26760), (StatusText{*failed.last_error, false}));
    // An empty status (nothing started yet) shows the port argument, here 26761, not anything from
    // the status.
    EXPECT_EQ(settings::dsu_status_text(true, {}, 26761), (StatusText{"Starting on :26761", false}));

    // For DSX the count reads as packets, and the last field picks the override wording.
    engine::BridgeStatus dsx{std::nullopt, 42, 6969, true, true};
    EXPECT_EQ(settings::dsx_status_text(true, dsx, 6969),
              (StatusText{"Listening 127.0.0.1:6969 · Mod override active (42 pkts)", true}));
    dsx.override_active = false;
    EXPECT_EQ(settings::dsx_status_text(true, dsx, 6969).text, "Listening 127.0.0.1:6969 · Waiting for mods (42 pkts)");
    EXPECT_EQ(settings::dsx_status_text(false, dsx, 6969).text, "Off");
    // The description embeds whatever port it is given, here 7000.
    EXPECT_EQ(settings::dsx_description(7000),
              "Listen on DSX's UDP port (7000) so game mods can drive adaptive triggers & LEDs");
}

TEST(SettingsTexts, HardwareDriversAndUpdates) {
    // No pads give "None detected" without looking at a selection.
    EXPECT_EQ(settings::hardware_summary(0, std::nullopt), "None detected");
    // One pad shows only the selected pad's model and link; with 3 pads the count comes first.
    EXPECT_EQ(settings::hardware_summary(1, settings::SelectedPad{true, true}), "DualSense Edge (BT)");
    EXPECT_EQ(settings::hardware_summary(3, settings::SelectedPad{false, false}), "3 connected · DualSense (USB)");

    // No job and a true flag give no hint at all; the same call with false gives the generic
    // install hint.
    EXPECT_EQ(settings::driver_hint(std::nullopt, true), std::nullopt);
    EXPECT_EQ(settings::driver_hint(std::nullopt, false), "Click Install on any missing driver to run its official installer");
    // Fixes the flag to false, so only the kind and the job's phase choose each hint.
    const auto hint = [](DriverKind k, DriverInstallState s) { return settings::driver_hint(std::make_pair(k, s), false); };
    // The hint names the driver of the job: ViGEmBus, HidHide or usbip-win2.
    EXPECT_EQ(hint(DriverKind::ViGEmBus, DriverInstallState::downloading()), "Downloading official ViGEmBus installer...");
    EXPECT_EQ(hint(DriverKind::HidHide, DriverInstallState::running()), "Complete the HidHide installer window to continue");
    EXPECT_EQ(hint(DriverKind::UsbipWin2, DriverInstallState::finished()), "Refreshing usbip-win2 status...");
    EXPECT_EQ(settings::driver_phase_text(DriverInstallState::downloading()), "Downloading…");
    EXPECT_EQ(settings::driver_phase_text(DriverInstallState::running()), "Installing…");
    EXPECT_EQ(settings::driver_phase_text(DriverInstallState::finished()), "Finishing…");

    using S = updater::UpdateProgress::State;
    // Each update state maps to one label; Ready reads "Restarting…", not "Ready".
    const std::vector<std::pair<S, const char*>> labels = {{S::Downloading, "Downloading…"}, {S::Verifying, "Verifying…"},
                                                           {S::Extracting, "Extracting…"},   {S::Ready, "Restarting…"},
                                                           {S::Failed, "Failed"}};
    // A fresh UpdateProgress with only its state set is enough for the label.
    for (const auto& [state, label] : labels) {
        updater::UpdateProgress p;
        p.state = state;
        EXPECT_EQ(settings::update_progress_label(p), label);
    }
}

TEST(SettingsTexts, NotificationKindSwitchDoesWhatItShows) {
    using F = settings::NotificationFlags;
    // The switch before a click, whether it shows on, and the flags after the click.
    struct Case {
        F before;
        bool shows;
        F after;
    };
    // The switch shows on only when both flags are set. Clicking a shown-on switch clears only the
    // kind flag (first row); clicking a shown-off one sets both, whichever was off.
    const std::vector<Case> cases = {
        {{true, true}, true, {true, false}},
        {{true, false}, false, {true, true}},
        {{false, true}, false, {true, true}},  // shown off: the click turns it on, master too
        {{false, false}, false, {true, true}},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(settings::kind_switch_shows(k.before.kind, k.before.enabled), k.shows);
        EXPECT_EQ(settings::click_kind_switch(k.before), k.after);
    }
}

TEST(SettingsActions, SwitchesSaveWithTheirRules) {
    // Minimised start on and the notification master off set up the two rules below.
    config::AppConfig c = config::AppConfig::defaults();
    c.start_minimized = true;
    c.notifications_enabled = false;
    ShellHarness h(start_with(c));
    h.show(Page::Settings);
    // Shows off because the master is off, though the kind flag is on.
    EXPECT_FALSE(switch_on(h, "set-notif-conn-sw"));  // the flag is on, the master off

    // Turning background work off also clears start_minimized; turning start_minimized back on
    // sets background work again.
    ASSERT_TRUE(h.click("set-bg-sw"));
    EXPECT_FALSE(h.view().config.work_in_background);
    EXPECT_FALSE(h.view().config.start_minimized);
    ASSERT_TRUE(h.click("set-min-sw"));
    EXPECT_TRUE(h.view().config.start_minimized);
    EXPECT_TRUE(h.view().config.work_in_background);
    // A shown-off kind switch also turns the master on.
    ASSERT_TRUE(h.click("set-notif-conn-sw"));
    EXPECT_TRUE(h.view().config.notify_connect_disconnect);
    EXPECT_TRUE(h.view().config.notifications_enabled);
    h.render();
    EXPECT_TRUE(switch_on(h, "set-notif-conn-sw"));
    ASSERT_TRUE(h.click("set-notif-low-sw"));  // shown on: turns off, the master stays
    EXPECT_FALSE(h.view().config.notify_low_battery);
    EXPECT_TRUE(h.view().config.notifications_enabled);
    // These three flip from their defaults: update checks go off, DSU and DSX go on.
    for (const char* id : {"set-auto-upd-sw", "set-dsu-sw", "set-dsx-udp-sw"}) ASSERT_TRUE(h.click(id)) << id;
    EXPECT_FALSE(h.view().config.auto_check_updates);
    EXPECT_TRUE(h.view().config.dsu_enabled);
    EXPECT_TRUE(h.view().config.dsx_udp_enabled);
    // One save per click: bg, min, conn, low and the three above make 7, and the last save holds
    // the final config.
    ASSERT_EQ(h.fake().saved.size(), 7u);
    EXPECT_EQ(h.fake().saved.back(), h.view().config);
    h.render();
    // With no engine the DSU row shows the starting text with the configured port, the default
    // 26760.
    EXPECT_TRUE(h.has_text("Starting on :26760"));  // no engine
    EXPECT_TRUE(h.has_text("Listen on DSX's UDP port (6969) so game mods can drive adaptive triggers & LEDs"));
}

TEST(SettingsActions, ResetReloadRecheckAndDsxReset) {
    // Points APPDATA at a scratch folder, so the reloads below read only files this test writes.
    ScratchHome home("reset-reload");
    config::AppConfig c = config::AppConfig::defaults();
    c.dsu_port = 4000;
    // ViGEm starts missing, so the recheck below has a change to show.
    ShellHarness h(start_with(c, {false, true, true}));
    h.show(Page::Settings);

    // The fake's save fails from here; the reset still replaces the settings in memory and only
    // the toast reports the failure.
    h.fake().save_error = "disk full";
    // confirm clicks twice, arming and then confirming.
    ASSERT_TRUE(h.confirm("set-reset-cfg"));  // it asks twice
    EXPECT_EQ(h.view().toast, "Failed to save config: disk full");
    EXPECT_EQ(h.view().config, config::AppConfig::defaults());
    h.fake().save_error.reset();
    ASSERT_TRUE(h.confirm("set-reset-cfg"));
    EXPECT_EQ(h.view().toast, "Settings reset to defaults");

    // No settings file: the defaults, nothing written.
    h.view().config.dsu_port = 5000;
    // Reload with no file gives the defaults, so the 5000 set just above goes back to 26760, and
    // no file is created.
    ASSERT_TRUE(h.click("set-reload-cfg"));
    EXPECT_EQ(h.view().toast, "Configuration reloaded");
    EXPECT_EQ(h.view().config.dsu_port, 26760);
    EXPECT_FALSE(std::filesystem::exists(home.settings_file()));

    // A good file is read; a damaged one keeps the settings and stays on disk.
    config::AppConfig on_disk = config::AppConfig::defaults();
    on_disk.dsx_udp_port = 7000;
    // A readable file is taken as is: its DSX port 7000 replaces the in-memory value.
    ASSERT_TRUE(config::save_to(home.settings_file(), on_disk).ok());
    ASSERT_TRUE(h.click("set-reload-cfg"));
    EXPECT_EQ(h.view().config.dsx_udp_port, 7000);
    // Writes text that is not valid TOML; the reload then keeps the in-memory settings and leaves
    // the file untouched.
    std::ofstream(home.settings_file()) << "dsu_port = [broken";
    ASSERT_TRUE(h.click("set-reload-cfg"));
    EXPECT_EQ(h.view().toast, "Failed to reload config: the settings file could not be read");
    EXPECT_EQ(h.view().config.dsx_udp_port, 7000);
    std::stringstream kept;
    kept << std::ifstream(home.settings_file()).rdbuf();
    EXPECT_EQ(kept.str(), "dsu_port = [broken");

    // The fake now reports all drivers present; the recheck reads them into the view.
    h.fake().drivers = {true, true, true};
    ASSERT_TRUE(h.click("set-recheck-drv"));
    EXPECT_TRUE(h.view().vigem_installed);
    EXPECT_EQ(h.view().toast, "Driver status refreshed");

    // Called directly, without the button; it gives the same toast even with no engine to clear.
    h.update([](TindraleView& v, Cx& cx) { on_reset_dsx_override(v, cx); });
    EXPECT_EQ(h.view().toast, "Cleared DSX mod override");  // also without an engine
}

// Two profiles and a changed port: what a reset would lose.
config::AppConfig edited_config() {
    // Differs from the defaults in port, profile count and active name, so a reset to defaults is
    // visible.
    config::AppConfig c = config::AppConfig::defaults();
    c.dsu_port = 4000;
    c.profiles.push_back(c.profiles.front());
    c.profiles.back().name = "Race";
    c.active_profile = "Race";
    return c;
}

// The reset-all target; is_armed compares the view's armed state with it.
const ConfirmTarget kResetAll{ConfirmAction::ResetAllSettings, 0, {}};

// The first click on "Reset all settings" only arms it; a second click within the window resets.
// The end of the window or a click elsewhere disarms it. The tooltip that shows while the pointer
// rests on it appears when it arms and goes when it disarms.
TEST(SettingsActions, ResetAllAsksForASecondClick) {
    const config::AppConfig edited = edited_config();
    ShellHarness h(start_with(edited));
    h.show(Page::Settings);
    // Hovered before arming, so the armed tooltip can appear after the delay; an idle reset button
    // has no tooltip.
    ASSERT_TRUE(h.hover("set-reset-cfg"));
    EXPECT_EQ(h.shown_tooltip(), "");

    // The first click only arms: no config change, no save, no toast.
    ASSERT_TRUE(h.click("set-reset-cfg"));
    EXPECT_TRUE(is_armed(h.view(), kResetAll));
    EXPECT_EQ(h.view().config, edited);
    EXPECT_TRUE(h.fake().saved.empty());
    EXPECT_FALSE(h.view().toast);
    h.advance(gui::Window::kTooltipDelay);
    h.render();
    EXPECT_EQ(h.shown_tooltip(), "Click again to reset all settings");

    // The window runs from the arming click, and kTooltipDelay has already passed on top, so this
    // is past its end: disarmed, and the tooltip gone with it.
    h.advance(kConfirmWindow);  // counted from the click: over
    h.render();
    EXPECT_FALSE(h.view().armed);
    EXPECT_EQ(h.shown_tooltip(), "");
    // A click after expiry only arms again.
    ASSERT_TRUE(h.click("set-reset-cfg"));
    EXPECT_EQ(h.view().config, edited);

    // A click on the empty part of the row, left of the button.
    const gui::Rect reset = *h.bounds("set-reset-cfg");
    const gui::Point empty{reset.x - 8, reset.y + reset.height / 2};
    h.move_to(empty, false);
    h.press(empty);
    h.release(empty);
    EXPECT_FALSE(h.view().armed);
    ASSERT_TRUE(h.click("set-reset-cfg"));
    EXPECT_EQ(h.view().config, edited);

    // 1 ms before the window ends the second click still counts: defaults, one save, a toast and a
    // disarmed button.
    h.advance(kConfirmWindow - std::chrono::milliseconds(1));
    ASSERT_TRUE(h.click("set-reset-cfg"));
    EXPECT_EQ(h.view().config, config::AppConfig::defaults());
    ASSERT_EQ(h.fake().saved.size(), 1u);
    EXPECT_EQ(h.view().toast, "Settings reset to defaults");
    EXPECT_FALSE(h.view().armed);
}

// The armed button with its tooltip, for a look beside the armed Delete of the Profiles page.
TEST(SettingsActions, ArmedResetRendersWithItsTooltip) {
    // Writes reset-armed.png to kOut for viewing; no golden comparison is made here.
    ShellHarness h(start_with(edited_config()));
    h.show(Page::Settings);
    ASSERT_TRUE(h.hover("set-reset-cfg"));
    ASSERT_TRUE(h.click("set-reset-cfg"));
    h.advance(gui::Window::kTooltipDelay);
    ASSERT_TRUE(h.save_png(kOut / "reset-armed.png"));
    EXPECT_EQ(h.shown_tooltip(), "Click again to reset all settings");
}

TEST(SettingsActions, ReloadShowsARefusedCloakChange) {
    // The settings file asks for cloaking on, while the engine starts with the defaults and its
    // fake cloak fails.
    ScratchHome home("reload-cloak");
    config::AppConfig on_disk = config::AppConfig::defaults();
    on_disk.cloak_physical = true;
    ASSERT_TRUE(config::save_to(home.settings_file(), on_disk).ok());
    test::FakeEngineSystem system;
    system.cloak->fail = true;
    auto started = engine::Engine::start(config::AppConfig::defaults(), system.services());
    ASSERT_TRUE(started);
    ShellHarness h(start_with(config::AppConfig::defaults(), {true, true, true}, std::move(*started)));
    h.show(Page::Settings);
    // The view still takes cloak_physical from the file, shows the engine's refusal as the toast
    // and saves nothing.
    ASSERT_TRUE(h.click("set-reload-cfg"));
    EXPECT_TRUE(h.view().config.cloak_physical);
    EXPECT_EQ(h.view().toast, "HidHide error: OS error in DeviceIoControl: code 5");
    EXPECT_TRUE(h.fake().saved.empty());
    // Shuts the engine down while the fake system it was started on is still alive.
    h.view().engine->shutdown();
}

TEST(SettingsActions, HideToTrayNeedsATrayIcon) {
    ShellHarness h(start_with(config::AppConfig::defaults()));
    h.show(Page::Settings);
    // The harness starts with a running tray by default.
    ASSERT_TRUE(h.view().tray && h.view().tray->running());
    ASSERT_TRUE(h.click("set-hide-tray"));
    EXPECT_TRUE(h.view().window_hidden->load());
    // Cleared so the next two cases can show that hiding is refused.
    h.view().window_hidden->store(false);
    // A tray that runs without an icon in a notification area (Linux) is no way back either.
    h.fake().tray->icon_shown = false;
    ASSERT_TRUE(h.view().tray->running());
    ASSERT_TRUE(h.click("set-hide-tray"));
    EXPECT_FALSE(h.view().window_hidden->load());
    EXPECT_EQ(h.view().toast, "No tray icon to restore the window from");
    h.view().toast.reset();
    h.fake().tray->icon_shown = true;
    h.view().release_tray();
    // With no tray at all the refusal and toast are the same.
    h.view().tray.reset();
    ASSERT_TRUE(h.click("set-hide-tray"));
    EXPECT_FALSE(h.view().window_hidden->load());
    EXPECT_EQ(h.view().toast, "No tray icon to restore the window from");
}

TEST(SettingsActions, QuitEndsTheApplication) {
    ShellHarness h(start_with(config::AppConfig::defaults()));
    h.show(Page::Settings);
    // Quit sets the shared quit flag, closes the fake tray and drops the engine.
    ASSERT_TRUE(h.click("set-quit"));
    EXPECT_TRUE(h.view().quit_requested->load());
    EXPECT_TRUE(h.fake().tray->closed);
    EXPECT_FALSE(h.view().engine);
}

TEST(SettingsActions, StartupEntryAppearsAndGoes) {
    ScratchHome home("startup");
    ShellHarness h(start_with(config::AppConfig::defaults()));
    h.show(Page::Settings);
    // The autostart entry under XDG_CONFIG_HOME, which ScratchHome points at root/xdg.
    const auto entry = home.root / "xdg" / "autostart" / "tindrale.desktop";
    // A success clears an earlier toast, checked just below.
    h.view().toast = "earlier";
    ASSERT_TRUE(h.click("set-startup-sw"));
    EXPECT_TRUE(h.view().launch_at_startup);
    EXPECT_FALSE(h.view().toast);
    std::stringstream text;
    text << std::ifstream(entry).rdbuf();
    // The entry must run the canonical path of the running test binary, quoted, on an Exec line.
    const std::string exe = std::filesystem::canonical("/proc/self/exe").string();
    EXPECT_NE(text.str().find("Exec=\"" + exe + "\"\n"), std::string::npos) << text.str();
    ASSERT_TRUE(h.click("set-startup-sw"));
    EXPECT_FALSE(h.view().launch_at_startup);
    EXPECT_FALSE(std::filesystem::exists(entry));
    // Turns it on, then deletes the entry behind the action's back; turning off must still succeed
    // without a toast.
    ASSERT_TRUE(h.click("set-startup-sw"));  // an entry removed by other means: off still succeeds
    std::filesystem::remove(entry);
    ASSERT_TRUE(h.click("set-startup-sw"));
    EXPECT_FALSE(h.view().launch_at_startup);
    EXPECT_FALSE(h.view().toast);
}

TEST(SettingsActions, OpenConfigFolderWithoutAppData) {
    // No folder for application data at all.
    test_support::EnvGuard app_data("APPDATA", std::nullopt);
    test_support::EnvGuard xdg("XDG_CONFIG_HOME", std::nullopt);
    test_support::EnvGuard home("HOME", std::nullopt);
    ShellHarness h(start_with(config::AppConfig::defaults()));
    h.show(Page::Settings);
    ASSERT_TRUE(h.click("set-open-cfg"));
    EXPECT_EQ(h.view().toast, "Failed to open folder: APPDATA environment variable not set");
    EXPECT_TRUE(h.has_text("%APPDATA%\\Tindrale\\profiles.toml"));
}

TEST(SettingsStatus, DsuClientCountReachesOne) {
    // Skips when python3 cannot run; the client script needs zlib.
    if (std::system("python3 -c 'import zlib'") != 0) GTEST_SKIP() << "needs python3";
    config::AppConfig c = config::AppConfig::defaults();
    c.dsu_enabled = true;
    // 40000 + pid % 20000 stays in 40000–59999; pid 12345 gives 52345, so parallel runs rarely
    // share a port.
    c.dsu_port = static_cast<std::uint16_t>(40000 + getpid() % 20000);
    test::FakeEngineSystem system;
    auto started = engine::Engine::start(c, system.services());
    ASSERT_TRUE(started);
    ShellHarness h(start_with(c, {true, true, true}, std::move(*started)));
    h.show(Page::Settings);
    const std::string listening = "Listening 127.0.0.1:" + std::to_string(c.dsu_port);
    EXPECT_TRUE(h.has_text(listening + " · 0 clients"));
    // The subscriber runs on its own thread, since std::system blocks until the script ends.
    std::thread client([port = c.dsu_port] {
        const std::string cmd = "python3 '" + std::string(TINDRALE_SOURCE_DIR) + "/tests/ui_pages/dsu_subscriber.py' " +
                                std::to_string(port) + " 3";
        (void)std::system(cmd.c_str());
    });
    bool seen = false;
    // Up to 40 ticks, each advancing the harness clock 250 ms and sleeping 100 ms real time, so
    // the client has about 4 s to be counted.
    for (int tick = 0; tick < 40 && !seen; ++tick) {
        h.advance(std::chrono::milliseconds(250));
        h.render();
        seen = h.has_text(listening + " · 1 client");
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Joined before the check, so the thread never outlives the test.
    client.join();
    EXPECT_TRUE(seen);
    h.view().engine->shutdown();
}

TEST(SettingsUpdates, CardFollowsCheckReleaseAndInstallation) {
    ShellHarness h(start_with(config::AppConfig::defaults()));
    h.show(Page::Settings);
    // With no release known: a check button, no install button.
    EXPECT_NE(h.find("set-check-updates"), nullptr);
    EXPECT_EQ(h.find("set-install-update"), nullptr);
    EXPECT_TRUE(h.has_text("v0.3.3"));

    updater::ReleaseInfo release;
    release.version = "1.0.0";
    release.page_url = "https://github.com/virlan-kosu/Tindrale/releases/tag/v1.0.0";
    // A known release with "Up to date" shows "→ v1.0.0" and a release-notes button whose click
    // opens the release page through the fake.
    h.update([&](TindraleView& v, Cx& cx) {
        v.available_update = release;
        v.update_status = "Up to date";  // with a release known: a note, not a good status
        cx.notify();
    });
    h.render();
    EXPECT_TRUE(h.has_text("→ v1.0.0"));
    EXPECT_NE(h.find("set-release-notes"), nullptr);
    ASSERT_TRUE(h.click("set-release-notes"));
    EXPECT_EQ(h.fake().opened_urls, std::vector<std::string>{release.page_url});

    // Starts one check; while it runs the install offer stays.
    ASSERT_TRUE(h.click("set-check-updates"));
    EXPECT_EQ(h.fake().checks_started, 1);
    h.render();
    EXPECT_TRUE(h.has_text("Checking…"));
    EXPECT_NE(h.find("set-install-update"), nullptr);  // a running check keeps the offer

    ASSERT_TRUE(h.click("set-install-update"));
    ASSERT_EQ(h.fake().installs_started.size(), 1u);
    updater::UpdateProgress verifying;
    verifying.state = updater::UpdateProgress::State::Verifying;
    // Progress is set on the fake and the check cleared; the label then appears twice and the
    // install button goes.
    h.fake().progress->set(verifying);
    h.update([](TindraleView& v, Cx& cx) {
        v.update_check.reset();
        cx.notify();
    });
    h.render();
    const auto all = h.all_texts();
    EXPECT_EQ(std::count(all.begin(), all.end(), std::string("Verifying…")), 2);  // header and footer
    EXPECT_EQ(h.find("set-install-update"), nullptr);
}

TEST(SettingsStatus, DsxOverrideRowAndReset) {
    config::AppConfig c = config::AppConfig::defaults();
    c.dsx_udp_enabled = true;
    // 20000 + pid % 10000 stays in 20000–29999, apart from the DSU range above.
    c.dsx_udp_port = static_cast<std::uint16_t>(20000 + getpid() % 10000);
    test::FakeEngineSystem system;
    auto started = engine::Engine::start(c, system.services());
    ASSERT_TRUE(started);
    ShellHarness h(start_with(c, {true, true, true}, std::move(*started)));
    h.show(Page::Settings);
    auto status = h.view().engine->dsx_status();
    ASSERT_TRUE(status);
    // No reset row until a mod override is active.
    EXPECT_EQ(h.find("set-dsx-reset"), nullptr);
    // Changes the engine's shared status directly; the notify below makes the page redraw from it.
    status->update([](engine::BridgeStatus& s) {
        s.override_active = true;
        s.count = 42;
    });
    h.update([](TindraleView&, Cx& cx) { cx.notify(); });
    h.render();
    EXPECT_TRUE(h.has_text("Listening 127.0.0.1:" + std::to_string(c.dsx_udp_port) + " · Mod override active (42 pkts)"));
    // The reset clears the override in the engine's status, and the row goes at the next render.
    ASSERT_TRUE(h.click("set-dsx-reset"));
    EXPECT_FALSE(status->read().override_active);
    EXPECT_EQ(h.view().toast, "Cleared DSX mod override");
    h.render();
    EXPECT_EQ(h.find("set-dsx-reset"), nullptr);
    h.view().engine->shutdown();
}

TEST(DriverRows, InstallStartsOneWorkerAndGreysTheOtherButtons) {
    // All three drivers missing, so each row offers Install.
    ShellHarness h(start_with(config::AppConfig::defaults(), {false, false, false}));
    h.show(Page::Settings);
    EXPECT_TRUE(h.has_text("Click Install on any missing driver to run its official installer"));
    ASSERT_TRUE(h.click("drv-inst-hidhide"));
    // Fails because the button is gone: the row now shows the install phase.
    EXPECT_FALSE(h.click("drv-inst-hidhide"));  // its row now shows the phase instead
    h.render();
    ASSERT_EQ(h.fake().installers_started.size(), 1u);
    EXPECT_EQ(h.fake().installers_started[0], DriverKind::HidHide);
    EXPECT_EQ(h.view().toast, "Downloading HidHide installer...");
    // The toast has no end time, so it stays while the job runs.
    EXPECT_FALSE(h.view().toast_until);
    EXPECT_TRUE(h.has_text("Downloading…"));
    EXPECT_TRUE(h.has_text("Downloading official HidHide installer..."));
    EXPECT_EQ(h.find("drv-inst-hidhide"), nullptr);
    for (const char* id : {"drv-inst-vigem", "drv-inst-usbip"}) {
        const gui::Element* e = h.find(id);
        ASSERT_NE(e, nullptr) << id;
        EXPECT_TRUE(e->is_disabled()) << id;
        // Clicks on disabled buttons find their element but start no second installer.
        ASSERT_TRUE(h.click(id));
    }
    EXPECT_EQ(h.fake().installers_started.size(), 1u);  // grey buttons ignore clicks

    // The job moves to running; a 250 ms tick notices and redraws the phase and hint.
    h.fake().installer_job->set(DriverInstallState::running());
    h.advance(std::chrono::milliseconds(250));  // the tick sees the change and redraws
    h.render();
    EXPECT_TRUE(h.has_text("Installing…"));
    EXPECT_TRUE(h.has_text("Complete the HidHide installer window to continue"));
}

// ---- golden images ----

struct GoldenCase {
    // Names both the PNG file and the test instance.
    const char* name;
    DriverPresence drivers;
    // When set, the case starts an install and renders the page in that phase.
    std::optional<DriverInstallState> job;
};

class SettingsImage : public ::testing::TestWithParam<GoldenCase> {};

// TINDRALE_UPDATE_GOLDEN=1 rewrites the images.
TEST_P(SettingsImage, MatchesItsGoldenImage) {
    // A fixed folder, so the path box reads the same on every machine; nothing is written there.
    test_support::EnvGuard app_data("APPDATA", "/home/user/AppData/Roaming");
    ShellHarness h(start_with(config::AppConfig::defaults(), GetParam().drivers));
    h.show(Page::Settings);
    if (GetParam().job) {
        // Set before the click and again after it, so the rendered row shows the case's phase.
        h.fake().installer_job->set(*GetParam().job);
        const bool clicked = h.click("drv-inst-vigem");
        ASSERT_TRUE(clicked);
        h.fake().installer_job->set(*GetParam().job);
    }
    const gui::Image actual = h.render();
    const std::string name = std::string("page-") + GetParam().name + ".png";
    const auto golden = std::filesystem::path(TINDRALE_SOURCE_DIR) / "tests/ui_pages/golden" / name;
    std::filesystem::create_directories(kOut);
    // Always written to kOut for inspection, then compared with the golden file in the source
    // tree.
    ASSERT_TRUE(gui::backends::write_png(actual, kOut / name));
    tindrale::test::expect_matches_golden(actual, golden, kOut);
}

// Five looks: all drivers installed, two missing, and an install in each of its three phases.
INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsImage,
    ::testing::Values(GoldenCase{"settings-installed", {true, true, true}, std::nullopt},
                      GoldenCase{"settings-missing", {false, true, false}, std::nullopt},
                      GoldenCase{"settings-downloading", {false, false, false}, DriverInstallState::downloading()},
                      GoldenCase{"settings-running", {false, false, false}, DriverInstallState::running()},
                      GoldenCase{"settings-finishing", {false, false, false}, DriverInstallState::finished()}),
    tindrale::test::GoldenCaseName());

}  // namespace
}  // namespace tindrale::ui
