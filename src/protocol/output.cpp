/*
 * Encodes an OutputState into the 47-byte output payload and wraps that payload in a USB 0x02 or
 * Bluetooth 0x31 frame. write_payload first zeroes the payload, then writes each validity bit and
 * its field only when the matching flag is set, so unflagged fields go out as 0.
 * build_output_report picks the framing by transport. The Bluetooth path goes through
 * build_bluetooth_output_report and advances the caller's sequence only when the build succeeds.
 * Both builders check the buffer size before writing anything.
 */
#include "protocol/output.h"

#include <algorithm>

#include "common/byte_order.h"
#include "protocol/crc.h"

namespace tindrale::protocol {

// The fill must come first, because every later write is conditional and any byte not written has
// to read as 0.
void OutputState::write_payload(std::span<std::uint8_t, kOutputPayloadLen> p) const {
    using namespace output_payload;
    std::fill(p.begin(), p.end(), std::uint8_t{0});

    std::uint8_t flags0 = 0;
    if (motors_valid) flags0 |= valid0::kMotors;
    if (right_trigger_valid) flags0 |= valid0::kRightTrigger;
    if (left_trigger_valid) flags0 |= valid0::kLeftTrigger;
    if (headphone_volume_valid) flags0 |= valid0::kHeadphoneVolume;
    if (speaker_volume_valid) flags0 |= valid0::kSpeakerVolume;
    if (mic_volume_valid) flags0 |= valid0::kMicVolume;
    if (audio_control_valid) flags0 |= valid0::kAudioControl;
    p[kValidFlags0] = flags0;

    std::uint8_t flags1 = 0;
    if (mute_led_valid) flags1 |= valid1::kMuteLed;
    if (power_save_valid) flags1 |= valid1::kPowerSave;
    if (lightbar_valid) flags1 |= valid1::kLightbar;
    if (player_leds_valid) flags1 |= valid1::kPlayerLeds;
    p[kValidFlags1] = flags1;

    // Motors set two bits in the first flags byte (0x03) and also the motor bit of the third flags
    // byte further down.
    if (motors_valid) {
        p[kRightMotor] = right_motor;
        p[kLeftMotor] = left_motor;
    }
    // Volumes are capped here, not in the state. For example, a headphone_volume of 200 goes out
    // as 127, and a mic_volume of 100 goes out as 64.
    if (headphone_volume_valid) p[kHeadphoneVolume] = std::min(headphone_volume, kHeadphoneVolumeMax);
    if (speaker_volume_valid) p[kSpeakerVolume] = speaker_volume;
    if (mic_volume_valid) p[kMicVolume] = std::min(mic_volume, kMicVolumeMax);
    if (audio_control_valid) p[kAudioControl] = audio_control;
    if (mute_led_valid) p[kMuteLed] = mute_led;
    // kPowerSaveControl stays 0 also when power_save_valid.
    if (right_trigger_valid) encode_trigger_effect(right_trigger, p.subspan<kRightTriggerBlock, kTriggerBlockLen>());
    if (left_trigger_valid) encode_trigger_effect(left_trigger, p.subspan<kLeftTriggerBlock, kTriggerBlockLen>());

    // If both setup flags are set, the "on" value 1 is written rather than the fade value 2.
    const bool setup = lightbar_setup_on || lightbar_setup_fade;
    std::uint8_t flags2 = 0;
    if (led_brightness_valid) flags2 |= valid2::kLedBrightness;
    if (setup) flags2 |= valid2::kLightbarSetup;
    if (motors_valid) flags2 |= valid2::kMotors;
    p[kValidFlags2] = flags2;
    if (setup) p[kLightbarSetup] = lightbar_setup_on ? kLightbarSetupOn : kLightbarSetupFade;
    if (led_brightness_valid) p[kLedBrightness] = led_brightness;
    // The mask clears bit 5, so the addition acts like a bitwise OR. For example, 0xFF with the
    // flag set gives 0x1F + 0x20 = 0x3F.
    if (player_leds_valid)
        p[kPlayerLeds] = static_cast<std::uint8_t>((player_leds & kPlayerLedMask) + (player_leds_flag ? kPlayerLedFlag : 0));
    if (lightbar_valid) {
        p[kLightbarRed] = lightbar_red;
        p[kLightbarGreen] = lightbar_green;
        p[kLightbarBlue] = lightbar_blue;
    }
}

Result<void, ReportParseError> build_bluetooth_output_report(const OutputState& state, std::uint8_t sequence,
                                                             std::span<std::uint8_t> buffer) {
    // The size check runs before the fill, so a short buffer is returned unchanged.
    if (buffer.size() < kBluetoothOutputReportLen)
        return err(ReportParseError::buffer_too_small(kBluetoothOutputReportLen, buffer.size()));
    // The whole buffer is cleared, including any bytes beyond the 78-byte frame.
    std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
    buffer[0] = kBluetoothOutputReportId;
    // Only the low nibble of the sequence is kept, moved into the high nibble. For example, a
    // sequence of 0x13 gives 0x30.
    buffer[kBluetoothSequenceOffset] = static_cast<std::uint8_t>((sequence & 0x0F) << 4);
    buffer[kBluetoothTagOffset] = kBluetoothOutputTag;
    state.write_payload(buffer.subspan<kBluetoothPayloadOffset, kOutputPayloadLen>());
    // The CRC must be computed last, because it covers bytes 0..73, including the payload just
    // written. It is stored little-endian at 74..77.
    common::store_le32(buffer.subspan<kBluetoothCrcOffset, kCrcLen>(),
               crc32_report(kOutputCrcSeed, buffer.first(kBluetoothCrcOffset)));
    return {};
}

Result<void, ReportParseError> build_output_report(const OutputState& state, Transport transport,
                                                   std::uint8_t& sequence, std::span<std::uint8_t> buffer) {
    if (transport == Transport::Bluetooth) {
        auto built = build_bluetooth_output_report(state, sequence, buffer);
        // A failed build leaves the sequence unchanged. After a success it wraps from 15 to 0.
        if (built) sequence = static_cast<std::uint8_t>((sequence + 1) % 16);
        return built;
    }
    // The USB frame has no sequence and no CRC, so the sequence argument is not touched on this
    // path.
    if (buffer.size() < kUsbOutputReportLen)
        return err(ReportParseError::buffer_too_small(kUsbOutputReportLen, buffer.size()));
    std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
    buffer[0] = kUsbOutputReportId;
    state.write_payload(buffer.subspan<kUsbPayloadOffset, kOutputPayloadLen>());
    return {};
}

}  // namespace tindrale::protocol
