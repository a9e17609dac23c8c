#pragma once
// Controller output: the request record, its 47-byte payload and the USB 0x02 and Bluetooth 0x31
// framing. The byte layouts are in report_layout.h.

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/result.h"
#include "protocol/transport.h"
#include "protocol/report_error.h"
#include "protocol/report_layout.h"
#include "protocol/trigger_effect.h"

namespace tindrale::protocol {

// One output request. A value is sent only when its flag is set; everything else stays 0.
struct OutputState {
    bool motors_valid = false;
    bool headphone_volume_valid = false;
    bool speaker_volume_valid = false;
    bool mic_volume_valid = false;
    bool audio_control_valid = false;
    bool power_save_valid = false;
    bool mute_led_valid = false;
    bool lightbar_setup_fade = false;  // setup value 2
    bool lightbar_setup_on = false;    // setup value 1; wins over the fade
    bool lightbar_valid = false;
    bool player_leds_valid = false;
    bool led_brightness_valid = false;
    bool right_trigger_valid = false;
    bool left_trigger_valid = false;
    bool player_leds_flag = false;  // bit 5 of the player-LED byte

    std::uint8_t mute_led = 0;        // 0 off, 1 on, 2 pulsing
    std::uint8_t led_brightness = 0;  // 0 high, 1 medium, 2 low
    TriggerEffect right_trigger;
    TriggerEffect left_trigger;
    std::uint8_t left_motor = 0;
    std::uint8_t right_motor = 0;
    std::uint8_t headphone_volume = 0;  // sent capped at 127
    std::uint8_t speaker_volume = 0;
    std::uint8_t mic_volume = 0;  // sent capped at 64
    std::uint8_t audio_control = 0;
    std::uint8_t lightbar_red = 0;
    std::uint8_t lightbar_green = 0;
    std::uint8_t lightbar_blue = 0;
    std::uint8_t player_leds = 0;  // five LEDs in bits 0..4

    // Encodes the payload into `payload`, which is cleared first.
    void write_payload(std::span<std::uint8_t, kOutputPayloadLen> payload) const;

    bool operator==(const OutputState&) const = default;
};

// Builds one output report in `buffer`: the whole buffer is cleared, then framed as USB 0x02
// (payload at byte 1) or Bluetooth 0x31 (sequence nibble, 0x10, payload at byte 3, CRC with
// seed 0xA2 over bytes 0..73 at 74..77). The report goes out as the whole buffer. Over Bluetooth
// `sequence` (0..15) is used and then advanced modulo 16. A buffer shorter than the frame
// (48 or 78 bytes) is BufferTooSmall and is left untouched, and so is the sequence.
Result<void, ReportParseError> build_output_report(const OutputState& state, Transport transport,
                                                   std::uint8_t& sequence, std::span<std::uint8_t> buffer);

// The Bluetooth 0x31 frame alone, for a caller that keeps its own sequence: byte 1 is
// (sequence mod 16) << 4. Same buffer rules as above; nothing is advanced.
Result<void, ReportParseError> build_bluetooth_output_report(const OutputState& state, std::uint8_t sequence,
                                                             std::span<std::uint8_t> buffer);

}  // namespace tindrale::protocol
