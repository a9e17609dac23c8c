/*
 * Turns a StartupEntryError into the text the window shows, with one wording per kind.
 */
#include "platform/startup_entry.h"

#include <fmt/format.h>

namespace tindrale::platform {

std::string StartupEntryError::to_string() const {
    switch (kind) {
        case Kind::NoConfigFolder: return "Neither XDG_CONFIG_HOME nor HOME is set";
        case Kind::File: return file.message();
        case Kind::NotWritten: return "Failed to write " + path.string();
        case Kind::Os: return os.to_string();
        case Kind::OsMessage: return os.system_message();
        // A Status with call "open" and code 5 reads "open failed with error 5".
        case Kind::Status: return fmt::format("{} failed with error {}", os.call, os.code);
    }
    // Reached only by a kind value outside the enumerators.
    return {};
}

}  // namespace tindrale::platform
