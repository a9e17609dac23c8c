#pragma once
// The PulseAudio side of CaptureMute with its waits chosen by the caller (tests stretch them).

#include <chrono>
#include <memory>

#include "platform/capture_volume.h"

namespace tindrale::platform::posix {

struct PulseCaptureMuteTimings {
    std::chrono::milliseconds call_timeout{500};  // connecting, and each call
    std::chrono::milliseconds first_retry{500};   // pause after a failed connection, doubled
    std::chrono::milliseconds max_retry{8000};    // after each further failure up to this
};

// Null when the helper thread cannot be started.
std::unique_ptr<CaptureMute> open_pulse_capture_mute(PulseCaptureMuteTimings timings);

}  // namespace tindrale::platform::posix
