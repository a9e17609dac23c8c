#pragma once
// The record writers: each record's keys go into its table in key order, as its field table
// lists them. Building the tree cannot fail; the one failure of writing (a string that is not
// UTF-8) is met when it is laid out as text (render_toml).

#include "config/model.h"
#include "config/toml_writer.h"

namespace tindrale::config {

// The whole settings document tree and the one-profile exchange tree.
TomlTable app_config_tree(const AppConfig& config);
TomlTable named_profile_tree(const NamedProfile& profile);

}  // namespace tindrale::config
