#pragma once
// The record writers: each adds its keys, in key order, to the table under construction. Building
// the tree cannot fail; the one failure of writing (a string that is not UTF-8) is met when it is
// laid out as text (render_toml).

#include <string>
#include <string_view>
#include <vector>

#include "config/model.h"
#include "config/toml_writer.h"

namespace tindrale::config {

// Adds `key` holding the profile's 57 settings as a nested table.
void serialize_controller_profile(TomlTable& into, std::string_view key, const ControllerProfile& p);
// Adds `key` holding the profiles as an array of tables.
void serialize_profiles(TomlTable& into, std::string_view key, const std::vector<NamedProfile>& profiles);
// Adds the button's entry to an action_map table; nothing for a None action.
void serialize_button_action(TomlTable& into, std::string_view button_key, const ButtonAction& action);

TomlTable serialize_stick_tuning(const StickTuning& s);
TomlTable serialize_trigger_tuning(const TriggerTuning& t);
TomlTable serialize_custom_trigger(const CustomTriggerConfig& c);
TomlTable serialize_button_map(const ButtonMap& m);
TomlTable serialize_action_map(const ActionMap& m);
TomlTable serialize_turbo(const TurboConfig& t);

// The whole settings document tree and the one-profile exchange tree.
TomlTable app_config_tree(const AppConfig& config);
TomlTable named_profile_tree(const NamedProfile& profile);

}  // namespace tindrale::config
