/*
 * Formats an OsError as text and fetches the system's description of its code.
 */
#include "platform/os_error.h"

namespace tindrale::platform {

std::string OsError::to_string() const {
    return "OS error in " + call + ": code " + std::to_string(code);
}

std::string OsError::system_message() const { return os_error_message(code); }

}  // namespace tindrale::platform
