#pragma once
// The mute switch of the system's default recording device (the microphone that applications
// use). Windows: IAudioEndpointVolume of the default capture endpoint (console role). Linux: the
// mute of PulseAudio's default source.

#include <cstdint>
#include <memory>
#include <string>

#include "common/result.h"

namespace tindrale::platform {

struct CaptureVolumeError {
    std::string call;        // the failing call, e.g. "IAudioEndpointVolume::GetMute"
    std::uint32_t code = 0;  // HRESULT on Windows, the PulseAudio error code on Linux

    // "Audio call {call} failed with code 0x{code:08X}"
    std::string to_string() const;
    bool operator==(const CaptureVolumeError&) const = default;
};

// One opened control of the default recording device. Callers open it for a single use and
// release it straight after, so a change of the default device is followed at the next use.
class CaptureVolume {
public:
    virtual ~CaptureVolume() = default;
    virtual Result<bool, CaptureVolumeError> muted() = 0;
    virtual Result<void, CaptureVolumeError> set_muted(bool muted) = 0;
};

// Windows needs the calling thread in a COM apartment (the session thread joins the
// multithreaded one at start).
Result<std::unique_ptr<CaptureVolume>, CaptureVolumeError> open_default_capture_volume();

}  // namespace tindrale::platform
