#pragma once
// Bluetooth audio reports of the audio and haptics worker: the audio-setup report 0x31, the
// haptics report 0x32 and the audio report 0x35, their counters and the volume table.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/result.h"
#include "protocol/output.h"
#include "protocol/report_error.h"
#include "protocol/report_layout.h"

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
static_assert(kSetupCrcOffset + kCrcLen == kSetupReportLen && kHapticsCrcOffset + kCrcLen == kHapticsReportLen &&
              kAudioCrcOffset + kCrcLen == kAudioReportLen);

inline constexpr std::size_t kHapticByteCount = 64;
inline constexpr std::size_t kMaxOpusPacket = 200;

// Layout of 0x32 and 0x35. The payload is a row of blocks, each a type byte and the length of
// the block that follows: the stream block, then the haptic bytes and/or the Opus packet.
namespace stream_report {
inline constexpr std::size_t kSequence = 1;  // the audio sequence in the high nibble
inline constexpr std::size_t kStreamBlockHeader = 2;
inline constexpr std::size_t kMicStream = 4;
// 5..8 zero.
inline constexpr std::size_t kStreamFlags = 9;
inline constexpr std::size_t kPacketCounter = 10;
inline constexpr std::size_t kHapticsBlockHeader = 11;
inline constexpr std::size_t kHapticBytes = 13;
inline constexpr std::size_t kOpusBlockAfterHaptics = 77;
inline constexpr std::size_t kOpusBlockAlone = 11;  // in 0x35 without haptics
inline constexpr std::size_t kBlockHeaderLen = 2;

inline constexpr std::uint8_t kStreamBlock = 0x91;
inline constexpr std::uint8_t kStreamBlockLen = 7;
inline constexpr std::uint8_t kStreamFlagsValue = 0x30;
inline constexpr std::uint8_t kHapticsBlock = 0x92;
// Opus block types by output route.
inline constexpr std::uint8_t kOpusBlockSpeaker = 0x93;
inline constexpr std::uint8_t kOpusBlockHeadphones = 0x96;
// Microphone-stream byte: whether the controller should stream its microphone.
inline constexpr std::uint8_t kMicStreamOn = 0xFF;
inline constexpr std::uint8_t kMicStreamOff = 0xFE;

static_assert(kStreamBlockHeader + kBlockHeaderLen + kStreamBlockLen == kHapticsBlockHeader);
static_assert(kHapticsBlockHeader + kBlockHeaderLen == kHapticBytes);
static_assert(kHapticBytes + kHapticByteCount == kOpusBlockAfterHaptics);
static_assert(kOpusBlockAfterHaptics <= kHapticsCrcOffset);
static_assert(kOpusBlockAfterHaptics + kBlockHeaderLen + kMaxOpusPacket <= kAudioCrcOffset);
}  // namespace stream_report

// Where the sound goes, with the settings' Auto already resolved by the headphone jack.
enum class OutputRoute : std::uint8_t { Speaker, Headphones };

// 32 frames of left then right actuator samples, 3000 frames per second, oldest first.
using HapticBytes = std::array<std::int8_t, kHapticByteCount>;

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
                                                            OutputRoute route, bool mic_stream);

    // 0x35 without haptics: Opus block header at 11..12, packet from 13.
    Result<void, ReportParseError> build_audio(std::span<std::uint8_t> buffer, std::span<const std::uint8_t> opus,
                                               OutputRoute route, bool mic_stream);

    std::uint8_t setup_sequence() const { return setup_sequence_; }
    std::uint8_t audio_sequence() const { return audio_sequence_; }
    std::uint8_t packet_counter() const { return packet_counter_; }

private:
    void start_stream_report(std::span<std::uint8_t> buffer, std::uint8_t id, std::uint8_t sequence_field, bool mic_stream);

    std::uint8_t setup_sequence_ = 0;
    std::uint8_t audio_sequence_ = 0;
    std::uint8_t packet_counter_ = 0;
};

}  // namespace tindrale::protocol::bt_audio
