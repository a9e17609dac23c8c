#pragma once
// Loopback capture for sound-derived haptics: the check of the playback device's mix format, the
// conversion of captured packets (16-bit or float, any channel count, any rate) into 48 kHz
// stereo frames in the worker's loopback ring, the ring's cut-back, and the 512-frame block take.
// The capture itself is a platform facility; everything here is portable.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "common/result.h"
#include "engine/bt_audio/audio_processing.h"
#include "engine/session/bt_audio_state.h"
#include "platform/loopback_capture.h"

namespace tindrale::engine::bt_audio {

enum class SampleKind : std::uint8_t { Int16, Float32 };

struct MixFormat {
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    SampleKind kind = SampleKind::Float32;
    bool operator==(const MixFormat&) const = default;
};

// A mix format the conversion does not take.
struct MixFormatError {
    enum class Kind : std::uint8_t { Missing, Empty, UnsupportedExtensible, UnsupportedTag };
    Kind kind = Kind::Missing;
    std::uint16_t tag = 0;              // UnsupportedTag
    std::uint16_t bits_per_sample = 0;  // UnsupportedExtensible, UnsupportedTag

    std::string to_string() const;
    bool operator==(const MixFormatError&) const = default;
};

// The formats the conversion takes: 32-bit float and 16-bit integer, plain or extensible.
Result<MixFormat, MixFormatError> read_mix_format(const platform::WaveFormat* format);

// The rate every block runs at.
inline constexpr std::uint32_t kBlockRate = 48000;

// The worker's loopback ring: 48 kHz stereo frames, 200 ms at most (the oldest frame goes first).
inline constexpr std::size_t kLoopbackRingFrames = 9600;
using LoopbackRing = SampleRing<StereoFrame>;

// After a drain, a ring holding more than 50 ms is cut back to its newest 30 ms, so haptics never
// lag the sound.
inline constexpr std::size_t kLoopbackRingLimit = 2400;
inline constexpr std::size_t kLoopbackRingKeep = 1440;
void cut_back(LoopbackRing& ring);

// The oldest 512 frames when the ring holds that many; otherwise silence, and the ring is kept.
void take_block(LoopbackRing& ring, Block& block);

// Packets of one capture into 48 kHz stereo frames: 16-bit samples are divided by 32768, float
// samples kept; mono doubles, channels past the second are dropped; other rates are resampled
// linearly with the position and the last frame carried from packet to packet.
class LoopbackConverter {
public:
    explicit LoopbackConverter(MixFormat format);

    void add_packet(const platform::CapturePacket& packet, LoopbackRing& ring);

private:
    void convert(const platform::CapturePacket& packet);

    MixFormat format_;
    std::vector<StereoFrame> converted_;  // reused for every packet
    // The input position in units of 1/48000 of an input frame, so that it advances by exactly
    // the input rate per output frame and never drifts (441 frames at 44.1 kHz give 480).
    std::uint64_t position_ = 0;
    StereoFrame last_frame_;
};

// Why a capture did not open: the platform's failure or a format the conversion does not take.
class LoopbackOpenError {
public:
    LoopbackOpenError(platform::LoopbackError e) : cause_(std::move(e)) {}
    LoopbackOpenError(MixFormatError e) : cause_(e) {}

    std::string to_string() const;
    bool operator==(const LoopbackOpenError&) const = default;

private:
    std::variant<platform::LoopbackError, MixFormatError> cause_;
};

using LoopbackOpener =
    std::function<Result<std::unique_ptr<platform::LoopbackEndpoint>, platform::LoopbackError>()>;

// One open capture of the default playback device.
class LoopbackCapture {
public:
    // Opens the device, checks its format and starts the capture.
    static Result<LoopbackCapture, LoopbackOpenError> open(const LoopbackOpener& open_endpoint);

    const MixFormat& format() const { return format_; }

    // Every waiting packet into the ring, then the cut-back. An error ends the capture's use.
    Result<void, platform::LoopbackError> drain(LoopbackRing& ring);

private:
    LoopbackCapture(std::unique_ptr<platform::LoopbackStream> stream, MixFormat format)
        : stream_(std::move(stream)), format_(format), converter_(format) {}

    std::unique_ptr<platform::LoopbackStream> stream_;
    MixFormat format_;
    LoopbackConverter converter_;
};

}  // namespace tindrale::engine::bt_audio
