#pragma once
// Capture of what the system plays on its default playback device. Windows: a WASAPI loopback
// client on the default render endpoint (console role). Linux: a record stream on the PulseAudio
// monitor source of the default sink. Packets come in the device's own format; converting them
// is the caller's business. Only the thread that opened a capture may use it (on Windows it must
// be in the multithreaded COM apartment).

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "common/result.h"

namespace tindrale::platform {

// An error text, naming the failing call: "GetMixFormat: ..." or "pa_stream_peek: ...".
struct LoopbackError {
    std::string text;

    const std::string& to_string() const { return text; }
    bool operator==(const LoopbackError&) const = default;
};

struct FormatGuid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};
    bool operator==(const FormatGuid&) const = default;
};

// Values of WaveFormat::tag; the plain ones are also the first part of an extensible format's
// sub-format.
namespace wave_tag {
inline constexpr std::uint16_t kPcm = 0x0001;
inline constexpr std::uint16_t kFloat = 0x0003;
inline constexpr std::uint16_t kExtensible = 0xFFFE;
}  // namespace wave_tag
// The extension size of an extensible format that carries its sub-format.
inline constexpr std::uint16_t kExtensibleExtensionSize = 22;

// The device's mix format with the fields of a WAVEFORMATEX (and its extensible form).
struct WaveFormat {
    std::uint16_t tag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samples_per_sec = 0;
    std::uint16_t bits_per_sample = 0;
    std::uint16_t extension_size = 0;  // bytes after the base record
    FormatGuid sub_format;             // meaningful for an extensible format with a full extension
};

// One captured packet: `frames` frames of interleaved samples in the mix format. `data` is empty
// when the system handed no samples; `silent` says the packet is to be taken as silence.
struct CapturePacket {
    std::span<const std::uint8_t> data;
    std::uint32_t frames = 0;
    bool silent = false;
};

// A started capture. Releasing it stops and closes it.
class LoopbackStream {
public:
    virtual ~LoopbackStream() = default;
    // Frames in the next packet; 0 when nothing is waiting.
    virtual Result<std::uint32_t, LoopbackError> next_packet_size() = 0;
    // The next packet; valid until release_packet.
    virtual Result<CapturePacket, LoopbackError> get_packet() = 0;
    virtual void release_packet(std::uint32_t frames) = 0;
};

// The default playback device, opened for loopback but not started.
class LoopbackEndpoint {
public:
    virtual ~LoopbackEndpoint() = default;
    // Null when the system gave no format.
    virtual const WaveFormat* mix_format() const = 0;
    // Shared-mode loopback in the mix format with a 40 ms buffer, started.
    virtual Result<std::unique_ptr<LoopbackStream>, LoopbackError> start() = 0;
};

Result<std::unique_ptr<LoopbackEndpoint>, LoopbackError> open_default_loopback();

}  // namespace tindrale::platform
