/*
 * Fills caller buffers with the audio worker's Bluetooth reports. Each stream report goes the same
 * way: check the buffer length, zero it and write the stream block through start_stream_report,
 * add the haptic and/or Opus blocks, write the CRC over every byte before it, and only then
 * advance ReportState's counters. Report 0x31 goes to the shared output-report builder with the
 * worker's own setup sequence.
 */
#include "protocol/bt_audio.h"

#include <algorithm>

#include "common/byte_order.h"
#include "protocol/crc.h"

namespace tindrale::protocol::bt_audio {
namespace {

using namespace stream_report;

// Only the low nibble is sent: sequence 0x13 gives 0x30, so the field repeats every 16 reports
// while the 8-bit counter wraps at 256.
std::uint8_t sequence_byte(std::uint8_t sequence) { return static_cast<std::uint8_t>((sequence & 0x0F) << 4); }

std::uint8_t opus_block_type(OutputRoute route) {
    return route == OutputRoute::Headphones ? kOpusBlockHeadphones : kOpusBlockSpeaker;
}

void put_crc(std::span<std::uint8_t> buffer, std::size_t crc_offset) {
    // The CRC covers bytes 0..crc_offset-1 and is stored little-endian right after them, e.g.
    // 0..137 and 138..141 for 0x32.
    common::store_le32(buffer.subspan(crc_offset).first<kCrcLen>(), crc32_report(kOutputCrcSeed, buffer.first(crc_offset)));
}

void put_haptics(std::span<std::uint8_t> buffer, const HapticBytes& haptics) {
    buffer[kHapticsBlockHeader] = kHapticsBlock;
    buffer[kHapticsBlockHeader + 1] = static_cast<std::uint8_t>(kHapticByteCount);
    for (std::size_t i = 0; i < kHapticByteCount; ++i)
        buffer[kHapticBytes + i] = static_cast<std::uint8_t>(haptics[i]);
}

// Opus block header at `at`, the packet (at most 200 bytes) right after it.
void put_opus(std::span<std::uint8_t> buffer, std::size_t at, std::span<const std::uint8_t> opus, OutputRoute route) {
    buffer[at] = opus_block_type(route);
    buffer[at + 1] = static_cast<std::uint8_t>(kMaxOpusPacket);  // always 200, also for shorter packets
    // A longer packet is cut to 200 bytes; a shorter one leaves the zeros start_stream_report
    // wrote, e.g. 150 bytes at offset 11 fill 13..162 and 163..212 stay 0.
    const std::size_t n = std::min(opus.size(), kMaxOpusPacket);
    std::copy_n(opus.begin(), n, buffer.begin() + static_cast<std::ptrdiff_t>(at + kBlockHeaderLen));
}

Result<void, ReportParseError> check_len(std::span<const std::uint8_t> buffer, std::size_t need) {
    // Only a minimum: a longer buffer passes, and start_stream_report then zeroes it to its end as
    // well.
    if (buffer.size() < need) return err(ReportParseError::buffer_too_small(need, buffer.size()));
    return {};
}

}  // namespace

Result<void, ReportParseError> ReportState::build_setup(std::span<std::uint8_t> buffer, const OutputState& setup) {
    auto built = build_bluetooth_output_report(setup, setup_sequence_, buffer);
    // The setup sequence moves only when the report was built; on failure the error is returned as
    // is.
    if (built) ++setup_sequence_;
    return built;
}

void ReportState::start_stream_report(std::span<std::uint8_t> buffer, std::uint8_t id, std::uint8_t sequence_field,
                                      bool mic_stream) {
    // Zeroing first lets the block writers skip padding; bytes 5..8 and unused block space stay 0.
    std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
    buffer[0] = id;
    buffer[kSequence] = sequence_field;
    buffer[kStreamBlockHeader] = kStreamBlock;
    buffer[kStreamBlockHeader + 1] = kStreamBlockLen;
    buffer[kMicStream] = mic_stream ? kMicStreamOn : kMicStreamOff;
    buffer[kStreamFlags] = kStreamFlagsValue;
    // Written before the caller increments it, so the first report carries 0.
    buffer[kPacketCounter] = packet_counter_;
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
                                                                     OutputRoute route, bool mic_stream) {
    if (auto ok = check_len(buffer, kAudioReportLen); !ok) return ok;
    start_stream_report(buffer, kAudioReportId, sequence_byte(audio_sequence_), mic_stream);
    put_haptics(buffer, haptics);
    // After the 64 haptic bytes the Opus header sits at 77..78 and the packet runs from 79 to at
    // most 278, before the CRC at 330.
    put_opus(buffer, kOpusBlockAfterHaptics, opus, route);
    put_crc(buffer, kAudioCrcOffset);
    ++audio_sequence_;
    ++packet_counter_;
    return {};
}

Result<void, ReportParseError> ReportState::build_audio(std::span<std::uint8_t> buffer,
                                                        std::span<const std::uint8_t> opus, OutputRoute route,
                                                        bool mic_stream) {
    if (auto ok = check_len(buffer, kAudioReportLen); !ok) return ok;
    start_stream_report(buffer, kAudioReportId, sequence_byte(audio_sequence_), mic_stream);
    // Without haptics the Opus block takes the haptics block's place at 11.
    put_opus(buffer, kOpusBlockAlone, opus, route);
    put_crc(buffer, kAudioCrcOffset);
    ++audio_sequence_;
    ++packet_counter_;
    return {};
}

}  // namespace tindrale::protocol::bt_audio
