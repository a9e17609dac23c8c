#include "protocol/bt_audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "protocol/crc.h"

namespace tindrale::protocol::bt_audio {
namespace {

using config::BtAudioRoute;
using config::BtMicRoute;

std::uint32_t crc_at(const std::vector<std::uint8_t>& r, std::size_t at) {
    return load_le32(std::span(r).subspan(at).first<4>());
}

bool zeros(const std::vector<std::uint8_t>& r, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
        if (r[i] != 0) return false;
    return true;
}

TEST(BtAudioReports, LongBufferKeepsCrcPositionsAndZeroTail) {
    std::vector<std::uint8_t> buffer(547, 0xEE);
    ReportState state;
    HapticBytes haptics;
    haptics.fill(-1);
    const std::vector<std::uint8_t> opus(200, 0x5A);

    ASSERT_TRUE(state.build_setup(buffer, audio_setup_state(1.0f, BtAudioRoute::Speaker, BtMicRoute::Auto)).ok());
    EXPECT_EQ(crc_at(buffer, 74), crc32_report(0xA2, std::span(buffer).first(74)));
    EXPECT_TRUE(zeros(buffer, 78, 547));

    ASSERT_TRUE(state.build_haptics(buffer, haptics, false).ok());
    EXPECT_EQ(crc_at(buffer, 138), crc32_report(0xA2, std::span(buffer).first(138)));
    EXPECT_TRUE(zeros(buffer, 77, 138));
    EXPECT_TRUE(zeros(buffer, 142, 547));

    ASSERT_TRUE(state.build_audio_with_haptics(buffer, opus, haptics, BtAudioRoute::Speaker, true).ok());
    EXPECT_EQ(crc_at(buffer, 330), crc32_report(0xA2, std::span(buffer).first(330)));
    EXPECT_TRUE(zeros(buffer, 334, 547));
}

TEST(BtAudioReports, SetupReportBytes) {
    std::vector<std::uint8_t> buffer(78);
    ReportState state;
    ASSERT_TRUE(state.build_setup(buffer, audio_setup_state(0.5f, BtAudioRoute::Headphones, BtMicRoute::Headset)).ok());
    std::vector<std::uint8_t> expected(78, 0);
    expected[0] = 0x31;
    expected[2] = 0x10;
    expected[3] = 0xF0;
    expected[4] = 0x02;
    expected[7] = 96;  // round(0.5 * 63 + 64) = round(95.5)
    expected[8] = 0;
    expected[9] = 0x40;
    expected[10] = 0x02;
    store_le32(std::span(expected).subspan<74, 4>(), crc32_report(0xA2, std::span(expected).first(74)));
    EXPECT_EQ(buffer, expected);
    EXPECT_EQ(state.setup_sequence(), 1);
}

TEST(BtAudioReports, OpusPacketLayout) {
    std::vector<std::uint8_t> buffer(334, 0xEE);
    ReportState state;
    HapticBytes haptics{};
    haptics[0] = -128;
    haptics[63] = 127;
    const std::vector<std::uint8_t> opus(120, 0xAB);
    ASSERT_TRUE(state.build_audio_with_haptics(buffer, opus, haptics, BtAudioRoute::Headphones, true).ok());
    EXPECT_EQ(buffer[0], 0x35);
    EXPECT_EQ(buffer[4], 0xFF);
    EXPECT_EQ(buffer[11], 0x92);
    EXPECT_EQ(buffer[12], 0x40);
    EXPECT_EQ(buffer[13], 0x80);
    EXPECT_EQ(buffer[76], 0x7F);
    EXPECT_EQ(buffer[77], 0x96);
    EXPECT_EQ(buffer[78], 0xC8);  // 200 even for a shorter packet
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin() + 79, buffer.begin() + 199), opus);
    EXPECT_TRUE(zeros(buffer, 199, 330));

    // Without haptics the Opus block follows the 0x91 block; at most 200 bytes are copied.
    const std::vector<std::uint8_t> long_packet(216, 0xCD);
    ASSERT_TRUE(state.build_audio(buffer, long_packet, BtAudioRoute::Speaker, false).ok());
    EXPECT_EQ(buffer[4], 0xFE);
    EXPECT_EQ(buffer[11], 0x93);
    EXPECT_EQ(buffer[12], 0xC8);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin() + 13, buffer.begin() + 213),
              std::vector<std::uint8_t>(200, 0xCD));
    EXPECT_TRUE(zeros(buffer, 213, 330));
}

