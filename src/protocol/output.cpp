#include "protocol/output.h"

#include <algorithm>

#include "protocol/crc.h"
#include "protocol/input.h"

namespace tindrale::protocol {

void OutputState::write_payload(std::span<std::uint8_t, kOutputPayloadLen> p) const {
    std::fill(p.begin(), p.end(), std::uint8_t{0});

    std::uint8_t flags0 = 0;
    if (motors_valid) flags0 |= 0x01 | 0x02;
    if (right_trigger_valid) flags0 |= 0x04;
    if (left_trigger_valid) flags0 |= 0x08;
    if (headphone_volume_valid) flags0 |= 0x10;
    if (speaker_volume_valid) flags0 |= 0x20;
    if (mic_volume_valid) flags0 |= 0x40;
    if (audio_control_valid) flags0 |= 0x80;
    p[0] = flags0;

    std::uint8_t flags1 = 0;
    if (mute_led_valid) flags1 |= 0x01;
    if (power_save_valid) flags1 |= 0x02;
    if (lightbar_valid) flags1 |= 0x04;
    if (player_leds_valid) flags1 |= 0x10;
    p[1] = flags1;

    if (motors_valid) {
        p[2] = right_motor;
        p[3] = left_motor;
    }
    if (headphone_volume_valid) p[4] = std::min<std::uint8_t>(headphone_volume, 127);
    if (speaker_volume_valid) p[5] = speaker_volume;
    if (mic_volume_valid) p[6] = std::min<std::uint8_t>(mic_volume, 64);
    if (audio_control_valid) p[7] = audio_control;
    if (mute_led_valid) p[8] = mute_led;
    // p[9]: power-save control, always 0.
    if (right_trigger_valid) encode_trigger_effect(right_trigger, p.subspan<10, kTriggerBlockLen>());
    if (left_trigger_valid) encode_trigger_effect(left_trigger, p.subspan<21, kTriggerBlockLen>());

    const bool setup = lightbar_setup_on || lightbar_setup_fade;
    std::uint8_t flags2 = 0;
    if (led_brightness_valid) flags2 |= 0x01;
    if (setup) flags2 |= 0x02;
    if (motors_valid) flags2 |= 0x04;
    p[38] = flags2;
    if (setup) p[41] = lightbar_setup_on ? 1 : 2;
    if (led_brightness_valid) p[42] = led_brightness;
    if (player_leds_valid) p[43] = static_cast<std::uint8_t>((player_leds & 0x1F) + (player_leds_flag ? 0x20 : 0));
    if (lightbar_valid) {
        p[44] = lightbar_red;
        p[45] = lightbar_green;
        p[46] = lightbar_blue;
    }
}

Result<void, ReportParseError> build_bluetooth_output_report(const OutputState& state, std::uint8_t sequence,
                                                             std::span<std::uint8_t> buffer) {
    if (buffer.size() < kBluetoothOutputReportLen)
        return err(ReportParseError::buffer_too_small(kBluetoothOutputReportLen, buffer.size()));
    std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
    buffer[0] = kBluetoothOutputReportId;
    buffer[1] = static_cast<std::uint8_t>((sequence & 0x0F) << 4);
    buffer[2] = 0x10;
    state.write_payload(buffer.subspan<kBluetoothPayloadOffset, kOutputPayloadLen>());
    store_le32(buffer.subspan<kBluetoothCrcOffset, 4>(),
               crc32_report(kOutputCrcSeed, buffer.first(kBluetoothCrcOffset)));
    return {};
}

Result<void, ReportParseError> build_output_report(const OutputState& state, hid::Transport transport,
                                                   std::uint8_t& sequence, std::span<std::uint8_t> buffer) {
    if (transport == hid::Transport::Bluetooth) {
        auto built = build_bluetooth_output_report(state, sequence, buffer);
        if (built) sequence = static_cast<std::uint8_t>((sequence + 1) % 16);
        return built;
    }
    if (buffer.size() < kUsbOutputReportLen)
        return err(ReportParseError::buffer_too_small(kUsbOutputReportLen, buffer.size()));
    std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
    buffer[0] = kUsbOutputReportId;
    state.write_payload(buffer.subspan<kUsbPayloadOffset, kOutputPayloadLen>());
    return {};
}

}  // namespace tindrale::protocol
