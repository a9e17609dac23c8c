/*
 * Formats a capture-volume error as the failing call with its code in eight-digit hexadecimal.
 */
#include "platform/capture_volume.h"

#include <fmt/format.h>

namespace tindrale::platform {

std::string CaptureVolumeError::to_string() const {
    return fmt::format("Audio call {} failed with code 0x{:08X}", call, code);
}

}  // namespace tindrale::platform
