/*
 * Tests ReportState, which fills caller buffers with setup, haptics, audio and keep-alive output
 * reports and keeps counters between them. Each build checks the buffer size first; on failure it
 * leaves the buffer and the counters untouched. On success it writes a CRC-32 computed over 0xA2
 * and the bytes before the CRC's offset, and zeroes everything past the report's length. The
 * packet counter advances on haptics reports and keep-alives, the audio sequence on haptics
 * reports and on keep-alives in an active tick, and the setup sequence on setup reports.
 */
#include "protocol/bt_audio.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/byte_order.h"
#include "protocol/crc.h"

namespace tindrale::protocol::bt_audio {
namespace {

using namespace stream_report;


std::uint32_t crc_at(const std::vector<std::uint8_t>& r, std::size_t at) {
    // Reads the four bytes at the offset as a little-endian 32-bit value, the order in which the
    // CRC is stored.
    return common::load_le32(std::span(r).subspan(at).first<4>());
}

bool zeros(const std::vector<std::uint8_t>& r, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
        if (r[i] != 0) return false;
    return true;
}

TEST(BtAudioReports, LongBufferKeepsCrcPositionsAndZeroTail) {
    // The buffer is larger than any report and prefilled with 0xEE, so any byte the builders leave
    // unwritten shows up.
    std::vector<std::uint8_t> buffer(547, 0xEE);
    ReportState state;
    HapticBytes haptics;
    // Setting every haptic byte to -1 keeps the haptic data itself from passing for zero padding
    // in the checks below.
    haptics.fill(-1);
    const std::vector<std::uint8_t> opus(200, 0x5A);

    OutputState setup;
    setup.speaker_volume_valid = true;
    setup.speaker_volume = 100;
    ASSERT_TRUE(state.build_setup(buffer, setup).ok());
    EXPECT_EQ(crc_at(buffer, kSetupCrcOffset), crc32_report(0xA2, std::span(buffer).first(kSetupCrcOffset)));
    EXPECT_TRUE(zeros(buffer, kSetupReportLen, 547));

    ASSERT_TRUE(state.build_haptics(buffer, haptics, false).ok());
    EXPECT_EQ(crc_at(buffer, kHapticsCrcOffset), crc32_report(0xA2, std::span(buffer).first(kHapticsCrcOffset)));
    // Bytes between the end of the haptic data and the CRC must be zero, not left at 0xEE.
    EXPECT_TRUE(zeros(buffer, kHapticBytes + kHapticByteCount, kHapticsCrcOffset));
    EXPECT_TRUE(zeros(buffer, kHapticsReportLen, 547));

    ASSERT_TRUE(state.build_audio_with_haptics(buffer, opus, haptics, OutputRoute::Speaker, true).ok());
    EXPECT_EQ(crc_at(buffer, kAudioCrcOffset), crc32_report(0xA2, std::span(buffer).first(kAudioCrcOffset)));
    EXPECT_TRUE(zeros(buffer, kAudioReportLen, 547));
}

TEST(BtAudioReports, OpusPacketLayout) {
    std::vector<std::uint8_t> buffer(334, 0xEE);
    ReportState state;
    HapticBytes haptics{};
    // Signed haptic samples are stored as two's complement bytes: -128 becomes 0x80 and 127
    // becomes 0x7F.
    haptics[0] = -128;
    haptics[63] = 127;
    const std::vector<std::uint8_t> opus(120, 0xAB);
    ASSERT_TRUE(state.build_audio_with_haptics(buffer, opus, haptics, OutputRoute::Headphones, true).ok());
    const auto bytes = [&](std::size_t from, std::size_t n) {
        return std::vector<std::uint8_t>(buffer.begin() + static_cast<std::ptrdiff_t>(from),
                                         buffer.begin() + static_cast<std::ptrdiff_t>(from + n));
    };
    EXPECT_EQ(buffer[0], 0x35);
    EXPECT_EQ(buffer[kMicStream], 0xFF);
    EXPECT_EQ(buffer[kHapticsBlockHeader], 0x92);
    EXPECT_EQ(buffer[kHapticsBlockHeader + 1], 0x40);
    EXPECT_EQ(buffer[kHapticBytes], 0x80);
    EXPECT_EQ(buffer[kHapticBytes + 63], 0x7F);
    EXPECT_EQ(buffer[kOpusBlockAfterHaptics], 0x96);
    EXPECT_EQ(buffer[kOpusBlockAfterHaptics + 1], 0xC8);  // 200 even for a shorter packet
    const std::size_t packet = kOpusBlockAfterHaptics + kBlockHeaderLen;
    EXPECT_EQ(bytes(packet, 120), opus);
    EXPECT_TRUE(zeros(buffer, packet + 120, kAudioCrcOffset));

    // Without haptics the Opus block follows the 0x91 block; at most 200 bytes are copied.
    const std::vector<std::uint8_t> long_packet(216, 0xCD);
    ASSERT_TRUE(state.build_audio(buffer, long_packet, OutputRoute::Speaker, false).ok());
    EXPECT_EQ(buffer[kMicStream], 0xFE);
    EXPECT_EQ(buffer[kOpusBlockAlone], 0x93);
    EXPECT_EQ(buffer[kOpusBlockAlone + 1], 0xC8);
    const std::size_t alone = kOpusBlockAlone + kBlockHeaderLen;
    EXPECT_EQ(bytes(alone, 200), std::vector<std::uint8_t>(200, 0xCD));
    EXPECT_TRUE(zeros(buffer, alone + 200, kAudioCrcOffset));
}

TEST(BtAudioReports, CountersAndSequenceWrap) {
    std::vector<std::uint8_t> buffer(142);
    ReportState state;
    const HapticBytes haptics{};
    for (int i = 0; i < 17; ++i) {
        ASSERT_TRUE(state.build_haptics(buffer, haptics, false).ok());
        // The audio sequence goes into the high nibble modulo 16. At i = 16 that nibble is 0
        // again, while the packet counter byte reads 16.
        EXPECT_EQ(buffer[kSequence], (i % 16) << 4);
        EXPECT_EQ(buffer[kPacketCounter], i);
    }
    // Keep-alives carry 0 in byte 1; only one in an active tick advances the audio sequence.
    ASSERT_TRUE(state.build_keepalive(buffer, true, /*in_active_tick=*/false).ok());
    EXPECT_EQ(buffer[kSequence], 0);
    EXPECT_EQ(buffer[kMicStream], 0xFF);
    // The buffer shows the counter value before this report. Afterwards the counter is 18, and the
    // next keep-alive makes it 19.
    EXPECT_EQ(buffer[kPacketCounter], 17);
    EXPECT_EQ(state.audio_sequence(), 17);
    ASSERT_TRUE(state.build_keepalive(buffer, false, /*in_active_tick=*/true).ok());
    EXPECT_EQ(state.audio_sequence(), 18);
    EXPECT_EQ(state.packet_counter(), 19);
    ASSERT_TRUE(state.build_haptics(buffer, haptics, false).ok());
    EXPECT_EQ(buffer[kSequence], 0x20);  // 18 mod 16

    // The 8-bit counters wrap.
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(state.build_keepalive(buffer, false, true).ok());
    // 20 + 256 wraps to 20 and 19 + 256 wraps to 19, so both counters are 8 bits wide.
    EXPECT_EQ(state.packet_counter(), 20);
    EXPECT_EQ(state.audio_sequence(), 19);
}

TEST(BtAudioReports, ShortBufferSkipsReportAndCounters) {
    std::vector<std::uint8_t> buffer(100, 0xEE);
    ReportState state;
    const HapticBytes haptics{};
    // 100 bytes are enough for a setup report, which advances the setup sequence to 1. The buffer
    // is then refilled so the checks below see only the failing calls.
    EXPECT_TRUE(state.build_setup(buffer, OutputState{}).ok());
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    const auto haptic = state.build_haptics(buffer, haptics, false);
    ASSERT_FALSE(haptic.ok());
    EXPECT_EQ(haptic.error(), ReportParseError::buffer_too_small(142, 100));
    EXPECT_FALSE(state.build_keepalive(buffer, false, true).ok());
    EXPECT_EQ(state.build_audio(buffer, {}, OutputRoute::Speaker, false).error(),
              ReportParseError::buffer_too_small(334, 100));
    std::vector<std::uint8_t> mid(200);
    EXPECT_FALSE(state.build_audio_with_haptics(mid, {}, haptics, OutputRoute::Speaker, false).ok());
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(100, 0xEE));
    EXPECT_EQ(state.audio_sequence(), 0);
    EXPECT_EQ(state.packet_counter(), 0);
    EXPECT_EQ(state.setup_sequence(), 1);

    std::vector<std::uint8_t> tiny(77);
    // The setup report's length therefore lies between 78 and 100 bytes, and this failure leaves
    // the sequence untouched.
    EXPECT_FALSE(state.build_setup(tiny, OutputState{}).ok());
    EXPECT_EQ(state.setup_sequence(), 1);
}

}  // namespace
}  // namespace tindrale::protocol::bt_audio
