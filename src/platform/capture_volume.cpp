#include "platform/capture_volume.h"

namespace tindrale::platform {

std::string CaptureVolumeError::to_string() const {
    return "Audio call " + call + " failed with code " + std::to_string(code);
}

}  // namespace tindrale::platform
