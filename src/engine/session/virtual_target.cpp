/*
 * Renders a VirtualTargetError as one line of text per kind, adding the API name, code or backend
 * text where that kind carries them.
 */
#include "engine/session/virtual_target.h"

#include <fmt/format.h>

namespace tindrale::engine {

std::string VirtualTargetError::to_string() const {
    switch (kind) {
        case Kind::NotFound: return "ViGEmBus driver not found; install Orrenfax ViGEmBus";
        case Kind::VersionMismatch: return "ViGEmBus version mismatch or rejected";
        case Kind::NoFreeSerial: return "no free ViGEmBus target serial slot";
        case Kind::Backend: return fmt::format("virtual DualSense backend error: {}", text);
        // Prints the code as eight zero-padded hex digits, for example 0x1F as 0x0000001F.
        case Kind::Win32: return fmt::format("Win32 API {} failed with code 0x{:08X}", api, code);
        case Kind::Os: return fmt::format("OS error in {}: code {}", api, code);
    }
    // Reached only for a kind value outside the enum.
    return {};
}

}  // namespace tindrale::engine
