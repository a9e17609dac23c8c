// Checks the report code against the fixtures of make_reports.py, an independent encoder and
// decoder written from the byte layouts (CRCs from Python's zlib).

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "fixtures.h"
#include "protocol/calibration.h"
#include "protocol/crc.h"
#include "protocol/input.h"
#include "protocol/output.h"
#include "protocol/trigger_effect.h"

namespace tindrale::protocol {
namespace {

using nlohmann::json;
using testing::from_hex;
using testing::load_fixture;
using testing::to_hex;

// Gives each BatteryState the name the fixtures store under "battery_state"; the trailing "?" is
// reached only by a value outside the enum.
const char* state_name(BatteryState s) {
    switch (s) {
        case BatteryState::Discharging: return "Discharging";
        case BatteryState::Charging: return "Charging";
        case BatteryState::Full: return "Full";
        case BatteryState::Error: return "Error";
        case BatteryState::Unknown: return "Unknown";
    }
    return "?";
}

// Builds an object with the same keys as a fixture's "decoded" entry, so one equality compares the
// whole decoded report; each touch point becomes an object with x, y, id and active.
json to_json(const DecodedInput& d) {
    json touch = json::array();
    for (const auto& t : d.touch) touch.push_back({{"x", t.x}, {"y", t.y}, {"id", t.id}, {"active", t.active}});
    return {
        {"buttons", d.buttons},
        {"hat", d.hat},
        {"sticks", d.sticks},
        {"l2", d.l2},
        {"r2", d.r2},
        {"sequence", d.sequence},
        {"gyro_raw", d.gyro_raw},
        {"accel", d.accel},
        {"sensor_timestamp", d.sensor_timestamp},
        {"touch", touch},
        {"battery_percent", d.battery_percent},
        {"battery_state", state_name(d.battery_state)},
        {"headphones", d.headphones},
        {"headset_mic", d.headset_mic},
        {"mic_muted", d.mic_muted},
    };
}

// Each case decodes one hex report with the transport and Edge flag it names. A case with "error"
// must fail with exactly that text, and any other must decode to "decoded". The size guard makes
// an empty or cut-short fixture file fail instead of passing with no cases.
TEST(ProtocolFixtures, InputReportsDecodeAsTheGeneratorSays) {
    const json cases = load_fixture("input_reports.json");
    ASSERT_GT(cases.size(), 100u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c["name"].get<std::string>());
        const auto report = from_hex(c["report"]);
        // Any transport string other than "usb" is taken as Bluetooth.
        const auto transport = c["transport"] == "usb" ? Transport::Usb : Transport::Bluetooth;
        const auto decoded = decode_input_report(report, transport, c["is_edge"]);
        if (c.contains("error")) {
            ASSERT_FALSE(decoded.ok());
            EXPECT_EQ(decoded.error().to_string(), c["error"].get<std::string>());
            continue;
        }
        ASSERT_TRUE(decoded.ok()) << decoded.error().to_string();
        EXPECT_EQ(to_json(*decoded), c["decoded"]);
        // A Bluetooth report that decodes must also pass the standalone CRC check, so the two
        // checks cannot disagree.
        if (transport == Transport::Bluetooth) {
            EXPECT_TRUE(bluetooth_crc_matches(report));
        }
    }
}

TEST(ProtocolFixtures, CalibrationReports) {
    const json cases = load_fixture("calibration.json");
    for (const auto& c : cases) {
        SCOPED_TRACE(c["name"].get<std::string>());
        const auto bytes = from_hex(c["report"]);
        // RawReport has a fixed length, so the assertion stops the case before std::copy could
        // write past its end.
        ASSERT_EQ(bytes.size(), calibration::kReportLen);
        calibration::RawReport raw{};
        std::copy(bytes.begin(), bytes.end(), raw.begin());
        // The served report is checked before parsing, so it is compared even for cases whose
        // parse is expected to fail.
        EXPECT_EQ(to_hex(calibration::virtual_feature_report(raw)), c["served"].get<std::string>());

        const auto parsed = calibration::parse(bytes);
        if (c.contains("error")) {
            ASSERT_FALSE(parsed.ok());
            EXPECT_EQ(parsed.error().to_string(), c["error"].get<std::string>());
            continue;
        }
        ASSERT_TRUE(parsed.ok());
        // Fixture axes are in pitch, yaw, roll order, each as [bias, numerator, denominator].
        const std::array<AxisCalibration, 3> axes{parsed->pitch, parsed->yaw, parsed->roll};
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(axes[i].bias, c["axes"][i][0]);
            EXPECT_EQ(axes[i].numerator, c["axes"][i][1]);
            EXPECT_EQ(axes[i].denominator, c["axes"][i][2]);
        }
        // Every raw gyro triple in the case goes through apply and must equal the generator's
        // calibrated triple.
        for (const auto& g : c["gyro"]) {
            const std::array<std::int16_t, 3> raw_gyro{g["raw"][0], g["raw"][1], g["raw"][2]};
            const auto calibrated = parsed->apply(raw_gyro);
            EXPECT_EQ(json(calibrated), g["calibrated"]) << g["raw"];
        }
    }
}

