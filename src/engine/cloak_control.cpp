/*
 * Builds an error message chosen by kind. Win32 codes print as eight hex digits: code 5 gives
 * "0x00000005", while Os codes print in decimal.
 */
#include "engine/cloak_control.h"

#include <fmt/format.h>

namespace tindrale::engine {

std::string CloakError::to_string() const {
    switch (kind) {
        case Kind::NotInstalled: return "HidHide driver is not installed or unavailable";
        case Kind::InvalidExePath: return fmt::format("invalid executable path for HidHide whitelist: {}", path);
        case Kind::Win32: return fmt::format("Win32 API {} failed with code 0x{:08X}", api, code);
        case Kind::Os: return fmt::format("OS error in {}: code {}", api, code);
    }
    return {};
}

}  // namespace tindrale::engine
