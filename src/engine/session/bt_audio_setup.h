#pragma once
// The Bluetooth audio worker's settings turned into report values: the effective output route,
// the volume table and the audio-setup request.

#include <cstdint>

#include "config/model.h"
#include "protocol/bt_audio.h"
#include "protocol/output.h"

namespace tindrale::engine::bt_audio {

using protocol::bt_audio::OutputRoute;

// Auto follows the headphone jack.
OutputRoute effective_route(config::BtAudioRoute route, bool headphone_jack);

struct Volumes {
    std::uint8_t headphone_volume = 0;
    std::uint8_t speaker_volume = 0;
    bool operator==(const Volumes&) const = default;
};

// The volume table: `bt_speaker_volume` clamped to 0..1 (NaN reads as 0); at most 0.001 is
// silence; Headphones round(v*63 + 64), the speaker round(v*39 + 61).
Volumes volumes_for(float bt_speaker_volume, OutputRoute route);

// The microphone route's number, plus 0x30 unless the output goes to the headphones.
std::uint8_t audio_control_for(config::BtMicRoute mic_route, OutputRoute route);

// The OutputState of an audio-setup request: volumes, microphone 64, audio control and the
// power-save byte; nothing else valid.
protocol::OutputState audio_setup_state(float bt_speaker_volume, OutputRoute route, config::BtMicRoute mic_route);

}  // namespace tindrale::engine::bt_audio
