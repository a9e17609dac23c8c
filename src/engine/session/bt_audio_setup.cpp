/*
 * Turns the Bluetooth audio settings into the audio-setup report: the output route, one nonzero
 * volume byte and the audio control byte, gathered by audio_setup_state.
 */
#include "engine/session/bt_audio_setup.h"

#include "common/saturate.h"

namespace tindrale::engine::bt_audio {

OutputRoute effective_route(config::BtAudioRoute route, bool headphone_jack) {
    // Any route other than Auto and Headphones goes to the speaker.
    if (route == config::BtAudioRoute::Auto) return headphone_jack ? OutputRoute::Headphones : OutputRoute::Speaker;
    return route == config::BtAudioRoute::Headphones ? OutputRoute::Headphones : OutputRoute::Speaker;
}

Volumes volumes_for(float bt_speaker_volume, OutputRoute route) {
    // A settings file may hold NaN: it means silence, not an undefined conversion.
    const float v = common::limit_setting(bt_speaker_volume, 0.0f, 1.0f);
    if (v <= 0.001f) return {};
    // At v = 1 the headphone byte is 127 and, below, the speaker byte is 100. Only the chosen
    // route's byte is nonzero.
    if (route == OutputRoute::Headphones) return {common::saturate_round<std::uint8_t>(v * 63.0f + 64.0f), 0};
    return {0, common::saturate_round<std::uint8_t>(v * 39.0f + 61.0f)};
}

std::uint8_t audio_control_for(config::BtMicRoute mic_route, OutputRoute route) {
    const auto value = static_cast<std::uint8_t>(mic_route);
    // The uint8_t addition wraps if the route's number is above 0xCF.
    return route == OutputRoute::Headphones ? value : static_cast<std::uint8_t>(value + 0x30);
}

protocol::OutputState audio_setup_state(float bt_speaker_volume, OutputRoute route, config::BtMicRoute mic_route) {
    const Volumes volumes = volumes_for(bt_speaker_volume, route);
    protocol::OutputState s;
    s.headphone_volume_valid = true;
    s.speaker_volume_valid = true;
    s.mic_volume_valid = true;
    s.audio_control_valid = true;
    // power_save is marked valid but keeps the default-constructed OutputState's value.
    s.power_save_valid = true;
    s.headphone_volume = volumes.headphone_volume;
    s.speaker_volume = volumes.speaker_volume;
    // The microphone volume is fixed, whatever the settings.
    s.mic_volume = 64;
    s.audio_control = audio_control_for(mic_route, route);
    return s;
}

}  // namespace tindrale::engine::bt_audio
