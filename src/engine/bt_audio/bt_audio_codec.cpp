/*
 * Wraps the libopus speaker encoder and microphone decoder in owners that destroy them through
 * unique_ptr deleters. create allocates and configures the codec, and encode and decode check the
 * buffer sizes before calling the library. Every negative library code becomes a CodecError
 * carrying a kind and the opus_strerror text.
 */
#include "engine/bt_audio/bt_audio_codec.h"

#include <opus.h>

namespace tindrale::engine::bt_audio {

namespace {

constexpr opus_int32 kSpeakerBitRate = 160000;
constexpr int kSpeakerComplexity = 5;

std::string_view kind_name(CodecError::Kind kind) {
    switch (kind) {
        case CodecError::Kind::BadArg: return "BadArg";
        case CodecError::Kind::BufferTooSmall: return "BufferTooSmall";
        case CodecError::Kind::InvalidPacket: return "InvalidPacket";
        case CodecError::Kind::Internal: break;
    }
    return "Internal";
}

}  // namespace

// Any code other than the three listed, OPUS_ALLOC_FAIL included, maps to Internal.
CodecError CodecError::from_code(int code) {
    Kind kind = Kind::Internal;
    if (code == OPUS_BAD_ARG) kind = Kind::BadArg;
    else if (code == OPUS_BUFFER_TOO_SMALL) kind = Kind::BufferTooSmall;
    else if (code == OPUS_INVALID_PACKET) kind = Kind::InvalidPacket;
    return CodecError{kind, opus_strerror(code)};
}

std::string CodecError::fmt() const { return std::string(kind_name(kind)) + "(\"" + message + "\")"; }

void SpeakerEncoder::Free::operator()(OpusEncoder* e) const { opus_encoder_destroy(e); }
void MicDecoder::Free::operator()(OpusDecoder* d) const { opus_decoder_destroy(d); }

Result<SpeakerEncoder, CodecError> SpeakerEncoder::create() {
    int code = OPUS_OK;
    OpusEncoder* raw = opus_encoder_create(kOpusSampleRate, 2, OPUS_APPLICATION_RESTRICTED_LOWDELAY, &code);
    // A null encoder returned with OPUS_OK is reported as an allocation failure.
    if (raw == nullptr || code != OPUS_OK) return err(CodecError::from_code(code != OPUS_OK ? code : OPUS_ALLOC_FAIL));
    // The encoder is wrapped before the settings are applied, so an early return on a failed
    // setting still destroys it.
    SpeakerEncoder encoder(raw);
    for (const int ctl : {opus_encoder_ctl(raw, OPUS_SET_BITRATE(kSpeakerBitRate)),
                          opus_encoder_ctl(raw, OPUS_SET_COMPLEXITY(kSpeakerComplexity)),
                          opus_encoder_ctl(raw, OPUS_SET_BANDWIDTH(OPUS_BANDWIDTH_FULLBAND)),
                          opus_encoder_ctl(raw, OPUS_SET_VBR(0)), opus_encoder_ctl(raw, OPUS_SET_DTX(0))}) {
        if (ctl != OPUS_OK) return err(CodecError::from_code(ctl));
    }
    return encoder;
}

Result<std::size_t, CodecError> SpeakerEncoder::encode(std::span<const float> interleaved, int frames,
                                                       std::span<std::uint8_t> packet) {
    // Input shorter than frames times 2 floats is rejected as BadArg before the library can read
    // past the span.
    if (interleaved.size() < static_cast<std::size_t>(frames) * 2) return err(CodecError::from_code(OPUS_BAD_ARG));
    // The packet span's size is the most bytes the library may write; a packet span that is too
    // small comes back as BufferTooSmall.
    const opus_int32 n = opus_encode_float(encoder_.get(), interleaved.data(), frames, packet.data(),
                                           static_cast<opus_int32>(packet.size()));
    if (n < 0) return err(CodecError::from_code(n));
    return static_cast<std::size_t>(n);
}

Result<MicDecoder, CodecError> MicDecoder::create() {
    int code = OPUS_OK;
    OpusDecoder* raw = opus_decoder_create(kOpusSampleRate, 1, &code);
    if (raw == nullptr || code != OPUS_OK) return err(CodecError::from_code(code != OPUS_OK ? code : OPUS_ALLOC_FAIL));
    return MicDecoder(raw);
}

Result<std::size_t, CodecError> MicDecoder::decode(std::span<const std::uint8_t> packet, std::span<float> samples,
                                                   int frame_size) {
    // The last argument, 0, decodes the packet itself rather than forward error correction data;
    // frame_size caps the samples written.
    if (samples.size() < static_cast<std::size_t>(frame_size)) return err(CodecError::from_code(OPUS_BAD_ARG));
    const int n = opus_decode_float(decoder_.get(), packet.data(), static_cast<opus_int32>(packet.size()),
                                    samples.data(), frame_size, 0);
    if (n < 0) return err(CodecError::from_code(n));
    return static_cast<std::size_t>(n);
}

}  // namespace tindrale::engine::bt_audio
