// The Settings page and its actions.

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "common/clip.h"
#include "common/version.h"
#include "config/store.h"
#include "gui/app.h"
#include "platform/process.h"
#include "platform/startup_entry.h"
#include "platform/system_paths.h"
#include "ui/pages/confirm_click.h"
#include "ui/pages/page_helpers.h"
#include "ui/pages/settings_actions.h"
#include "ui/pages/settings_parts.h"
#include "ui/shell/actions.h"
#include "ui/shell/banners.h"
#include "ui/widgets/controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/palette.h"
#include "ui/widgets/rows.h"

namespace tindrale::ui {

namespace {

using gui::px;
using gui::rem;
using namespace widgets::colour;
using settings::InstallerSnapshot;

// Takes a pointer to one bool member of AppConfig, so each plain toggle below shares the same flip
// and save. on_toggle_notifications, for one, passes &config::AppConfig::notifications_enabled.
void flip_and_save(TindraleView& view, bool config::AppConfig::*flag, Cx& cx) {
    view.config.*flag = !(view.config.*flag);
    view.save_config(cx);
}

// An alert-kind switch also depends on the master notifications switch. click_kind_switch receives
// both current values and returns both new ones, and both are written before the single save.
void click_kind(TindraleView& view, bool config::AppConfig::*kind, Cx& cx) {
    const auto next = settings::click_kind_switch({view.config.notifications_enabled, view.config.*kind});
    view.config.notifications_enabled = next.enabled;
    view.config.*kind = next.kind;
    view.save_config(cx);
}

// Why the settings folder could not be shown: no folder, a failure to create it (the file
// system's words) or to start the file browser (the system's words).
class OpenFolderError {
public:
    // None of the three constructors is explicit, so each kind of cause converts implicitly into
    // this type.
    OpenFolderError(config::SettingsFolderError e) : cause_(e) {}
    OpenFolderError(std::error_code e) : cause_(e) {}
    OpenFolderError(platform::OsError e) : cause_(std::move(e)) {}

