#pragma once
// The record writers: each record's keys go into its table in key order, as its field table
// lists them. Building the tree cannot fail; the one failure of writing (a string that is not
// UTF-8) is met when it is laid out as text (render_toml).

#include <string_view>

#include "config/model.h"
#include "config/toml_writer.h"

namespace tindrale::config {

// The key of the settings document's profile list.
inline constexpr std::string_view kProfileListKey = "profiles";

// The settings document's root without its profiles, which the settings text lays out one at a
// time after it (named_profile_tree each, as elements of the root's array "profiles"); an empty
// profile list stays in the root, where it is a plain value.
TomlTable app_config_root_tree(const AppConfig& config);
// A profile: an element of the settings document's profile list, or the exchange text's root.
TomlTable named_profile_tree(const NamedProfile& profile);

}  // namespace tindrale::config
