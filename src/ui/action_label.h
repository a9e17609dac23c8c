#pragma once
// The short display text of a button's keyboard, media or macro action, as the remap grid and the
// action editor show it.

#include <string>
#include <string_view>

#include "config/model.h"

namespace tindrale::ui {

// "Vol +", "Vol -", "Mute", "Play/Pause", "Next", "Prev".
std::string_view media_key_label(config::MediaKey key);

// "None"; the key text with " (Hold)"; the media label; "Macro (empty)", "Macro: {}" or
// "Macro ({} steps)" with the count capped at the slot count.
std::string action_label(const config::ButtonAction& action);

}  // namespace tindrale::ui