    // Tries the folder error, then the error_code; anything else must be the OsError, read with
    // std::get.
    std::string to_string() const {
        if (const auto* folder = std::get_if<config::SettingsFolderError>(&cause_)) return folder->to_string();
        if (const auto* file = std::get_if<std::error_code>(&cause_)) return file->message();
        return std::get<platform::OsError>(cause_).system_message();
    }

private:
    std::variant<config::SettingsFolderError, std::error_code, platform::OsError> cause_;
};

// Creates the settings folder if need be and opens it in the file browser.
Result<void, OpenFolderError> open_settings_folder() {
    // Each step leaves early on failure: no folder, a failure to create it, no path to the file
    // browser, or a failed start.
    TINDRALE_TRY_ASSIGN(const auto folder, config::settings_folder());
    std::error_code ec;
    // The error_code form does not throw, and a folder that already exists leaves ec clear.
    std::filesystem::create_directories(folder, ec);
    if (ec) return err(ec);
    TINDRALE_TRY_ASSIGN(const auto explorer, platform::system_program_path(platform::SystemProgram::Explorer));
    // The folder path is the browser's single argument, and success returns as soon as the process
    // has started.
    TINDRALE_TRY(platform::start_process(explorer, {folder.string()}));
    return {};
}

// Hands the new configuration to the engine and sets the cloak as it says; the cloak's refusal
// text, if any.
std::optional<std::string> apply_to_engine(TindraleView& view) {
    if (!view.engine) return std::nullopt;
    view.engine->apply_config(view.config);
    if (!view.hidhide_installed) return std::nullopt;
    auto cloaked = view.engine->set_cloak(view.config.cloak_physical);
    if (!cloaked) return cloaked.error().to_string();
    return std::nullopt;
}

// One key for the whole page, with index 0 and no name, since the page has only one Reset all
// button.
const ConfirmTarget kResetAllTarget{ConfirmAction::ResetAllSettings, 0, {}};

gui::Element reset_all_button(bool armed, Cx& cx) {
    return two_click_control(widgets::danger_button("set-reset-cfg", "Reset all settings", armed)
                                 .on_click(click(cx, &on_reset_all_settings)),
                             armed, std::nullopt, "Click again to reset all settings", cx);
}

}  // namespace

// These two toggles keep one rule between them: start_minimized on implies work_in_background on.
// Turning background off clears minimized, and turning minimized on sets background.
void on_toggle_work_in_background(TindraleView& view, Cx& cx) {
    view.config.work_in_background = !view.config.work_in_background;
    if (!view.config.work_in_background) view.config.start_minimized = false;
    view.save_config(cx);
}

void on_toggle_start_minimized(TindraleView& view, Cx& cx) {
    view.config.start_minimized = !view.config.start_minimized;
    if (view.config.start_minimized) view.config.work_in_background = true;
    view.save_config(cx);
}

// The system entry is changed first, and launch_at_startup flips only if that succeeded, so the
// switch never shows a state the entry lacks. Success clears any message shown.
void on_toggle_launch_at_startup(TindraleView& view, Cx& cx) {
    if (auto changed = platform::set_startup_entry(!view.launch_at_startup); !changed) {
        view.show_error(fmt::format("Startup registry error: {}", changed.error().to_string()));
    } else {
        view.launch_at_startup = !view.launch_at_startup;
        view.clear_toast();
    }
    cx.notify();
}

void on_open_config_folder(TindraleView& view, Cx& cx) {
    // Success returns with no message and no notify; only a failure reaches the view.
    auto opened = open_settings_folder();
    if (opened) return;
    view.show_error(fmt::format("Failed to open folder: {}", opened.error().to_string()));
    cx.notify();
}

void on_hide_to_tray(TindraleView& view, Cx& cx) {
    // Without a tray icon a hidden window would have no way back.
    if (!view.tray || !view.tray->shows_icon()) {
        view.show_error("No tray icon to restore the window from");
        cx.notify();
        return;
    }
    // The hidden flag is stored before the window hides, and the tray is told the new state
    // afterwards.
    view.window_hidden->store(true);
    if (auto window = view.window.lock()) window->hide();
    view.push_tray_state();
    cx.notify();
}

// In order, the quit flag is set, services are stopped, and then the app is told to quit; no
// notify follows.
void on_quit(TindraleView& view, Cx& cx) {
    view.quit_requested->store(true);
    view.stop_services();
    cx.app().quit();
}

void on_recheck_drivers(TindraleView& view, Cx& cx) {
    view.refresh_driver_status();
    view.push_tray_state();
    view.show_notice("Driver status refreshed");
    cx.notify();
}

void on_reload_config(TindraleView& view, Cx& cx) {
    // Whether the file exists is checked before loading, so a load that fell back to defaults
    // (from_file false) can be told apart from a first run with no file.
    const auto path = config::config_path();
    const bool file_present = path && std::filesystem::exists(*path);
    config::LoadOutcome loaded = config::load_from(path);
    if (file_present && !loaded.from_file) {
        // The damaged file stays for the user; loading the defaults here would let the next
        // save write over it.
        view.show_error("Failed to reload config: the settings file could not be read");
        cx.notify();
        return;
    }
    // From here the loaded configuration is applied in order: stored, accepted by the view,
    // lightbar resynced, pushed to the engine, tray updated. Only then is one message chosen.
    view.config = std::move(loaded.config);
    view.accept_config();
    view.sync_lightbar_hsv();
    const auto cloak_error = apply_to_engine(view);
    view.push_tray_state();
    // A cloak refusal replaces the reloaded notice, but the configuration has still been applied.
    if (cloak_error) {
        view.show_error(fmt::format(fmt::runtime(texts::kHidHideError), *cloak_error));
    } else {
        view.show_notice("Configuration reloaded");
    }
    cx.notify();
}

void on_reset_all_settings(TindraleView& view, Cx& cx) {
    // Only a confirmed click resets. The defaults then replace the whole configuration, profiles
    // included.
    if (!confirm_click(view, kResetAllTarget, cx)) return;
    view.config = config::AppConfig::defaults();
    view.sync_lightbar_hsv();
    (void)apply_to_engine(view);
    // The defaults are a few kilobytes: their text is never too large.
    const bool saved = view.write_accepted(config::settings_file_text(view.config));
    // The engine's cloak refusal is discarded here, and the success notice shows only if
    // write_accepted reported success.
    view.push_tray_state();
    if (saved) view.show_notice("Settings reset to defaults");
    cx.notify();
}

void on_check_updates(TindraleView& view, Cx& cx) { view.start_update_check(true, cx); }
void on_toggle_auto_check_updates(TindraleView& view, Cx& cx) {
    flip_and_save(view, &config::AppConfig::auto_check_updates, cx);
}
void on_toggle_notifications(TindraleView& view, Cx& cx) {
    flip_and_save(view, &config::AppConfig::notifications_enabled, cx);
}
// Alert kinds go through click_kind rather than flip_and_save, because their switches depend on
// the master switch.
void on_toggle_connect_alerts(TindraleView& view, Cx& cx) {
    click_kind(view, &config::AppConfig::notify_connect_disconnect, cx);
}
void on_toggle_low_battery_alerts(TindraleView& view, Cx& cx) {
    click_kind(view, &config::AppConfig::notify_low_battery, cx);
}
void on_toggle_dsu(TindraleView& view, Cx& cx) { flip_and_save(view, &config::AppConfig::dsu_enabled, cx); }
void on_toggle_dsx_udp(TindraleView& view, Cx& cx) { flip_and_save(view, &config::AppConfig::dsx_udp_enabled, cx); }

// The notice shows even without an engine, when nothing was cleared.
void on_reset_dsx_override(TindraleView& view, Cx& cx) {
    if (view.engine) view.engine->reset_mod_override();
    view.show_notice("Cleared DSX mod override");
    cx.notify();
}

// Only one installer runs at a time, so a set installer_kind returns at once. start_installer may
// leave installer_kind at kNone8, and then no status or progress is set. Otherwise the state
// becomes downloading and a progress message names the driver.
void on_install_driver(TindraleView& view, drivers::DriverKind kind, Cx& cx) {
    if (view.installer_kind != kNone8) return;
    view.start_installer(kind, cx);
    if (view.installer_kind == kNone8) return;
    view.installer_status = drivers::DriverInstallState::downloading();
    view.show_progress(fmt::format("Downloading {} installer...", drivers::driver_info(kind).name));
    cx.notify();
}

namespace {

// A setting row whose control is a toggle switch bound to one of the handlers above; id names the
// switch element.
gui::Element switch_row(const char* title, std::string description, const char* id, bool on,
                        void (*action)(TindraleView&, Cx&), Cx& cx) {
    return widgets::setting_row(title, std::move(description), widgets::toggle_switch(id, on).on_click(click(cx, action)));
}

gui::Element column() { return gui::div().flex_col().gap(rem(0.5f)); }

// Puts content under a top border with some padding, separating the lower part of a card.
gui::Element divider_block(gui::Element content) {
    return gui::div().pt(rem(0.75f)).border_t(1).border_color(kBorder).child(std::move(content));
}

gui::Element button_row() { return gui::div().flex_row().items_center().gap(rem(0.5f)); }

// A one-line monospace label; whitespace_nowrap keeps it from wrapping.
gui::Element pill(std::string text, std::uint32_t colour) {
    return gui::div()
        .flex_row()
        .items_center()
        .h(px(28))
        .px(rem(0.75f))
        .rounded(6)
        .bg(kInset)
        .border(1, kBorder)
        .font_family(widgets::kMonoFamily)
        .text_size(px(widgets::kLabelPx))
        .text_color(colour)
        .whitespace_nowrap()
        .child(gui::text(std::move(text)));
}

// An ok status becomes a status line, and anything else becomes a note box.
gui::Element status(const settings::StatusText& s) {
    return s.ok ? widgets::status_line(s.text, true) : widgets::note_box(s.text);
}

// A failed check or installation reports outside text (a tool's error, a release's tag). One
// wider than kUpdateNoteTextWidth wraps in a box of that width, so the version row stays inside
// its card; past kMostUpdateNoteCharacters it is cut with "…".
constexpr float kUpdateNoteTextWidth = 520;
constexpr std::size_t kMostUpdateNoteCharacters = 512;

gui::Element update_note(const std::string& status, gui::TextSystem& text) {
    // Clipping comes first, so the width is measured on the text that will be shown. If layout
    // fails, wide stays false and the box keeps its natural width.
    std::string shown = common::clip_line(status, kMostUpdateNoteCharacters);
    const auto layout = text.layout(shown, widgets::label_font(), std::nullopt, gui::TextAlign::Left);
    const bool wide = layout && layout->size().width > kUpdateNoteTextWidth;
    gui::Element box = widgets::note_box(std::move(shown));
    // The icon (16 px), the gap (8 px), the padding (2 × 12 px) and the border around the text;
    // a word longer than the box is clipped at its edge.
    if (wide) box.w(px(kUpdateNoteTextWidth + 16 + 8 + 24 + 2)).overflow_hidden();
    return box;
}

// accent picks the stronger border, weight 500 and blue text; otherwise the pill takes the muted
// look.
gui::Element busy_pill(std::string text, bool accent) {
    return gui::div()
        .flex_row()
        .items_center()
        .h(px(32))
        .px(rem(0.75f))
        .rounded(8)
        .bg(kControl)
        .border(1, accent ? kStrongBorder : kBorder)
        .text_size(px(widgets::kLabelPx))
        .font_weight(accent ? 500 : 400)
        .text_color(accent ? kBlue : kMuted)
        .whitespace_nowrap()
        .child(gui::text(std::move(text)));
}

// flex_1 with min_w(0) gives both cards equal shares and lets either shrink below its content's
// width.
gui::Element row_of_cards(gui::Element a, gui::Element b) {
    return gui::div()
        .flex_row()
        .gap(rem(1))
        .child(std::move(a).flex_1().min_w(px(0)))
        .child(std::move(b).flex_1().min_w(px(0)));
}

// An empty cell reads as a default BridgeStatus, the same result as having no engine.
engine::BridgeStatus copy_status(const engine::SharedBridgeStatus& cell) {
    return cell ? cell->read() : engine::BridgeStatus{};
}

}  // namespace

// Installed shows a green check with 'Installed'; missing shows a red cross, 'Missing' and the
// danger border.
gui::Element driver_status_pill(bool installed) {
    const std::uint32_t label = installed ? kSecondary : kDanger;
    return gui::div()
        .flex_row()
        .items_center()
        .gap(rem(0.5f))
        .px(rem(0.75f))
        .h(px(28))
        .rounded(6)
        .bg(kInset)
        .border(1, installed ? kBorder : kDangerBorder)
        .text_size(px(widgets::kLabelPx))
        .whitespace_nowrap()
        .shrink_0()
        .child(installed ? widgets::check_icon(16, kGreen, 1.6f) : widgets::cross_icon(16, kDanger, 1.6f))
        .child(gui::text(installed ? "Installed" : "Missing").font_weight(400).text_color(label));
}

namespace {

// Three cases, in order. Installed shows the pill alone. An installer running for this driver
// shows its phase text. Otherwise it shows 'Missing' with an Install button, disabled while any
// installer runs so a second cannot be started from here.
gui::Element render_driver_action(const InstallerSnapshot& snapshot, bool busy, drivers::DriverKind kind,
                                  bool installed, const char* button_id, Cx& cx) {
    if (installed) return driver_status_pill(true);
    // The snapshot holds the running driver kind as first and its job state as second.
    if (snapshot && snapshot->first == kind) {
        return gui::div()
            .flex_row()
            .items_center()
            .h(px(28))
            .px(rem(0.75f))
            .rounded(6)
            .bg(kControl)
            .border(1, kStrongBorder)
            .text_size(px(widgets::kLabelPx))
            .font_weight(500)
            .text_color(kBlue)
            .whitespace_nowrap()
            .child(gui::text(settings::driver_phase_text(snapshot->second)));
    }
    gui::Element install = gui::div()
                               .id(button_id)
                               .flex_row()
                               .items_center()
                               .justify_center()
                               .h(px(28))
                               .px(rem(0.75f))
                               .rounded(6)
                               .text_size(px(widgets::kLabelPx))
                               .font_weight(500)
                               .whitespace_nowrap()
                               .child(gui::text("Install"));
    if (busy) {
        install.bg(kControl).border(1, kBorder).text_color(kMuted).disabled();
    } else {
        install.bg(kAccent)
            .border(1, kAccent)
            .text_color(kOnAccent)
            .cursor_pointer()
            .hover(&pages::accent_hover)
            .on_click(pages::with_value(cx, kind, &on_install_driver));
    }
    return gui::div()
        .flex_row()
        .items_center()
        .gap(rem(0.5f))
        .shrink_0()
        .child(driver_status_pill(false))
        .child(std::move(install));
}

}  // namespace

// Every shared value is read once at the top (installer job, update progress, both bridge
// statuses), and the six blocks are built from those copies, so one render works from one reading.
gui::Element TindraleView::render_settings_page(Cx& cx) {
    // Copies first, built from afterwards.
    InstallerSnapshot installer;
    // A snapshot exists only when a kind is set and its job exists. busy follows from it, so every
    // Install button is disabled while it exists.
    if (installer_kind != kNone8 && installer_job)
        installer.emplace(static_cast<drivers::DriverKind>(installer_kind), installer_job->read());
    const bool busy = installer.has_value();
    std::optional<std::string> progress_label;
    // The progress is read once here, and the label serves both the header pill and the footer.
    if (update_install) progress_label = settings::update_progress_label(update_install->progress->read());
    // Each bridge status is copied out of its shared cell; without an engine both are defaults.
    const engine::BridgeStatus dsu = engine ? copy_status(engine->dsu_status()) : engine::BridgeStatus{};
    const engine::BridgeStatus dsx = engine ? copy_status(engine->dsx_status()) : engine::BridgeStatus{};

    gui::Element header =
        gui::div()
            .flex_col()
            .gap(rem(0.25f))
            .child(gui::text("Settings").text_size(px(22)).font_weight(500).text_color(kPrimary))
            .child(gui::text("Application startup, notifications, integrations, system drivers, and local configuration")
                       .text_size(rem(0.875f))
                       .text_color(kMuted));

    gui::Element startup =
        widgets::section_card("Startup & tray")
            .child(column()
                       .child(switch_row("Work in background", "Keep running in the system tray when closing the window",
                                         "set-bg-sw", config.work_in_background, &on_toggle_work_in_background, cx))
                       .child(switch_row("Start minimized", "Launch silently into the system tray at startup",
                                         "set-min-sw", config.start_minimized, &on_toggle_start_minimized, cx))
                       .child(switch_row("Launch at Windows startup",
                                         "Start Tindrale automatically when signing in to Windows", "set-startup-sw",
                                         launch_at_startup, &on_toggle_launch_at_startup, cx)))
            .child(divider_block(button_row()
                                     .child(widgets::button("set-hide-tray", "Hide to tray").on_click(click(cx, &on_hide_to_tray)))
                                     .child(widgets::danger_button("set-quit", "Quit Tindrale").on_click(click(cx, &on_quit)))));

    // One row per driver: its kind, description, installed flag and the Install button's id.
    struct DriverRow {
        drivers::DriverKind kind;
        const char* description;
        bool installed;
        const char* id;
    };
    const DriverRow rows[] = {
        {drivers::DriverKind::ViGEmBus, "Emulates virtual Xbox 360 and DualShock 4 controllers", vigem_installed,
         "drv-inst-vigem"},
        {drivers::DriverKind::HidHide, "Cloaks the physical DualSense to prevent double input", hidhide_installed,
         "drv-inst-hidhide"},
        {drivers::DriverKind::UsbipWin2,
         "Virtual USB host for DualSense emulation · use Passthrough for strict anti-cheat", usbip_installed,
         "drv-inst-usbip"},
    };
    // Each row's action comes from render_driver_action, using the same snapshot and busy flag.
    gui::Element driver_rows = column();
    for (const DriverRow& r : rows) {
        driver_rows.child(widgets::setting_row(std::string(drivers::driver_info(r.kind).name), r.description,
                                               render_driver_action(installer, busy, r.kind, r.installed, r.id, cx)));
    }
    std::optional<settings::SelectedPad> pad;
    // Only the selected controller's model and transport feed the summary; the count comes from
    // all controller cells.
    if (const auto* s = selected_snapshot()) pad = settings::SelectedPad{s->is_edge, s->transport == hid::Transport::Bluetooth};
    driver_rows.child(widgets::setting_row(
        "Active hardware", "Controllers currently detected over USB or Bluetooth",
        pill(settings::hardware_summary(controller_cells.size(), pad), controller_cells.empty() ? kMuted : kSecondary)));
    gui::Element drivers_card =
        widgets::card_with_header("System drivers",
                                  widgets::button("set-recheck-drv", "Recheck").on_click(click(cx, &on_recheck_drivers)))
            .child(std::move(driver_rows));
    // The hint receives the installer snapshot and whether all three drivers are installed; no
    // text means no hint block.
    if (auto hint = settings::driver_hint(installer, vigem_installed && hidhide_installed && usbip_installed))
        drivers_card.child(divider_block(widgets::note_box(*hint)));

    // The alert switches show kind_switch_shows of their own flag and the master flag, the same
    // pair that click_kind reads when they are clicked.
    gui::Element notifications =
        widgets::section_card("Notifications")
            .child(column()
                       .child(switch_row("Desktop notifications", "Show native Windows notifications from the system tray",
                                         "set-notif-all-sw", config.notifications_enabled, &on_toggle_notifications, cx))
                       .child(switch_row("Connect & disconnect alerts", "Notify when a DualSense connects or disconnects",
                                         "set-notif-conn-sw",
                                         settings::kind_switch_shows(config.notify_connect_disconnect,
                                                                     config.notifications_enabled),
                                         &on_toggle_connect_alerts, cx))
                       .child(switch_row("Low battery alerts", "Warn when battery drops to your low-battery threshold",
                                         "set-notif-low-sw",
                                         settings::kind_switch_shows(config.notify_low_battery, config.notifications_enabled),
                                         &on_toggle_low_battery_alerts, cx)));

    gui::Element integrations =
        widgets::section_card("Integrations (CemuHook & DSX Mods)")
            .child(column()
                       .child(switch_row("CemuHook / DSU server",
                                         "Stream calibrated gyro, accel & touchpad to emulators (Cemu, Dolphin, Ryujinx, RPCS3)",
                                         "set-dsu-sw", config.dsu_enabled, &on_toggle_dsu, cx))
                       .child(status(settings::dsu_status_text(config.dsu_enabled, dsu, config.dsu_port)))
                       .child(gui::div().pt(rem(0.5f)).border_t(1).border_color(kBorder).child(
                           switch_row("DSX UDP mod server", settings::dsx_description(config.dsx_udp_port),
                                      "set-dsx-udp-sw", config.dsx_udp_enabled, &on_toggle_dsx_udp, cx)))
                       .child(status(settings::dsx_status_text(config.dsx_udp_enabled, dsx, config.dsx_udp_port))));
    // The reset button appears only while the DSX server is enabled and the engine reports an
    // override as active.
    if (config.dsx_udp_enabled && dsx.override_active) {
        integrations.child(divider_block(gui::div().flex_row().justify_end().child(
            widgets::button("set-dsx-reset", "Reset mod override").on_click(click(cx, &on_reset_dsx_override)))));
    }

    // A Check now button appears only when neither a check nor an install is running. Otherwise a
    // busy pill shows 'Checking…' during a check, or else the install's progress label or an empty
    // text.
    gui::Element update_action =
        (!update_check && !update_install)
            ? widgets::button("set-check-updates", "Check now").on_click(click(cx, &on_check_updates))
            : busy_pill(update_check ? std::string("Checking…") : progress_label.value_or(""), false);
    gui::Element version_row = button_row();
    if (update_status) {
        // A status counts as good only if it begins with 'Up to date' and no newer release is
        // known; any other text, such as an error, goes through update_note.
        const bool good = update_status->starts_with("Up to date") && !available_update;
        version_row.child(good ? widgets::status_line(*update_status, true)
                               : update_note(*update_status, cx.app().text_system()));
    }
    // The installed version always shows; an available update adds a blue pill after it.
    version_row.child(pill(fmt::format("v{}", kAppVersion), kSecondary));
    if (available_update) {
        version_row.child(pill(fmt::format("→ v{}", available_update->version), kBlue)
                              .bg(kControl)
                              .border_color(kStrongBorder)
                              .font_weight(500));
    }
    gui::Element updates =
        widgets::card_with_header("Updates", std::move(update_action))
            .child(column()
                       .child(switch_row("Check for updates on startup",
                                         "Quietly check GitHub Releases for new Tindrale versions", "set-auto-upd-sw",
                                         config.auto_check_updates, &on_toggle_auto_check_updates, cx))
                       .child(widgets::setting_row("Installed version", "Source: GitHub Releases (virlan-kosu/Tindrale)",
                                                   std::move(version_row))));
    // The footer exists only when an update is available. It always has Release notes, then either
    // the install's progress or the Update & restart button.
    if (available_update) {
        gui::Element footer = button_row().justify_end().child(
            widgets::button("set-release-notes", "Release notes")
                .on_click(pages::with_value(cx, available_update->page_url,
                                            +[](TindraleView& v, std::string url, Cx& c) { on_open_release_notes(v, url, c); })));
        if (update_install) {
            footer.child(busy_pill(progress_label.value_or(""), true));
        } else {
            footer.child(gui::div()
                             .id("set-install-update")
                             .flex_row()
                             .items_center()
                             .justify_center()
                             .h(px(32))
                             .px(rem(0.75f))
                             .rounded(8)
                             .bg(kAccent)
                             .border(1, kAccent)
                             .text_size(px(widgets::kLabelPx))
                             .font_weight(500)
                             .text_color(kOnAccent)
                             .whitespace_nowrap()
                             .cursor_pointer()
                             .hover(&pages::accent_hover)
                             .child(gui::text("Update & restart"))
                             .on_click(click(cx, &on_install_update)));
        }
        updates.child(divider_block(std::move(footer)));
    }

    // With no config path, a fixed placeholder text is shown instead.
    const auto path = config::config_path();
    gui::Element configuration =
        widgets::section_card("Configuration & data")
            .child(pages::small_text("Profiles and app preferences are saved locally in TOML format", kMuted))
            .child(gui::div()
                       .py(rem(0.5f))
                       .px(rem(0.75f))
                       .rounded(8)
                       .bg(kInset)
                       .border(1, kBorder)
                       .font_family(widgets::kMonoFamily)
                       .text_size(px(widgets::kLabelPx))
                       .text_color(kSecondary)
                       .child(gui::text(path ? path->string() : std::string("%APPDATA%\\Tindrale\\profiles.toml"))))
            .child(gui::div()
                       .flex_row()
                       .items_center()
                       .justify_between()
                       .gap(rem(0.5f))
                       .child(button_row()
                                  .child(widgets::button("set-open-cfg", "Open config folder")
                                             .on_click(click(cx, &on_open_config_folder)))
                                  .child(widgets::button("set-reload-cfg", "Reload from disk")
                                             .on_click(click(cx, &on_reload_config))))
                       .child(reset_all_button(is_armed(*this, kResetAllTarget), cx)));

    // Startup and drivers share one row, notifications and integrations the next, and updates and
    // configuration each take a full row.
    return gui::div()
        .flex_col()
        .gap(rem(1))
        .child(std::move(header))
        .child(row_of_cards(std::move(startup), std::move(drivers_card)))
        .child(row_of_cards(std::move(notifications), std::move(integrations)))
        .child(std::move(updates))
        .child(std::move(configuration));
}

}  // namespace tindrale::ui
