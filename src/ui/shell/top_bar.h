#pragma once
// What the top bar shows, worked out from the view.

#include <string>

#include "ui/shell/view.h"

namespace tindrale::ui {

struct ProfileLine {
    std::string text;
    bool monospace = false;  // the "Auto: {}" form
    bool operator==(const ProfileLine&) const = default;
};

// The line under the active profile's name; a linked executable is named by shown_name.
ProfileLine profile_line(const config::AppConfig& config);
// The emulation of the profile active_profile_mut would return; Xbox 360 without profiles.
config::EmulationMode shown_emulation(const config::AppConfig& config);
// The engine's cloak flag while there is an engine, else the setting.
bool shown_cloak(const TindraleView& view);

}  // namespace tindrale::ui
