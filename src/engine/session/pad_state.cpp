/*
 * Builds a PadState from one decoded input report by copying each decoded field unchanged, except
 * that the gyro comes from the caller's calibrated values; sticks and raw_sticks both start as the
 * decoded stick bytes.
 */
#include "engine/session/pad_state.h"

namespace tindrale::engine {

PadState pad_state_from(const protocol::DecodedInput& in, const std::array<std::int32_t, 3>& calibrated_gyro) {
    PadState s;
    s.buttons = in.buttons;
    s.gyro = calibrated_gyro;
    s.sensor_timestamp = in.sensor_timestamp;
    s.gyro_raw = in.gyro_raw;
    s.accel = in.accel;
    s.touch = in.touch;
    s.raw_sticks = in.sticks;
    s.sticks = in.sticks;
    s.l2 = in.l2;
    s.r2 = in.r2;
    s.sequence = in.sequence;
    s.battery_percent = in.battery_percent;
    s.hat = in.hat;
    s.battery_state = in.battery_state;
    s.headphones = in.headphones;
    s.headset_mic = in.headset_mic;
    s.mic_muted = in.mic_muted;
    return s;
}

}  // namespace tindrale::engine