// The kind comes from an integer cast, and the fixture must list at least kTriggerBlockLen params.
TriggerEffect effect_from(const json& j) {
    TriggerEffect e;
    e.kind = static_cast<TriggerEffectKind>(j["kind"].get<int>());
    for (std::size_t i = 0; i < kTriggerBlockLen; ++i) e.params[i] = j["params"][i];
    return e;
}

// SCOPED_TRACE dumps the whole case, so a failing block shows the kind and params that produced
// it; the size guard catches a truncated fixture.
TEST(ProtocolFixtures, TriggerEffectBlocks) {
    const json cases = load_fixture("trigger_effects.json");
    ASSERT_GT(cases.size(), 200u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dump());
        EXPECT_EQ(to_hex(encode_trigger_effect(effect_from(c))), c["block"].get<std::string>());
    }
}

// Each field is read from the key of the same name, and both trigger effects are rebuilt through
// effect_from.
OutputState output_from(const json& s) {
    OutputState o;
    o.motors_valid = s["motors_valid"];
    o.headphone_volume_valid = s["headphone_volume_valid"];
    o.speaker_volume_valid = s["speaker_volume_valid"];
    o.mic_volume_valid = s["mic_volume_valid"];
    o.audio_control_valid = s["audio_control_valid"];
    o.power_save_valid = s["power_save_valid"];
    o.mute_led_valid = s["mute_led_valid"];
    o.lightbar_setup_fade = s["lightbar_setup_fade"];
    o.lightbar_setup_on = s["lightbar_setup_on"];
    o.lightbar_valid = s["lightbar_valid"];
    o.player_leds_valid = s["player_leds_valid"];
    o.led_brightness_valid = s["led_brightness_valid"];
    o.right_trigger_valid = s["right_trigger_valid"];
    o.left_trigger_valid = s["left_trigger_valid"];
    o.player_leds_flag = s["player_leds_flag"];
    o.mute_led = s["mute_led"];
    o.led_brightness = s["led_brightness"];
    o.right_trigger = effect_from(s["right_trigger"]);
    o.left_trigger = effect_from(s["left_trigger"]);
    o.left_motor = s["left_motor"];
    o.right_motor = s["right_motor"];
    o.headphone_volume = s["headphone_volume"];
    o.speaker_volume = s["speaker_volume"];
    o.mic_volume = s["mic_volume"];
    o.audio_control = s["audio_control"];
    o.lightbar_red = s["lightbar_red"];
    o.lightbar_green = s["lightbar_green"];
    o.lightbar_blue = s["lightbar_blue"];
    o.player_leds = s["player_leds"];
    return o;
}

// The same state is built for both transports into buffers prefilled with 0xEE at the expected
// length, so a byte the builder leaves unwritten shows up as a mismatch. USB must leave the
// counter untouched, while Bluetooth starts from the fixture's "sequence" and advances it by one
// modulo 16, e.g. 15 becomes 0.
TEST(ProtocolFixtures, OutputReportsBothTransports) {
    const json cases = load_fixture("output_reports.json");
    for (const auto& c : cases) {
        SCOPED_TRACE(c["state"].dump());
        const OutputState state = output_from(c["state"]);

        auto usb = from_hex(c["usb"]);
        std::vector<std::uint8_t> buffer(usb.size(), 0xEE);  // stale bytes must be cleared
        std::uint8_t sequence = 9;
        ASSERT_TRUE(build_output_report(state, Transport::Usb, sequence, buffer).ok());
        EXPECT_EQ(to_hex(buffer), c["usb"].get<std::string>());
        EXPECT_EQ(sequence, 9);  // USB has no sequence

        const auto bt = from_hex(c["bluetooth"]);
        // Refilling with 0xEE at the Bluetooth length keeps leftover USB bytes from matching by
        // chance.
        buffer.assign(bt.size(), 0xEE);
        sequence = c["sequence"];
        ASSERT_TRUE(build_output_report(state, Transport::Bluetooth, sequence, buffer).ok());
        EXPECT_EQ(to_hex(buffer), c["bluetooth"].get<std::string>());
        EXPECT_EQ(sequence, (c["sequence"].get<int>() + 1) % 16);
    }
}

// Each case runs crc32_report with the fixture's seed byte over random data and must equal the CRC
// the generator computed with zlib; the failure message gives the seed and length.
TEST(ProtocolFixtures, CrcMatchesZlibOnRandomData) {
    const json cases = load_fixture("crc.json");
    for (const auto& c : cases) {
        const auto data = from_hex(c["data"]);
        EXPECT_EQ(crc32_report(c["seed"].get<std::uint8_t>(), data), c["crc"].get<std::uint32_t>())
            << "seed " << c["seed"] << " length " << data.size();
    }
}

}  // namespace
}  // namespace tindrale::protocol
