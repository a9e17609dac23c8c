#pragma once
// The edits behind the Profiles page's controls, on a configuration alone: each says whether the
// view then recomputes its lightbar colour and whether it saves. Also the card texts.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "config/model.h"

namespace tindrale::ui::profiles {

// What the view does after an edit.
struct Followup {
    bool sync_lightbar = false;
    bool save = false;
    bool operator==(const Followup&) const = default;
};

// "Profile {}" with the first N from 2 that no profile bears.
std::string new_profile_name(const std::vector<config::NamedProfile>& profiles);

Followup create_profile(config::AppConfig& config);
Followup duplicate_profile(config::AppConfig& config, const std::string& name);
Followup activate_profile(config::AppConfig& config, const std::string& name);
Followup reset_profile(config::AppConfig& config, const std::string& name);
// The reset of a card: the profile at `index` when it still bears `name` (of two profiles of one
// name, the one whose card was clicked), else as reset_profile.
Followup reset_profile_card(config::AppConfig& config, std::size_t index, const std::string& name);
Followup link_profile(config::AppConfig& config, const std::string& name, const std::string& exe);
Followup unlink_profile(config::AppConfig& config, const std::string& name);
// Refused (nothing changes, nothing saved) with fewer than two profiles or when every profile
// bears the name, so the list never becomes empty.
Followup delete_profile(config::AppConfig& config, const std::string& name);
Followup toggle_auto_switch(config::AppConfig& config);

// Appends an imported profile under its own name (already unique) and makes it active.
Followup add_imported_profile(config::AppConfig& config, config::NamedProfile profile);

// Whether a card linked to `linked` offers to link `foreground` (file names compare ASCII
// case-insensitively).
bool offers_link(const std::optional<std::string>& foreground, const std::optional<std::string>& linked);

// The number of buttons whose target is not the button itself.
std::size_t remap_count(const config::ButtonMap& map);
std::string remap_tag(const config::ButtonMap& map);
std::string_view emulation_label(config::EmulationMode mode);
std::string_view curve_label(config::ResponseCurve curve);

}  // namespace tindrale::ui::profiles
