// The Settings page's texts without a view.

#include "ui/pages/settings_parts.h"

#include <fmt/format.h>

namespace tindrale::ui::settings {

namespace {

// Off, an error, the running text, or "Starting on :{}".
StatusText server_status(bool enabled, const engine::BridgeStatus& status, std::uint16_t configured_port,
                         const std::string& running_text) {
    // Check order matters: being disabled wins over any error, and an error wins over running, so
    // a recorded last_error still shows while running is set. Only the running branch returns ok
    // true, so every other case is drawn as a note box.
    if (!enabled) return {"Off", false};
    if (status.last_error) return {*status.last_error, false};
    if (status.running) return {running_text, true};
    // Enabled with no error but not yet running, so the configured port is shown rather than
    // status.port; e.g. configured_port 5000 gives "Starting on :5000".
    return {fmt::format("Starting on :{}", configured_port), false};
}

}  // namespace

// The running text is formatted before server_status runs, even when it goes unused. Count 1 gives
// "1 client"; 0 or 2 give "0 clients" or "2 clients".
StatusText dsu_status_text(bool enabled, const engine::BridgeStatus& status, std::uint16_t configured_port) {
    return server_status(enabled, status, configured_port,
                         fmt::format("Listening 127.0.0.1:{} · {} client{}", status.port, status.count,
                                     status.count == 1 ? "" : "s"));
}

StatusText dsx_status_text(bool enabled, const engine::BridgeStatus& status, std::uint16_t configured_port) {
    return server_status(enabled, status, configured_port,
                         fmt::format("Listening 127.0.0.1:{} · {} ({} pkts)", status.port,
                                     status.override_active ? "Mod override active" : "Waiting for mods",
                                     status.count));
}

std::string dsx_description(std::uint16_t port) {
    return fmt::format("Listen on DSX's UDP port ({}) so game mods can drive adaptive triggers & LEDs", port);
}

// Only the selection decides "None detected", even when connected is nonzero. Connected shows only
// from 2 up; e.g. 3 with an Edge pad on Bluetooth gives "3 connected · DualSense Edge (BT)", while
// 0 or 1 with a USB pad gives "DualSense (USB)".
std::string hardware_summary(std::size_t connected, const std::optional<SelectedPad>& selected) {
    if (!selected) return "None detected";
    const char* model = selected->is_edge ? "DualSense Edge" : "DualSense";
    const char* transport = selected->bluetooth ? "BT" : "USB";
    if (connected >= 2) return fmt::format("{} connected · {} ({})", connected, model, transport);
    return fmt::format("{} ({})", model, transport);
}

std::optional<std::string> driver_hint(const InstallerSnapshot& snapshot, bool all_installed) {
    using K = drivers::DriverInstallState::Kind;
    // With no running installation, the hint is empty once every driver is installed, and
    // otherwise it points at the Install buttons.
    if (!snapshot) {
        if (all_installed) return std::nullopt;
        return "Click Install on any missing driver to run its official installer";
    }
    const std::string_view name = drivers::driver_info(snapshot->first).name;
    // Finished and Failed both break out to the "Refreshing" text below, as does any value outside
    // the listed kinds.
    switch (snapshot->second.kind) {
        case K::Downloading: return fmt::format("Downloading official {} installer...", name);
        case K::Running: return fmt::format("Complete the {} installer window to continue", name);
        case K::Finished:
        case K::Failed: break;
    }
    return fmt::format("Refreshing {} status...", name);
}

std::string driver_phase_text(const drivers::DriverInstallState& state) {
    using K = drivers::DriverInstallState::Kind;
    // Same cases as driver_hint but as short phase words; Finished, Failed and any unlisted value
    // all read "Finishing…".
    switch (state.kind) {
        case K::Downloading: return "Downloading…";
        case K::Running: return "Installing…";
        case K::Finished:
        case K::Failed: break;
    }
    return "Finishing…";
}

std::string update_progress_label(const updater::UpdateProgress& progress) {
    using S = updater::UpdateProgress::State;
    // Ready reads "Restarting…"; Failed and any value outside the listed states fall through to
    // "Failed".
    switch (progress.state) {
        case S::Downloading: return "Downloading…";
        case S::Verifying: return "Verifying…";
        case S::Extracting: return "Extracting…";
        case S::Ready: return "Restarting…";
        case S::Failed: break;
    }
    return "Failed";
}

// A set kind flag reads as off while notifications as a whole are disabled.
bool kind_switch_shows(bool kind_flag, bool notifications_enabled) { return kind_flag && notifications_enabled; }

NotificationFlags click_kind_switch(NotificationFlags flags) {
    // The click does the opposite of what the switch shows, never of the hidden flag alone.
    const bool on = !kind_switch_shows(flags.kind, flags.enabled);
    // E.g. enabled false and kind true show off, so the click sets kind true and turns enabled on;
    // enabled true and kind true show on, so the click clears kind and leaves enabled as it was.
    flags.kind = on;
    // Turning a kind on also sets the master flag, so the switch really shows on afterwards;
    // turning a kind off never touches enabled.
    if (on) flags.enabled = true;
    return flags;
}

}  // namespace tindrale::ui::settings
