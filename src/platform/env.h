#pragma once
// Environment variables and the user's known folders.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tindrale::platform {

// The variable's value in UTF-8, or nullopt when it is not set.
std::optional<std::string> get_env(std::string_view name);

// The roaming application-data folder: %APPDATA% on Windows; on Linux $APPDATA when set, else
// $XDG_CONFIG_HOME, else ~/.config. Nullopt when none can be found.
std::optional<std::filesystem::path> app_data_folder();

// Whether standard output reaches a console or a file (false for a Windows GUI process).
bool has_standard_output();

}  // namespace tindrale::platform
