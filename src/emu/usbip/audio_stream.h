#pragma once
// The sample conversions of the virtual devices' isochronous streams: speaker packets into the
// session's rings, the session's microphone ring into packets.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "emu/usbip/device.h"
#include "emu/usbip/wire.h"
#include "engine/session/bt_audio_state.h"

namespace tindrale::emu::usbip {

// Above this many frames after a packet a speaker ring is cut back to the newest kRingKeepFrames.
inline constexpr std::size_t kRingTrimAbove = 4800;
inline constexpr std::size_t kRingKeepFrames = 1920;

// One speaker packet of 16-bit little-endian frames of `channels` channels (2 or 4); channels
// 1-2 go to the speaker ring, 3-4 to the haptics ring, each sample times `factor` and clamped.
// Only whole frames count. A packet beyond `data` contributes nothing.
void push_speaker_packet(engine::BtAudioShared& audio, std::span<const std::uint8_t> data, const IsoPacket& packet,
                         unsigned channels, float factor);

// The microphone reply of one request: each descriptor's actual_length becomes min(length,
// max_packet) rounded down to whole frames of `channels` 16-bit samples, status 0. The samples
// come from the mic ring (silence once it is empty), each rounded half away from zero after
// `factor`, written on every channel. Without audio the samples are silence.
std::vector<std::uint8_t> fill_mic_request(engine::BtAudioShared* audio, std::vector<IsoPacket>& packets,
                                           std::size_t max_packet, unsigned channels, float factor);

// Endpoint 1 (speaker): with an audio link each packet goes into the rings at `factor`; every
// descriptor completes whole, and the request is queued to be answered when due.
void queue_speaker_request(UsbipDevice& device, const UrbHeader& header, std::span<const std::uint8_t> data,
                           std::vector<IsoPacket>& packets, UrbLoopState& loop, engine::BtAudioShared* audio,
                           unsigned channels, float factor);
// Endpoint 2 (microphone): queued to be filled and answered when due.
void queue_mic_request(UsbipDevice& device, const UrbHeader& header, const std::vector<IsoPacket>& packets,
                       UrbLoopState& loop);

// SET_INTERFACE of a speaker stream to alternate 0 and the slot reset: both speaker-side rings
// emptied and their primed flags cleared.
void clear_audio_queues(engine::BtAudioShared& audio);

// The slot reset's part on the audio link: streams off, speaker-side rings emptied.
void reset_audio_link(engine::BtAudioShared& audio);

}  // namespace tindrale::emu::usbip
