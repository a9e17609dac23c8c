/*
 * Converts audio between USB/IP isochronous packets and the session's shared rings. Speaker OUT
 * packets of interleaved 16-bit little-endian frames become float stereo frames in the speaker
 * ring and, with four channels, the haptics ring. Microphone IN requests are filled from the float
 * mic ring, one sample copied to every channel. The queue functions complete the descriptors and
 * push the request onto the device's ISO queue with a due time from the loop state; the clear and
 * reset helpers empty the rings and flags.
 */
#include "emu/usbip/audio_stream.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tindrale::emu::usbip {

namespace {

// Frames converted at a time: one 1 ms packet of 48 kHz fits in one block.
constexpr std::size_t kConvertBlockFrames = 192;

// Reads a signed 16-bit little-endian sample; with a factor of 1/32768, the value -32768 maps to
// -1.0, and the clamp holds gains above 1 within [-1, 1].
float sample_at(std::span<const std::uint8_t> bytes, std::size_t at, float factor) {
    const auto s = static_cast<std::int16_t>(bytes[at] | bytes[at + 1] << 8);
    return std::clamp(static_cast<float>(s) * factor, -1.0f, 1.0f);
}

}  // namespace

void push_speaker_packet(engine::BtAudioShared& audio, std::span<const std::uint8_t> data, const IsoPacket& packet,
                         unsigned channels, float factor) {
    // Summed in 64 bits so a huge offset plus length cannot wrap past the check.
    if (std::uint64_t{packet.offset} + packet.length > data.size()) return;
    const std::size_t frame_bytes = 2u * channels;
    // A trailing partial frame is dropped: 17 bytes with 4 channels (8-byte frames) give 2 frames.
    const std::size_t frames = packet.length / frame_bytes;
    const auto bytes = data.subspan(packet.offset, frames * frame_bytes);
    // Converted in blocks on the stack: a packet comes every millisecond and must not allocate.
    // Only the packet's last block cuts the rings back, as one push of the whole packet would; a
    // packet without a whole frame still does, so the loop runs at least once.
    std::array<engine::StereoFrame, kConvertBlockFrames> speaker;
    std::array<engine::StereoFrame, kConvertBlockFrames> haptics;
    for (std::size_t first = 0;;) {
        // With 400 frames the blocks are 192, 192 and 16, and only the third uses push_bounded;
        // with 0 frames n is 0 and one empty bounded push still trims the rings.
        const std::size_t n = std::min(kConvertBlockFrames, frames - first);
        for (std::size_t f = 0; f < n; ++f) {
            const std::size_t at = (first + f) * frame_bytes;
            speaker[f] = {sample_at(bytes, at, factor), sample_at(bytes, at + 2, factor)};
            // With 2 channels the haptics block is left untouched and never pushed.
            if (channels >= 4) haptics[f] = {sample_at(bytes, at + 4, factor), sample_at(bytes, at + 6, factor)};
        }
        first += n;
        const bool last = first == frames;
        const auto push = [&](auto& ring, const auto& block) {
            const std::span<const engine::StereoFrame> span(block.data(), n);
            if (last) {
                ring.push_bounded(span, kRingTrimAbove, kRingKeepFrames);
            } else {
                ring.push(span);
            }
        };
        push(audio.speaker_ring, speaker);
        if (channels >= 4) push(audio.haptics_ring, haptics);
        if (last) break;
    }
}

std::vector<std::uint8_t> fill_mic_request(engine::BtAudioShared* audio, std::vector<IsoPacket>& packets,
                                           std::size_t max_packet, unsigned channels, float factor) {
    const std::size_t frame_bytes = 2u * channels;
    std::size_t total = 0;
    for (IsoPacket& p : packets) {
        // Capped by max_packet, then rounded down to whole frames: length 200, max 192, 4-byte
        // frames give 192; length 100 with 8-byte frames gives 96.
        p.actual_length = static_cast<std::uint32_t>(std::min<std::size_t>(p.length, max_packet) / frame_bytes *
                                                     frame_bytes);
        p.status = 0;
        total += p.actual_length;
    }
    std::vector<std::uint8_t> bytes(total, 0);
    // Without audio the descriptors are still set and the reply is all zeros.
    if (!audio) return bytes;
    const std::size_t frames = total / frame_bytes;
    std::size_t at = 0;
    // One lock for the whole request, so the worker's samples never land between its blocks.
    audio->mic_ring.with_lock([&](auto& ring) {
        std::array<float, kConvertBlockFrames> samples;
        for (std::size_t first = 0; first < frames; first += kConvertBlockFrames) {
            const std::size_t n = std::min(kConvertBlockFrames, frames - first);
            // When the ring holds fewer than n samples, the rest of the block is filled with
            // silence.
            const std::size_t taken = ring.pop(std::span<float>(samples.data(), n));
            std::fill(samples.begin() + static_cast<std::ptrdiff_t>(taken),
                      samples.begin() + static_cast<std::ptrdiff_t>(n), 0.0f);
            for (std::size_t i = 0; i < n; ++i) {
                // std::round rounds half away from zero, then the value is clamped to the int16
                // range: 0.5 times 32767 is 16383.5, which becomes 16384.
                const float scaled = std::clamp(std::round(samples[i] * factor), -32768.0f, 32767.0f);
                const auto s = static_cast<std::int16_t>(scaled);
                for (unsigned c = 0; c < channels; ++c) {
                    bytes[at++] = static_cast<std::uint8_t>(s);
                    bytes[at++] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8);
                }
            }
        }
    });
    return bytes;
}

void queue_speaker_request(UsbipDevice& device, const UrbHeader& header, std::span<const std::uint8_t> data,
                           std::vector<IsoPacket>& packets, UrbLoopState& loop, engine::BtAudioShared* audio,
                           unsigned channels, float factor) {
    for (IsoPacket& p : packets) {
        if (audio) push_speaker_packet(*audio, data, p, channels, factor);
        // Every descriptor completes in full whether or not an audio link exists.
        p.actual_length = p.length;
        p.status = 0;
    }
    const auto count = static_cast<std::uint32_t>(packets.size());
    // The due time is computed from the number of packets, so the request is answered on the
    // loop's schedule rather than at once.
    device.iso_out.push({packets, loop.out_due.next(Clock::now(), count), header.seqnum,
                         static_cast<std::uint32_t>(header.start_frame), header.wire_size()});
}

void queue_mic_request(UsbipDevice& device, const UrbHeader& header, const std::vector<IsoPacket>& packets,
                       UrbLoopState& loop) {
    const auto count = static_cast<std::uint32_t>(packets.size());
    device.iso_in.push({packets, loop.in_due.next(Clock::now(), count), header.seqnum,
                        static_cast<std::uint32_t>(header.start_frame), header.wire_size()});
}

void clear_audio_queues(engine::BtAudioShared& audio) {
    audio.speaker_ring.clear();
    // Each primed flag is cleared along with its ring.
    audio.speaker_primed.set(false);
    audio.haptics_ring.clear();
    audio.haptics_primed.set(false);
}

void reset_audio_link(engine::BtAudioShared& audio) {
    // Both stream flags go off, and the speaker-side rings are emptied; the mic ring is not
    // touched.
    audio.speaker_stream_active.set(false);
    clear_audio_queues(audio);
    audio.mic_stream_active.set(false);
}

}  // namespace tindrale::emu::usbip
