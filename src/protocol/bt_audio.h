#pragma once
// Bluetooth audio reports of the audio and haptics worker: the audio-setup report 0x31, the
// haptics report 0x32 and the audio report 0x35, their counters and the volume table.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/result.h"
#include "config/model.h"
#include "protocol/output.h"
#include "protocol/report_error.h"

namespace tindrale::protocol::bt_audio {

inline constexpr std::uint8_t kSetupReportId = 0x31;
inline constexpr std::uint8_t kHapticsReportId = 0x32;
inline constexpr std::uint8_t kAudioReportId = 0x35;
inline constexpr std::size_t kSetupReportLen = 78;
inline constexpr std::size_t kHapticsReportLen = 142;
inline constexpr std::size_t kAudioReportLen = 334;
// CRC positions: bytes 0..N-5 are covered, the CRC sits in the last four bytes of the report.
inline constexpr std::size_t kSetupCrcOffset = 74;
inline constexpr std::size_t kHapticsCrcOffset = 138;
inline constexpr std::size_t kAudioCrcOffset = 330;

inline constexpr std::size_t kHapticByteCount = 64;
inline constexpr std::size_t kMaxOpusPacket = 200;
// Byte 4 of 0x32 and 0x35: whether the controller should stream its microphone.
inline constexpr std::uint8_t kMicStreamOn = 0xFF;
inline constexpr std::uint8_t kMicStreamOff = 0xFE;
// Opus block headers by output route.
inline constexpr std::uint8_t kOpusBlockSpeaker = 0x93;
inline constexpr std::uint8_t kOpusBlockHeadphones = 0x96;

// 32 frames of left then right actuator samples, 3000 frames per second, oldest first.
using HapticBytes = std::array<std::int8_t, kHapticByteCount>;

// Auto follows the headphone jack; the result is Speaker or Headphones.
config::BtAudioRoute effective_route(config::BtAudioRoute route, bool headphone_jack);

struct Volumes {
    std::uint8_t headphone_volume = 0;
    std::uint8_t speaker_volume = 0;
    bool operator==(const Volumes&) const = default;
};

// The volume table: `bt_speaker_volume` clamped to 0..1 (NaN reads as 0); at most 0.001 is
// silence; Headphones round(v*63 + 64), any other route the speaker at round(v*39 + 61).
Volumes volumes_for(float bt_speaker_volume, config::BtAudioRoute effective);

// The microphone route's number, plus 0x30 unless the output goes to the headphones.
std::uint8_t audio_control_for(config::BtMicRoute mic_route, config::BtAudioRoute effective);

// The OutputState of an audio-setup request: volumes, microphone 64, audio control and the
// power-save byte; nothing else valid.
OutputState audio_setup_state(float bt_speaker_volume, config::BtAudioRoute effective, config::BtMicRoute mic_route);

// The worker's report counters (all 8-bit, wrapping; byte 1 carries the low nibble of a sequence
// shifted up by four). Each build clears the whole buffer, writes the report with its CRC (seed
// 0xA2) and advances that report's counters, since the worker advances them whether or not the
// write then succeeds. A buffer too short for the report is BufferTooSmall: nothing is written
// and nothing advances.
class ReportState {
public:
    // 0x31: the OutputState's payload framed like the session's Bluetooth output report, with
    // this worker's own setup sequence.
    Result<void, ReportParseError> build_setup(std::span<std::uint8_t> buffer, const OutputState& setup);

    // 0x32 with the haptic bytes.
    Result<void, ReportParseError> build_haptics(std::span<std::uint8_t> buffer, const HapticBytes& haptics,
                                                 bool mic_stream);

    // 0x32 keep-alive: byte 1 and the haptic bytes 0. The audio sequence advances only when the
    // tick had sound or haptics (`in_active_tick`); the packet counter always does.
    Result<void, ReportParseError> build_keepalive(std::span<std::uint8_t> buffer, bool mic_stream,
                                                   bool in_active_tick);

    // 0x35 with haptics: haptic bytes at 13..76, Opus block header at 77..78, packet from 79.
    Result<void, ReportParseError> build_audio_with_haptics(std::span<std::uint8_t> buffer,
                                                            std::span<const std::uint8_t> opus,
                                                            const HapticBytes& haptics,
                                                            config::BtAudioRoute effective, bool mic_stream);

    // 0x35 without haptics: Opus block header at 11..12, packet from 13.
    Result<void, ReportParseError> build_audio(std::span<std::uint8_t> buffer, std::span<const std::uint8_t> opus,
                                               config::BtAudioRoute effective, bool mic_stream);

    std::uint8_t setup_sequence() const { return setup_sequence_; }
    std::uint8_t audio_sequence() const { return audio_sequence_; }
    std::uint8_t packet_counter() const { return packet_counter_; }

private:
    void start_stream_report(std::span<std::uint8_t> buffer, std::uint8_t id, std::uint8_t byte1, bool mic_stream);

    std::uint8_t setup_sequence_ = 0;
    std::uint8_t audio_sequence_ = 0;
    std::uint8_t packet_counter_ = 0;
};

}  // namespace tindrale::protocol::bt_audio
