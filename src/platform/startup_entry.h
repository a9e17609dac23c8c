#pragma once
// The entry that starts the program when the user signs in: the value "Tindrale" under the
// current user's Software\Microsoft\Windows\CurrentVersion\Run holding the executable's quoted
// path; on Linux an XDG autostart entry ($XDG_CONFIG_HOME or ~/.config, autostart/tindrale.desktop).

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/result.h"
#include "platform/os_error.h"

namespace tindrale::platform {

struct StartupEntryError {
    enum class Kind : std::uint8_t {
        NoConfigFolder,  // neither XDG_CONFIG_HOME nor HOME
        File,            // a file-system call failed: `file`
        NotWritten,      // the entry at `path` could not be written
        Os,              // `os`, shown by call and number
        OsMessage,       // `os`, shown by the system's own text
        Status,          // `os.call` returned the status `os.code`
    };
    Kind kind = Kind::NoConfigFolder;
    std::error_code file;
    std::filesystem::path path;
    OsError os;

    static StartupEntryError no_config_folder() { return {}; }
    static StartupEntryError file_error(std::error_code ec) { return {.kind = Kind::File, .file = ec}; }
    static StartupEntryError not_written(std::filesystem::path path) {
        return {.kind = Kind::NotWritten, .path = std::move(path)};
    }
    static StartupEntryError os_error(OsError os) { return {.kind = Kind::Os, .os = std::move(os)}; }
    static StartupEntryError os_message(OsError os) { return {.kind = Kind::OsMessage, .os = std::move(os)}; }
    static StartupEntryError status(std::string call, std::uint32_t status) {
        return {.kind = Kind::Status, .os = {std::move(call), status}};
    }

    // The text the window shows; it names the failing call.
    std::string to_string() const;
    bool operator==(const StartupEntryError&) const = default;
};

// Writes the entry for the running executable (on) or removes it (off; an absent entry is no
// error).
Result<void, StartupEntryError> set_startup_entry(bool on);

// Whether the entry exists and is not empty.
bool startup_entry_present();

}  // namespace tindrale::platform
