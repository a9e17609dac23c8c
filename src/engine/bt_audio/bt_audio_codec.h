#pragma once
// The Bluetooth audio worker's Opus codecs: a 48 kHz stereo encoder for the controller's speaker
// (restricted low delay, 160 kbit/s constant bit rate, full band) and a 48 kHz mono decoder for
// its microphone packets.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "common/result.h"

struct OpusEncoder;
struct OpusDecoder;

namespace tindrale::engine::bt_audio {

struct CodecError {
    enum class Kind : std::uint8_t { BadArg, BufferTooSmall, InvalidPacket, Internal };
    Kind kind = Kind::Internal;
    std::string message;

    // The codec's own error number turned into a kind, with the library's text.
    static CodecError from_code(int code);
    // The kind's name with the message: BadArg("invalid argument").
    std::string fmt() const;
    std::string to_string() const { return fmt(); }
    bool operator==(const CodecError&) const = default;
};

inline constexpr int kOpusSampleRate = 48000;

class SpeakerEncoder {
public:
    static Result<SpeakerEncoder, CodecError> create();

    // One frame of `frames` interleaved stereo frames into `packet`; the packet's length.
    Result<std::size_t, CodecError> encode(std::span<const float> interleaved, int frames, std::span<std::uint8_t> packet);

private:
    struct Free {
        void operator()(OpusEncoder* e) const;
    };
    explicit SpeakerEncoder(OpusEncoder* e) : encoder_(e) {}
    std::unique_ptr<OpusEncoder, Free> encoder_;
};

class MicDecoder {
public:
    static Result<MicDecoder, CodecError> create();

    // One packet into at most `frame_size` mono samples; the number of samples decoded.
    Result<std::size_t, CodecError> decode(std::span<const std::uint8_t> packet, std::span<float> samples, int frame_size);

private:
    struct Free {
        void operator()(OpusDecoder* d) const;
    };
    explicit MicDecoder(OpusDecoder* d) : decoder_(d) {}
    std::unique_ptr<OpusDecoder, Free> decoder_;
};

}  // namespace tindrale::engine::bt_audio
