#pragma once
// The mute switch of the system's default recording device (the microphone that applications
// use). Windows: IAudioEndpointVolume of the default capture endpoint (console role). Linux: the
// mute of PulseAudio's default source.

#include <cstdint>
#include <memory>
#include <optional>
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

// One finished request: the mute as read, or as set by a toggle; an error when the device, the
// sound system or the call failed.
struct CaptureMuteAnswer {
    enum class Kind : std::uint8_t { Read, Toggle };
    Kind kind = Kind::Read;
    Result<bool, CaptureVolumeError> muted = false;
};

// The mute of the default recording device, asked without waiting: requests are posted and
// their answers collected later, so a slow or stuck sound system never holds up the caller.
// Requests posted while earlier ones are still open are merged: reads into one, toggles by
// parity. Every call is made from one owning thread; destroying the object ends any open call
// promptly.
class CaptureMute {
public:
    virtual ~CaptureMute() = default;
    virtual void request_read() = 0;
    // Reads the mute and sets the opposite.
    virtual void request_toggle() = 0;
    // The oldest answer not yet taken.
    virtual std::optional<CaptureMuteAnswer> next_answer() = 0;
};

// Linux: a helper thread keeps one PulseAudio connection, reconnecting after a failure with a
// growing pause. Windows: each request opens the endpoint, calls it and releases it at once
// (the calls are local and quick), so its answer is ready on return; the owning thread must be
// in a COM apartment (the session thread joins the multithreaded one at start). Null when the
// helper cannot be started.
std::unique_ptr<CaptureMute> open_capture_mute();

}  // namespace tindrale::platform
