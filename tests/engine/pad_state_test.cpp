/*
 * Checks that pad_state_from copies a decoded input report into a PadState field by field, with no
 * stick shaping: sticks and raw_sticks both equal the decoded sticks.
 */
#include "engine/session/pad_state.h"

#include <gtest/gtest.h>

namespace tindrale::engine {
namespace {

using protocol::BatteryState;
using protocol::DecodedInput;
namespace button = protocol::button;

TEST(PadState, CarriesTheDecodedValuesUnshaped) {
    DecodedInput in;
    in.buttons = button::kCross | button::kPs;
    in.hat = 2;
    in.sticks = {1, 2, 3, 4};
    in.l2 = 200;
    in.r2 = 7;
    in.sequence = 9;
    in.gyro_raw = {-1, 2, -3};
    in.accel = {4, -5, 6};
    in.sensor_timestamp = 0xDEADBEEF;
    in.touch[1] = {100, 200, 3, true};
    in.battery_percent = 55;
    in.battery_state = BatteryState::Charging;
    in.headset_mic = true;
    // The second argument becomes gyro while gyro_raw keeps the decoded values. headphones stays
    // false although headset_mic is set, so the two fields are independent.
    const PadState s = pad_state_from(in, {10, -20, 30});
    EXPECT_EQ(s.buttons, in.buttons);
    EXPECT_EQ(s.gyro, (std::array<std::int32_t, 3>{10, -20, 30}));
    EXPECT_EQ(s.raw_sticks, in.sticks);
    EXPECT_EQ(s.sticks, in.sticks);
    EXPECT_EQ(s.l2, 200);
    EXPECT_EQ(s.r2, 7);
    EXPECT_EQ(s.hat, 2);
    EXPECT_EQ(s.touch[1], in.touch[1]);
    EXPECT_EQ(s.sensor_timestamp, 0xDEADBEEFu);
    EXPECT_EQ(s.gyro_raw, in.gyro_raw);
    EXPECT_EQ(s.accel, in.accel);
    EXPECT_EQ(s.battery_state, BatteryState::Charging);
    EXPECT_TRUE(s.headset_mic);
    EXPECT_FALSE(s.headphones);
}

}  // namespace
}  // namespace tindrale::engine
