// The thin view methods over the updater and the driver installer.

#include <fmt/format.h>

#include "gui/app.h"
#include "ui/shell/view.h"

namespace tindrale::ui {

// Returns while a check or an install runs, so at most one check slot exists and no check starts
// mid-install. Only a manual check writes a status line straight away.
void TindraleView::start_update_check(bool manual, Cx& cx) {
    if (update_check || update_install) return;
    update_check = services->start_update_check();
    manual_update_check = manual;
    if (manual) update_status = "Checking GitHub Releases…";
    cx.notify();
}

// Needs a found release and no running install. The progress toast has no deadline, so it stays
// until a later toast replaces it.
void TindraleView::start_update_install(Cx& cx) {
    if (!available_update || update_install) return;
    const updater::ReleaseInfo release = *available_update;
    update_install = UpdateInstall{release, services->start_update_install(release)};
    last_update_progress = updater::UpdateProgress::downloading();
    update_status = fmt::format("Downloading Tindrale v{}…", release.version);
    show_progress(fmt::format("Downloading Tindrale v{}...", release.version));
    cx.notify();
}

void TindraleView::stop_services() {
    release_tray();
    // Moving the engine out leaves the member null before `shutdown` runs, so a second call finds
    // no engine to stop.
    if (auto running = std::move(engine)) running->shutdown();
}

void TindraleView::apply_staged_update(const std::filesystem::path& staged_exe, const std::string& staged_sha256,
                                       Cx& cx) {
    gui::App& app = cx.app();
    updater::ApplyHooks hooks;
    hooks.stop_services = [this] { stop_services(); };
    // The hooks hold `this` and a reference to `app`. `quit_requested` is set before `app.quit()`.
    hooks.quit = [this, &app] {
        quit_requested->store(true);
        app.quit();
    };
    // Only a failure is handled here; the status line and the error toast both carry its text.
    if (auto failed = services->apply_staged_update(staged_exe, staged_sha256, hooks)) {
        const std::string text = failed->to_string();
        update_status = text;
        show_error(fmt::format("Update failed: {}", text));
        cx.notify();
    }
}

void TindraleView::start_installer(drivers::DriverKind kind, Cx& cx) {
    // `kNone8` marks no job, so only one installer runs at a time; a new job clears the previous
    // result.
    if (installer_kind != kNone8) return;
    installer_job = services->start_installer(kind);
    installer_kind = static_cast<std::uint8_t>(kind);
    installer_status.reset();
    cx.notify();
}

}  // namespace tindrale::ui
