/*
 * Tests the Bluetooth audio-setup helpers: how a volume maps to headphone and speaker bytes, which
 * output route is chosen, the audio-control byte, and the ReportState report builders. The first
 * test builds one setup report and checks every one of its bytes against a report assembled
 * through the payload offsets. That expected report is sealed with a CRC-32 in its last four
 * bytes. The fixture test replays a recorded run of steps through a single ReportState, so
 * sequence counters carry from one step to the next, and each step's buffer must equal the
 * recorded hex.
 */
#include "engine/session/bt_audio_setup.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "../protocol/fixtures.h"
#include "common/byte_order.h"
#include "protocol/crc.h"

namespace tindrale::engine::bt_audio {
namespace {

using config::BtAudioRoute;
using config::BtMicRoute;
using protocol::OutputState;
using protocol::bt_audio::ReportState;

TEST(BtAudioReports, SetupReportBytes) {
    std::vector<std::uint8_t> buffer(78);
    ReportState state;
    // Half volume to the headphones with the headset microphone; a successful build also advances
    // the setup sequence from 0 to 1, checked at the end.
    ASSERT_TRUE(state.build_setup(buffer, audio_setup_state(0.5f, OutputRoute::Headphones, BtMicRoute::Headset)).ok());
    namespace payload = protocol::output_payload;
    std::vector<std::uint8_t> expected(78, 0);
    const auto at = [&](std::size_t payload_offset) -> std::uint8_t& {
        return expected[protocol::kBluetoothPayloadOffset + payload_offset];
    };
    expected[0] = 0x31;
    expected[protocol::kBluetoothTagOffset] = 0x10;
    at(payload::kValidFlags0) = 0xF0;  // headphone, speaker and microphone volume, audio control
    at(payload::kValidFlags1) = 0x02;  // power save
    at(payload::kHeadphoneVolume) = 96;  // round(0.5 * 63 + 64) = round(95.5)
    at(payload::kSpeakerVolume) = 0;
    at(payload::kMicVolume) = 0x40;
    at(payload::kAudioControl) = 0x02;
    // The CRC is seeded with 0xA2, taken over bytes 0..73 and stored little-endian in bytes
    // 74..77; since the whole buffer is compared, every byte not set above must be zero.
    common::store_le32(std::span(expected).subspan<74, 4>(),
                         protocol::crc32_report(0xA2, std::span(expected).first(74)));
    EXPECT_EQ(buffer, expected);
    EXPECT_EQ(state.setup_sequence(), 1);
}

TEST(BtAudioVolumes, Table) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float volume;
        OutputRoute route;
        Volumes expected;  // headphone, speaker
    };
    // Headphones map to round(v*63+64) and the speaker to round(v*39+61), so 1.0 gives 127 or 100;
    // volumes at or below 0.001 give 0 on either route, while 0.0011 gives 61 or 64; 7.0, -3.0 and
    // infinity clamp to the route's ends and NaN gives 0; the route not chosen stays 0.
    const Case cases[] = {
        {1.0f, OutputRoute::Speaker, {0, 100}},
        {0.5f, OutputRoute::Headphones, {96, 0}},
        {1.0f, OutputRoute::Headphones, {127, 0}},
        {0.0005f, OutputRoute::Speaker, {0, 0}},
        {0.0005f, OutputRoute::Headphones, {0, 0}},
        {0.001f, OutputRoute::Speaker, {0, 0}},
        {0.0011f, OutputRoute::Speaker, {0, 61}},
        {0.0011f, OutputRoute::Headphones, {0 + 64, 0}},
        {0.5f, OutputRoute::Speaker, {0, 81}},  // round(80.5)
        {7.0f, OutputRoute::Speaker, {0, 100}},
        {-3.0f, OutputRoute::Headphones, {0, 0}},
        {inf, OutputRoute::Headphones, {127, 0}},
        {nan, OutputRoute::Speaker, {0, 0}},
        {nan, OutputRoute::Headphones, {0, 0}},
    };
    for (const auto& c : cases) {
        // Names the failing case's volume and route, since the table loop has no other way to tell
        // them apart.
        SCOPED_TRACE(testing::Message() << c.volume << " route " << static_cast<int>(c.route));
        EXPECT_EQ(volumes_for(c.volume, c.route), c.expected);
    }
}

