#pragma once
// The Settings page's texts without a view: server status lines, the hardware summary, the
// driver hint and phase texts, the update progress label and what the notification switches show.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "drivers/installer.h"
#include "engine/bridges/bridge_status.h"
#include "updater/install.h"

namespace tindrale::ui::settings {

// A status text and whether it is drawn as a good status line (else a note box).
struct StatusText {
    std::string text;
    bool ok = false;
    bool operator==(const StatusText&) const = default;
};

StatusText dsu_status_text(bool enabled, const engine::BridgeStatus& status, std::uint16_t configured_port);
StatusText dsx_status_text(bool enabled, const engine::BridgeStatus& status, std::uint16_t configured_port);
// "Listen on DSX's UDP port ({}) so game mods can drive adaptive triggers & LEDs".
std::string dsx_description(std::uint16_t port);

// "None detected", "{model} ({transport})" or "{n} connected · {model} ({transport})".
struct SelectedPad {
    bool is_edge = false;
    bool bluetooth = false;
};
std::string hardware_summary(std::size_t connected, const std::optional<SelectedPad>& selected);

// The running installation as one render sees it.
using InstallerSnapshot = std::optional<std::pair<drivers::DriverKind, drivers::DriverInstallState>>;

std::optional<std::string> driver_hint(const InstallerSnapshot& snapshot, bool all_installed);
// "Downloading…", "Installing…" or "Finishing…".
std::string driver_phase_text(const drivers::DriverInstallState& state);
std::string update_progress_label(const updater::UpdateProgress& progress);

// What a notification kind's switch shows, and the flags after a click on it.
bool kind_switch_shows(bool kind_flag, bool notifications_enabled);
struct NotificationFlags {
    bool enabled = false;
    bool kind = false;
    bool operator==(const NotificationFlags&) const = default;
};
NotificationFlags click_kind_switch(NotificationFlags flags);

}  // namespace tindrale::ui::settings
