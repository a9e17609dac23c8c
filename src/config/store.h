#pragma once
// The settings store: where the settings file lives, loading with repairs, saving, and the
// one-profile exchange text. AppConfig::load and AppConfig::save (model.h) are defined here too.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "config/model.h"
#include "config/toml_writer.h"

namespace tindrale::config {

inline constexpr std::string_view kLogTarget = "tindrale::config";

inline constexpr std::string_view kSettingsFolderName = "Tindrale";
inline constexpr std::string_view kSettingsFileName = "profiles.toml";
// A settings file that failed to load is kept under this name before a save replaces it; later
// ones get ".2", ".3" and so on after it, up to kMaxBadCopies copies.
inline constexpr std::string_view kBadCopySuffix = ".bad";
inline constexpr int kMaxBadCopies = 20;

// A settings file is a few kilobytes; a larger one than this is refused unread, as unusable.
inline constexpr std::size_t kMaxSettingsFileSize = std::size_t{16} << 20;
inline constexpr std::string_view kSettingsFileTooLarge = "the file is larger than 16 MiB";
// A save is held to the same limit, so the program never writes a file it would refuse to read.
inline constexpr std::string_view kSettingsTextTooLarge = "the settings would exceed 16 MiB";
// Something other than a regular file at the settings path (a FIFO, a device, a folder) is the
// user's: it is neither read, copied aside nor replaced.
inline constexpr std::string_view kSettingsFileNotRegular = "the path is not a regular file";
inline constexpr std::string_view kSaveTargetNotRegular = "{} is not a regular file";

inline constexpr std::string_view kAppDataNotSet = "APPDATA environment variable not set";
inline constexpr std::string_view kInvalidConfigDirectory = "Invalid config directory";
inline constexpr std::string_view kInvalidProfileText = "Clipboard is not valid Tindrale profile TOML";
// A profile's exchange text is a few kilobytes; a larger clipboard text than this is refused
// unparsed.
inline constexpr std::size_t kMaxProfileTextSize = std::size_t{1} << 20;
inline constexpr std::string_view kProfileTextTooLarge = "Clipboard text is too large to be a profile";
inline constexpr std::string_view kImportedProfileName = "Imported";

inline constexpr std::string_view kLogLoadFailed = "Settings file could not be loaded; using defaults";
inline constexpr std::string_view kLogBadCopyKept = "Kept a copy of the unreadable settings file";
inline constexpr std::string_view kLogBadCopyFailed = "Failed to keep a copy of the unreadable settings file";

// The settings file: <application data>/Tindrale/profiles.toml; nullopt when there is no
// application-data folder. Computed afresh on every call.
std::optional<std::filesystem::path> config_path();

// Why there is no settings folder: no application-data folder, or a settings path without a parent.
struct SettingsFolderError {
    enum class Kind : std::uint8_t { AppDataNotSet, InvalidDirectory };
    Kind kind = Kind::AppDataNotSet;

    // kAppDataNotSet or kInvalidConfigDirectory.
    std::string to_string() const {
        return std::string(kind == Kind::AppDataNotSet ? kAppDataNotSet : kInvalidConfigDirectory);
    }
    bool operator==(const SettingsFolderError&) const = default;
};

// The folder of the settings file (the parent of config_path). Creates nothing.
Result<std::filesystem::path, SettingsFolderError> settings_folder();

// What a load met, for callers and tests that need more than the configuration.
struct LoadOutcome {
    AppConfig config;
    bool from_file = false;       // the file was read and used
    bool copied_aside = false;    // the file failed to load and a .bad copy was written or was there already
};
LoadOutcome load_from(const std::optional<std::filesystem::path>& path);
// Writes the whole file beside the one it replaces and renames it over. A settings file that is
// a link (or a chain of links) is written where the last one leads, and the links stay; where it
// leads to no regular file, the save fails with kSaveTargetNotRegular.
Result<void, SaveError> save_to(const std::optional<std::filesystem::path>& path, const AppConfig& config);
// The same with the text settings_file_text made, so a caller that checked the size first does
// not lay the configuration out twice. A text above kMaxSettingsFileSize is refused unwritten.
Result<void, SaveError> save_text_to(const std::optional<std::filesystem::path>& path, std::string_view text);

// The settings text of `config`; SaveError::Kind::TooLarge (kSettingsTextTooLarge) when it is
// larger than kMaxSettingsFileSize, found by laying out no more than the profiles that take the
// text past that size.
Result<std::string, SaveError> settings_file_text(const AppConfig& config);

// The repairs applied to a configuration read from the file.
void normalize(AppConfig& config);

// The whole settings text in the fixed layout.
Result<std::string, WriteError> settings_to_toml(const AppConfig& config);

// One profile as exchange text.
Result<std::string, WriteError> profile_to_toml(const NamedProfile& profile);

// Rejection of an exchange text: larger than kMaxProfileTextSize, or not a profile at all.
struct ProfileImportError {
    enum class Kind : std::uint8_t { Invalid, TooLarge };
    Kind kind = Kind::Invalid;

    // kInvalidProfileText or kProfileTextTooLarge.
    std::string to_string() const {
        return std::string(kind == Kind::TooLarge ? kProfileTextTooLarge : kInvalidProfileText);
    }
    bool operator==(const ProfileImportError&) const = default;
};

// Reads a one-profile text and names it so that it differs from every profile in `existing`. A
// text larger than kMaxProfileTextSize is refused before parsing.
Result<NamedProfile, ProfileImportError> profile_from_toml(std::string_view text, const std::vector<NamedProfile>& existing);

// `base`, or "{base} ({n})" with the first n from 2 that no profile has.
std::string unique_profile_name(const std::string& base, const std::vector<NamedProfile>& existing);

// The first n from 2 for which no profile is named `prefix`, n in decimal, then `suffix`: found in
// one pass over the names, as a search may try as many candidates as there are profiles.
std::uint64_t first_free_number(const std::vector<NamedProfile>& profiles, std::string_view prefix, std::string_view suffix);

}  // namespace tindrale::config