TEST(BtAudioSetup, RoutesAndAudioControl) {
    // Auto follows the headphone-jack flag; an explicit route ignores it.
    EXPECT_EQ(effective_route(BtAudioRoute::Auto, true), OutputRoute::Headphones);
    EXPECT_EQ(effective_route(BtAudioRoute::Auto, false), OutputRoute::Speaker);
    EXPECT_EQ(effective_route(BtAudioRoute::Speaker, true), OutputRoute::Speaker);
    EXPECT_EQ(effective_route(BtAudioRoute::Headphones, false), OutputRoute::Headphones);

    // In these cases the speaker route adds 0x30 and the microphone route sets the low bits:
    // Headset 2, Auto 0, Internal 1.
    EXPECT_EQ(audio_control_for(BtMicRoute::Headset, OutputRoute::Speaker), 0x32);
    EXPECT_EQ(audio_control_for(BtMicRoute::Headset, OutputRoute::Headphones), 0x02);
    EXPECT_EQ(audio_control_for(BtMicRoute::Auto, OutputRoute::Speaker), 0x30);
    EXPECT_EQ(audio_control_for(BtMicRoute::Internal, OutputRoute::Headphones), 0x01);

    // All five valid flags are set, matching the 0xF0 and 0x02 flag bytes of the first test; the
    // headphone volume stays at its default 0 because output goes to the speaker, and 0x31 is 0x30
    // for the speaker plus 0x01 for the internal microphone.
    OutputState expected;
    expected.headphone_volume_valid = expected.speaker_volume_valid = expected.mic_volume_valid = true;
    expected.audio_control_valid = expected.power_save_valid = true;
    expected.speaker_volume = 100;
    expected.mic_volume = 64;
    expected.audio_control = 0x31;
    EXPECT_EQ(audio_setup_state(1.0f, OutputRoute::Speaker, BtMicRoute::Internal), expected);
}

// The audio-setup values and the worker's report builders together, against the reports of the
// independent generator (tests/protocol/make_reports.py).
TEST(BtAudioFixtures, ReportRunMatchesTheGenerator) {
    using protocol::testing::from_hex;
    using protocol::testing::to_hex;
    const auto run = protocol::testing::load_fixture("bt_audio_reports.json");
    // Prefilled with 0xEE so that any byte a builder fails to write shows up in the hex
    // comparison.
    std::vector<std::uint8_t> buffer(run["buffer_len"].get<std::size_t>(), 0xEE);
    // One state for the whole run so each builder's counters continue across steps as they did in
    // the recorded run.
    ReportState state;
    for (const auto& step : run["steps"]) {
        SCOPED_TRACE(step.dump());
        const std::string kind = step["kind"];
        const auto route = step["headphones"] ? OutputRoute::Headphones : OutputRoute::Speaker;
        const bool mic = step["mic_stream"];
        protocol::bt_audio::HapticBytes haptics{};
        if (step.contains("haptics"))
            for (std::size_t i = 0; i < haptics.size(); ++i) haptics[i] = step["haptics"][i].get<std::int8_t>();
        const auto opus = step.contains("opus") ? from_hex(step["opus"]) : std::vector<std::uint8_t>{};
        // Starts as an error; each branch of the chain below replaces it.
        Result<void, protocol::ReportParseError> built = err(protocol::ReportParseError::bluetooth_minimal_mode());
        if (kind == "setup") {
            // The fixture stores the microphone route as its integer value.
            const auto mic_route = static_cast<BtMicRoute>(step["mic_route"].get<int>());
            built = state.build_setup(buffer, audio_setup_state(step["volume"].get<float>(), route, mic_route));
        } else if (kind == "haptics") {
            built = state.build_haptics(buffer, haptics, mic);
        } else if (kind == "keepalive_active" || kind == "keepalive_idle") {
            // Both keep-alive kinds share one builder; the kind string decides the active flag.
            built = state.build_keepalive(buffer, mic, kind == "keepalive_active");
        } else if (kind == "audio") {
            built = state.build_audio(buffer, opus, route, mic);
        } else {
            // Any kind not matched above is built as audio with haptics.
            built = state.build_audio_with_haptics(buffer, opus, haptics, route, mic);
        }
        // Stops at the first bad step, because every later report depends on the counters this one
        // advanced.
        ASSERT_TRUE(built.ok());
        ASSERT_EQ(to_hex(buffer), step["report"].get<std::string>());
    }
}

}  // namespace
}  // namespace tindrale::engine::bt_audio
