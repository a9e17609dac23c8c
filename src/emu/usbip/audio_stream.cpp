#include "emu/usbip/audio_stream.h"

#include <algorithm>
#include <cmath>

namespace tindrale::emu::usbip {

namespace {

float sample_at(std::span<const std::uint8_t> bytes, std::size_t at, float factor) {
    const auto s = static_cast<std::int16_t>(bytes[at] | bytes[at + 1] << 8);
    return std::clamp(static_cast<float>(s) * factor, -1.0f, 1.0f);
}

}  // namespace

void push_speaker_packet(engine::BtAudioShared& audio, std::span<const std::uint8_t> data, const IsoPacket& packet,
                         unsigned channels, float factor) {
    if (std::uint64_t{packet.offset} + packet.length > data.size()) return;
    const std::size_t frame_bytes = 2u * channels;
    const std::size_t frames = packet.length / frame_bytes;
    const auto bytes = data.subspan(packet.offset, frames * frame_bytes);
    std::vector<engine::StereoFrame> speaker(frames);
    std::vector<engine::StereoFrame> haptics(channels >= 4 ? frames : 0);
    for (std::size_t f = 0; f < frames; ++f) {
        const std::size_t at = f * frame_bytes;
        speaker[f] = {sample_at(bytes, at, factor), sample_at(bytes, at + 2, factor)};
        if (channels >= 4) haptics[f] = {sample_at(bytes, at + 4, factor), sample_at(bytes, at + 6, factor)};
    }
    audio.speaker_ring.push_bounded(std::span<const engine::StereoFrame>(speaker), kRingTrimAbove, kRingKeepFrames);
    if (channels >= 4)
        audio.haptics_ring.push_bounded(std::span<const engine::StereoFrame>(haptics), kRingTrimAbove,
                                        kRingKeepFrames);
}

std::vector<std::uint8_t> fill_mic_request(engine::BtAudioShared* audio, std::vector<IsoPacket>& packets,
                                           std::size_t max_packet, unsigned channels, float factor) {
    const std::size_t frame_bytes = 2u * channels;
    std::size_t total = 0;
    for (IsoPacket& p : packets) {
        p.actual_length = static_cast<std::uint32_t>(std::min<std::size_t>(p.length, max_packet) / frame_bytes *
                                                     frame_bytes);
        p.status = 0;
        total += p.actual_length;
    }
    std::vector<std::uint8_t> bytes(total, 0);
    if (!audio) return bytes;
    std::vector<float> samples(total / frame_bytes);
    audio->mic_ring.pop_or_silence(std::span<float>(samples), 0.0f);
    std::size_t at = 0;
    for (float sample : samples) {
        const float scaled = std::clamp(std::round(sample * factor), -32768.0f, 32767.0f);
        const auto s = static_cast<std::int16_t>(scaled);
        for (unsigned c = 0; c < channels; ++c) {
            bytes[at++] = static_cast<std::uint8_t>(s);
            bytes[at++] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8);
        }
    }
    return bytes;
}

void queue_speaker_request(UsbipDevice& device, const UrbHeader& header, std::span<const std::uint8_t> data,
                           std::vector<IsoPacket>& packets, UrbLoopState& loop, engine::BtAudioShared* audio,
                           unsigned channels, float factor) {
    for (IsoPacket& p : packets) {
        if (audio) push_speaker_packet(*audio, data, p, channels, factor);
        p.actual_length = p.length;
        p.status = 0;
    }
    const auto count = static_cast<std::uint32_t>(packets.size());
    device.iso_out.push({packets, loop.out_due.next(Clock::now(), count), header.seqnum,
                         static_cast<std::uint32_t>(header.start_frame)});
}

void queue_mic_request(UsbipDevice& device, const UrbHeader& header, const std::vector<IsoPacket>& packets,
                       UrbLoopState& loop) {
    const auto count = static_cast<std::uint32_t>(packets.size());
    device.iso_in.push({packets, loop.in_due.next(Clock::now(), count), header.seqnum,
                        static_cast<std::uint32_t>(header.start_frame)});
}

void clear_audio_queues(engine::BtAudioShared& audio) {
    audio.speaker_ring.clear();
    audio.speaker_primed.set(false);
    audio.haptics_ring.clear();
    audio.haptics_primed.set(false);
}

void reset_audio_link(engine::BtAudioShared& audio) {
    audio.speaker_stream_active.set(false);
    clear_audio_queues(audio);
    audio.mic_stream_active.set(false);
}

}  // namespace tindrale::emu::usbip
