/*
 * Unit tests for output building: which valid flags and payload bytes each OutputState field
 * yields, with its caps and masks; where trigger blocks land; Bluetooth framing with its sequence
 * and CRC; and short buffers. The helpers prefill with 0xEE, so any byte the builder leaves
 * unwritten fails the comparisons.
 */
#include "protocol/output.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/byte_order.h"
#include "protocol/crc.h"

namespace tindrale::protocol {
namespace {

using namespace output_payload;

// 48 is the smallest USB buffer, since 47 is rejected. EXPECT rather than ASSERT lets the helper
// still return the buffer for comparison.
std::vector<std::uint8_t> usb_report(const OutputState& s, std::size_t len = 48) {
    std::vector<std::uint8_t> buffer(len, 0xEE);
    std::uint8_t sequence = 0;
    EXPECT_TRUE(build_output_report(s, Transport::Usb, sequence, buffer).ok());
    return buffer;
}

// write_payload fills only the payload, with no report id or framing; untouched fields must come
// out zero, not 0xEE.
std::array<std::uint8_t, kOutputPayloadLen> payload(const OutputState& s) {
    std::array<std::uint8_t, kOutputPayloadLen> p;
    p.fill(0xEE);
    s.write_payload(p);
    return p;
}

// left_motor and mute_led hold values without their valid flags, so the expected report carries
// only the lightbar flag, its colour and id 0x02.
TEST(OutputReport, LightbarOnlyOverUsb) {
    OutputState s;
    s.lightbar_valid = true;
    s.lightbar_red = 255;
    s.lightbar_blue = 128;
    s.left_motor = 99;  // set but not valid: never sent
    s.mute_led = 2;
    std::vector<std::uint8_t> expected(48, 0);
    expected[0] = 0x02;
    expected[kUsbPayloadOffset + kValidFlags1] = valid1::kLightbar;
    expected[kUsbPayloadOffset + kLightbarRed] = 0xFF;
    expected[kUsbPayloadOffset + kLightbarGreen] = 0x00;
    expected[kUsbPayloadOffset + kLightbarBlue] = 0x80;
    EXPECT_EQ(usb_report(s), expected);
    // The whole buffer goes out; everything past the payload is cleared.
    const auto longer = usb_report(s, 64);
    // With a 64-byte buffer the first 48 bytes are the same and the 16 after them are zero, not
    // the 0xEE fill.
    EXPECT_EQ(std::vector<std::uint8_t>(longer.begin(), longer.begin() + 48), expected);
    EXPECT_EQ(std::vector<std::uint8_t>(longer.begin() + 48, longer.end()), std::vector<std::uint8_t>(16, 0));
}

TEST(OutputPayload, FlagsCapsAndSetupValues) {
    OutputState motors;
    motors.motors_valid = true;
    motors.left_motor = 10;
    motors.right_motor = 20;
    // motors_valid sets two bits in the first flags byte (0x03) and one in the third (0x04).
    auto p = payload(motors);
    EXPECT_EQ(p[kValidFlags0], 0x03);
    EXPECT_EQ(p[kValidFlags2], 0x04);
    EXPECT_EQ(p[kRightMotor], 20);
    EXPECT_EQ(p[kLeftMotor], 10);

    OutputState audio;
    audio.headphone_volume_valid = audio.mic_volume_valid = audio.speaker_volume_valid = true;
    audio.headphone_volume = 200;
    audio.mic_volume = 100;
    audio.speaker_volume = 250;
    // Headphone volume is capped at 127 (200 gives 127) and mic volume at 64 (100 gives 64), while
    // speaker volume passes unchanged.
    p = payload(audio);
    EXPECT_EQ(p[kValidFlags0], 0x70);
    EXPECT_EQ(p[kHeadphoneVolume], 127);
    EXPECT_EQ(p[kSpeakerVolume], 250);
    EXPECT_EQ(p[kMicVolume], 64);

    OutputState setup;
    setup.lightbar_setup_on = setup.lightbar_setup_fade = true;
    // With both set, the setup byte is 1; fade without on gives 2.
    p = payload(setup);
    EXPECT_EQ(p[kValidFlags2], 0x02);
    EXPECT_EQ(p[kLightbarSetup], 1);
    setup.lightbar_setup_on = false;
    EXPECT_EQ(payload(setup)[kLightbarSetup], 2);

    OutputState leds;
    leds.player_leds_valid = leds.player_leds_flag = leds.led_brightness_valid = true;
    leds.player_leds = 0xFF;
    leds.led_brightness = 2;
    // player_leds is masked to five bits (0xFF gives 0x1F) and player_leds_flag adds 0x20, making
    // 0x3F.
    p = payload(leds);
    EXPECT_EQ(p[kValidFlags1], 0x10);
    EXPECT_EQ(p[kValidFlags2], 0x01);
    EXPECT_EQ(p[kLedBrightness], 2);
    EXPECT_EQ(p[kPlayerLeds], 0x3F);
    leds.player_leds_flag = false;
    EXPECT_EQ(payload(leds)[kPlayerLeds], 0x1F);

    OutputState misc;
    misc.mute_led_valid = misc.power_save_valid = misc.audio_control_valid = true;
    misc.mute_led = 1;
    misc.audio_control = 0x32;
    // power_save_valid writes only its flag bit; the power save byte stays 0 because no value is
    // set.
    p = payload(misc);
    EXPECT_EQ(p[kValidFlags0], 0x80);
    EXPECT_EQ(p[kValidFlags1], 0x03);
    EXPECT_EQ(p[kAudioControl], 0x32);
    EXPECT_EQ(p[kMuteLed], 1);
    EXPECT_EQ(p[kPowerSaveControl], 0);
}

// The right valid flag is 0x04 and the left is 0x08. A side without its flag stays all zero even
// when an effect is assigned.
TEST(OutputPayload, TriggerBlocksGoToTheirSides) {
    OutputState s;
    s.right_trigger_valid = true;
    s.right_trigger = TriggerEffect::feedback(0, 8);
    s.left_trigger = TriggerEffect::weapon(0, 0, 0);  // not valid: not written
    auto p = payload(s);
    EXPECT_EQ(p[kValidFlags0], 0x04);
    const auto block_at = [&](std::size_t at) {
        return std::vector<std::uint8_t>(p.begin() + static_cast<std::ptrdiff_t>(at),
                                         p.begin() + static_cast<std::ptrdiff_t>(at + kTriggerBlockLen));
    };
    const auto right = block_at(kRightTriggerBlock);
    EXPECT_EQ(right, (std::vector<std::uint8_t>{0x21, 0xFF, 0x03, 0xFF, 0xFF, 0xFF, 0x3F, 0, 0, 0, 0}));
    EXPECT_EQ(block_at(kLeftTriggerBlock), std::vector<std::uint8_t>(11, 0));

    s.left_trigger_valid = true;
    p = payload(s);
    EXPECT_EQ(p[kValidFlags0], 0x0C);
    const auto left = block_at(kLeftTriggerBlock);
    EXPECT_EQ(left, (std::vector<std::uint8_t>{0x25, 0x0C, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0}));
}

// Seventeen builds show the counter in the high nibble of the sequence byte wrapping on the 17th
// (16 becomes 0). The CRC uses seed 0xA2 over every byte before kBluetoothCrcOffset and is stored
// little-endian.
TEST(OutputReport, BluetoothFrameSequenceAndCrc) {
    OutputState s;
    s.lightbar_valid = true;
    s.lightbar_green = 0x42;
    std::vector<std::uint8_t> buffer(78);
    std::uint8_t sequence = 0;
    for (int i = 0; i < 17; ++i) {
        ASSERT_TRUE(build_output_report(s, Transport::Bluetooth, sequence, buffer).ok());
        EXPECT_EQ(buffer[kBluetoothSequenceOffset], (i % 16) << 4) << i;
        EXPECT_EQ(sequence, (i + 1) % 16);
    }
    EXPECT_EQ(buffer[0], 0x31);
    EXPECT_EQ(buffer[kBluetoothTagOffset], 0x10);
    EXPECT_EQ(buffer[kBluetoothPayloadOffset + kValidFlags1], valid1::kLightbar);
    EXPECT_EQ(buffer[kBluetoothPayloadOffset + kLightbarGreen], 0x42);
    EXPECT_EQ(common::load_le32(std::span(buffer).subspan<kBluetoothCrcOffset, 4>()),
              crc32_report(0xA2, std::span(buffer).first(kBluetoothCrcOffset)));
}

// A buffer one byte short fails with the needed and given sizes. It leaves both the buffer and the
// sequence counter unchanged, so nothing partial is sent and no sequence number is used up.
TEST(OutputReport, ShortBuffersSendNothing) {
    OutputState s;
    s.motors_valid = true;
    std::vector<std::uint8_t> bt(77, 0xEE);
    std::uint8_t sequence = 5;
    const auto built = build_output_report(s, Transport::Bluetooth, sequence, bt);
    ASSERT_FALSE(built.ok());
    EXPECT_EQ(built.error(), ReportParseError::buffer_too_small(78, 77));
    EXPECT_EQ(sequence, 5);
    EXPECT_EQ(bt, std::vector<std::uint8_t>(77, 0xEE));

    std::vector<std::uint8_t> usb(47, 0xEE);
    EXPECT_EQ(build_output_report(s, Transport::Usb, sequence, usb).error().to_string(),
              "output buffer too small: expected at least 48 bytes, got 47");
    EXPECT_EQ(usb, std::vector<std::uint8_t>(47, 0xEE));
}

}  // namespace
}  // namespace tindrale::protocol