TEST(BtAudioReports, CountersAndSequenceWrap) {
    std::vector<std::uint8_t> buffer(142);
    ReportState state;
    const HapticBytes haptics{};
    for (int i = 0; i < 17; ++i) {
        ASSERT_TRUE(state.build_haptics(buffer, haptics, false).ok());
        EXPECT_EQ(buffer[1], (i % 16) << 4);
        EXPECT_EQ(buffer[10], i);
    }
    // Keep-alives carry 0 in byte 1; only one in an active tick advances the audio sequence.
    ASSERT_TRUE(state.build_keepalive(buffer, true, /*in_active_tick=*/false).ok());
    EXPECT_EQ(buffer[1], 0);
    EXPECT_EQ(buffer[4], 0xFF);
    EXPECT_EQ(buffer[10], 17);
    EXPECT_EQ(state.audio_sequence(), 17);
    ASSERT_TRUE(state.build_keepalive(buffer, false, /*in_active_tick=*/true).ok());
    EXPECT_EQ(state.audio_sequence(), 18);
    EXPECT_EQ(state.packet_counter(), 19);
    ASSERT_TRUE(state.build_haptics(buffer, haptics, false).ok());
    EXPECT_EQ(buffer[1], 0x20);  // 18 mod 16

    // The 8-bit counters wrap.
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(state.build_keepalive(buffer, false, true).ok());
    EXPECT_EQ(state.packet_counter(), 20);
    EXPECT_EQ(state.audio_sequence(), 19);
}

TEST(BtAudioReports, ShortBufferSkipsReportAndCounters) {
    std::vector<std::uint8_t> buffer(100, 0xEE);
    ReportState state;
    const HapticBytes haptics{};
    EXPECT_TRUE(state.build_setup(buffer, OutputState{}).ok());
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    const auto haptic = state.build_haptics(buffer, haptics, false);
    ASSERT_FALSE(haptic.ok());
    EXPECT_EQ(haptic.error(), ReportParseError::buffer_too_small(142, 100));
    EXPECT_FALSE(state.build_keepalive(buffer, false, true).ok());
    EXPECT_EQ(state.build_audio(buffer, {}, BtAudioRoute::Speaker, false).error(),
              ReportParseError::buffer_too_small(334, 100));
    std::vector<std::uint8_t> mid(200);
    EXPECT_FALSE(state.build_audio_with_haptics(mid, {}, haptics, BtAudioRoute::Speaker, false).ok());
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(100, 0xEE));
    EXPECT_EQ(state.audio_sequence(), 0);
    EXPECT_EQ(state.packet_counter(), 0);
    EXPECT_EQ(state.setup_sequence(), 1);

    std::vector<std::uint8_t> tiny(77);
    EXPECT_FALSE(state.build_setup(tiny, OutputState{}).ok());
    EXPECT_EQ(state.setup_sequence(), 1);
}

TEST(BtAudioVolumes, Table) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float volume;
        BtAudioRoute route;
        Volumes expected;  // headphone, speaker
    };
    const Case cases[] = {
        {1.0f, BtAudioRoute::Speaker, {0, 100}},
        {0.5f, BtAudioRoute::Headphones, {96, 0}},
        {1.0f, BtAudioRoute::Headphones, {127, 0}},
        {0.0005f, BtAudioRoute::Speaker, {0, 0}},
        {0.0005f, BtAudioRoute::Headphones, {0, 0}},
        {0.001f, BtAudioRoute::Speaker, {0, 0}},
        {0.0011f, BtAudioRoute::Speaker, {0, 61}},
        {0.0011f, BtAudioRoute::Headphones, {0 + 64, 0}},
        {0.5f, BtAudioRoute::Speaker, {0, 81}},  // round(80.5)
        {7.0f, BtAudioRoute::Speaker, {0, 100}},
        {-3.0f, BtAudioRoute::Headphones, {0, 0}},
        {inf, BtAudioRoute::Headphones, {127, 0}},
        {nan, BtAudioRoute::Speaker, {0, 0}},
        {nan, BtAudioRoute::Headphones, {0, 0}},
        {1.0f, BtAudioRoute::Auto, {0, 100}},  // an unresolved Auto counts as the speaker
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.volume << " route " << static_cast<int>(c.route));
        EXPECT_EQ(volumes_for(c.volume, c.route), c.expected);
    }
}

TEST(BtAudioSetup, RoutesAndAudioControl) {
    EXPECT_EQ(effective_route(BtAudioRoute::Auto, true), BtAudioRoute::Headphones);
    EXPECT_EQ(effective_route(BtAudioRoute::Auto, false), BtAudioRoute::Speaker);
    EXPECT_EQ(effective_route(BtAudioRoute::Speaker, true), BtAudioRoute::Speaker);
    EXPECT_EQ(effective_route(BtAudioRoute::Headphones, false), BtAudioRoute::Headphones);

    EXPECT_EQ(audio_control_for(BtMicRoute::Headset, BtAudioRoute::Speaker), 0x32);
    EXPECT_EQ(audio_control_for(BtMicRoute::Headset, BtAudioRoute::Headphones), 0x02);
    EXPECT_EQ(audio_control_for(BtMicRoute::Auto, BtAudioRoute::Speaker), 0x30);
    EXPECT_EQ(audio_control_for(BtMicRoute::Internal, BtAudioRoute::Headphones), 0x01);

    OutputState expected;
    expected.headphone_volume_valid = expected.speaker_volume_valid = expected.mic_volume_valid = true;
    expected.audio_control_valid = expected.power_save_valid = true;
    expected.speaker_volume = 100;
    expected.mic_volume = 64;
    expected.audio_control = 0x31;
    EXPECT_EQ(audio_setup_state(1.0f, BtAudioRoute::Speaker, BtMicRoute::Internal), expected);
}

}  // namespace
}  // namespace tindrale::protocol::bt_audio
