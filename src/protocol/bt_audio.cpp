#include "protocol/bt_audio.h"

#include <algorithm>

#include "common/saturate.h"
#include "protocol/crc.h"

namespace tindrale::protocol::bt_audio {
namespace {

using config::BtAudioRoute;

std::uint8_t sequence_byte(std::uint8_t sequence) { return static_cast<std::uint8_t>((sequence & 0x0F) << 4); }

std::uint8_t opus_header(BtAudioRoute effective) {
    return effective == BtAudioRoute::Headphones ? kOpusBlockHeadphones : kOpusBlockSpeaker;
}

void put_crc(std::span<std::uint8_t> buffer, std::size_t crc_offset) {
    store_le32(buffer.subspan(crc_offset).first<4>(), crc32_report(kOutputCrcSeed, buffer.first(crc_offset)));
}

void put_haptics(std::span<std::uint8_t> buffer, const HapticBytes& haptics) {
    buffer[11] = 0x92;
    buffer[12] = static_cast<std::uint8_t>(kHapticByteCount);
    for (std::size_t i = 0; i < kHapticByteCount; ++i) buffer[13 + i] = static_cast<std::uint8_t>(haptics[i]);
}

// Opus block header at `at`, the packet (at most 200 bytes) right after it.
void put_opus(std::span<std::uint8_t> buffer, std::size_t at, std::span<const std::uint8_t> opus,
              BtAudioRoute effective) {
    buffer[at] = opus_header(effective);
    buffer[at + 1] = static_cast<std::uint8_t>(kMaxOpusPacket);  // always 200, also for shorter packets
    const std::size_t n = std::min(opus.size(), kMaxOpusPacket);
    std::copy_n(opus.begin(), n, buffer.begin() + static_cast<std::ptrdiff_t>(at + 2));
}

Result<void, ReportParseError> check_len(std::span<const std::uint8_t> buffer, std::size_t need) {
    if (buffer.size() < need) return err(ReportParseError::buffer_too_small(need, buffer.size()));
    return {};
}

}  // namespace

BtAudioRoute effective_route(BtAudioRoute route, bool headphone_jack) {
    if (route == BtAudioRoute::Auto) return headphone_jack ? BtAudioRoute::Headphones : BtAudioRoute::Speaker;
    return route == BtAudioRoute::Headphones ? BtAudioRoute::Headphones : BtAudioRoute::Speaker;
}

Volumes volumes_for(float bt_speaker_volume, BtAudioRoute effective) {
    // A settings file may hold NaN: it means silence, not an undefined conversion.
    const float v = common::limit_setting(bt_speaker_volume, 0.0f, 1.0f);
    if (v <= 0.001f) return {};
    if (effective == BtAudioRoute::Headphones) return {common::saturate_round<std::uint8_t>(v * 63.0f + 64.0f), 0};
    return {0, common::saturate_round<std::uint8_t>(v * 39.0f + 61.0f)};
}

std::uint8_t audio_control_for(config::BtMicRoute mic_route, BtAudioRoute effective) {
    const auto value = static_cast<std::uint8_t>(mic_route);
    return effective == BtAudioRoute::Headphones ? value : static_cast<std::uint8_t>(value + 0x30);
}

OutputState audio_setup_state(float bt_speaker_volume, BtAudioRoute effective, config::BtMicRoute mic_route) {
    const Volumes volumes = volumes_for(bt_speaker_volume, effective);
    OutputState s;
    s.headphone_volume_valid = true;
    s.speaker_volume_valid = true;
    s.mic_volume_valid = true;
    s.audio_control_valid = true;
    s.power_save_valid = true;
    s.headphone_volume = volumes.headphone_volume;
    s.speaker_volume = volumes.speaker_volume;
    s.mic_volume = 64;
    s.audio_control = audio_control_for(mic_route, effective);
    return s;
}

Result<void, ReportParseError> ReportState::build_setup(std::span<std::uint8_t> buffer, const OutputState& setup) {
    auto built = build_bluetooth_output_report(setup, setup_sequence_, buffer);
    if (built) ++setup_sequence_;
    return built;
}

void ReportState::start_stream_report(std::span<std::uint8_t> buffer, std::uint8_t id, std::uint8_t byte1,
                                      bool mic_stream) {
    std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
    buffer[0] = id;
    buffer[1] = byte1;
    buffer[2] = 0x91;
    buffer[3] = 0x07;
    buffer[4] = mic_stream ? kMicStreamOn : kMicStreamOff;
    buffer[9] = 0x30;
    buffer[10] = packet_counter_;
}

Result<void, ReportParseError> ReportState::build_haptics(std::span<std::uint8_t> buffer, const HapticBytes& haptics,
                                                          bool mic_stream) {
    if (auto ok = check_len(buffer, kHapticsReportLen); !ok) return ok;
    start_stream_report(buffer, kHapticsReportId, sequence_byte(audio_sequence_), mic_stream);
    put_haptics(buffer, haptics);
    put_crc(buffer, kHapticsCrcOffset);
    ++audio_sequence_;
    ++packet_counter_;
    return {};
}

Result<void, ReportParseError> ReportState::build_keepalive(std::span<std::uint8_t> buffer, bool mic_stream,
                                                            bool in_active_tick) {
    if (auto ok = check_len(buffer, kHapticsReportLen); !ok) return ok;
    start_stream_report(buffer, kHapticsReportId, 0, mic_stream);
    put_haptics(buffer, HapticBytes{});
    put_crc(buffer, kHapticsCrcOffset);
    if (in_active_tick) ++audio_sequence_;
    ++packet_counter_;
    return {};
}

Result<void, ReportParseError> ReportState::build_audio_with_haptics(std::span<std::uint8_t> buffer,
                                                                     std::span<const std::uint8_t> opus,
                                                                     const HapticBytes& haptics,
                                                                     BtAudioRoute effective, bool mic_stream) {
    if (auto ok = check_len(buffer, kAudioReportLen); !ok) return ok;
    start_stream_report(buffer, kAudioReportId, sequence_byte(audio_sequence_), mic_stream);
    put_haptics(buffer, haptics);
    put_opus(buffer, 77, opus, effective);
    put_crc(buffer, kAudioCrcOffset);
    ++audio_sequence_;
    ++packet_counter_;
    return {};
}

Result<void, ReportParseError> ReportState::build_audio(std::span<std::uint8_t> buffer,
                                                        std::span<const std::uint8_t> opus, BtAudioRoute effective,
                                                        bool mic_stream) {
    if (auto ok = check_len(buffer, kAudioReportLen); !ok) return ok;
    start_stream_report(buffer, kAudioReportId, sequence_byte(audio_sequence_), mic_stream);
    put_opus(buffer, 11, opus, effective);
    put_crc(buffer, kAudioCrcOffset);
    ++audio_sequence_;
    ++packet_counter_;
    return {};
}

}  // namespace tindrale::protocol::bt_audio
