#pragma once
// Reading settings documents and one-profile texts. These take the whole text; the TOML library
// stays behind this header.

#include <string_view>

#include "common/result.h"
#include "config/model.h"
#include "config/read_error.h"

namespace tindrale::config {

// The whole settings document read as an AppConfig (no normalisation).
Result<AppConfig, ReadError> read_app_config_text(std::string_view text);

// The document's root table read as a NamedProfile.
Result<NamedProfile, ReadError> read_named_profile_text(std::string_view text);

// The document's root table read as bare profile settings.
Result<ControllerProfile, ReadError> read_controller_profile_text(std::string_view text);

// A one-profile exchange text: a named profile, or bare settings named "Imported". A text whose
// root holds `name` or `settings` is meant as a named profile and is not taken as bare settings.
// The name is returned as read (not trimmed, not made unique).
Result<NamedProfile, ReadError> read_profile_exchange_text(std::string_view text);

}  // namespace tindrale::config
