/*
 * Pins the bytes that xusb_report and ds4_report build from an engine::PadState, the XUSB axis and
 * button helpers, and the packing of driver answers into a 64-bit slot value that xusb_feedback
 * and ds4_feedback unpack. Each test fills a state or a raw answer, calls one function and
 * compares bytes at the ds4_input offsets; field slices a report so a range can be compared with a
 * vector.
 */
#include <gtest/gtest.h>

#include <vector>

#include "protocol/input.h"
#include "vigem/records.h"

namespace tindrale::vigem {
namespace {

namespace bit = protocol::button;

// `len` bytes of `record` from `at`.
template <std::size_t N>
std::vector<std::uint8_t> field(const std::array<std::uint8_t, N>& record, std::size_t at, std::size_t len) {
    // Copies [at, at + len) into a vector; at + len must not exceed N, as the iterators are formed
    // unchecked.
    return {record.begin() + static_cast<std::ptrdiff_t>(at), record.begin() + static_cast<std::ptrdiff_t>(at + len)};
}

struct AxisCase {
    std::uint8_t v;
    std::int16_t x;
    std::int16_t y;
};

// Per the cases, 128 is the centre; below it X moves 256 per step (1 → -32512), above it X reaches
// 32767 at 255 (200 → 18576), and off centre Y is -X - 1 in each case, so 0 gives Y 32767.
TEST(XusbReport, StickAxesAreCentredSaturatedAndYInverted) {
    const AxisCase cases[] = {
        {0, -32768, 32767}, {1, -32512, 32511}, {127, -256, 255},
        {128, 0, 0},        {200, 18576, -18577}, {255, 32767, -32768},
    };
    for (const AxisCase& c : cases) {
        SCOPED_TRACE(int{c.v});
        EXPECT_EQ(xusb_axis_x(c.v), c.x);
        EXPECT_EQ(xusb_axis_y(c.v), c.y);
    }
}

TEST(XusbReport, HatAndButtonTable) {
    const std::uint16_t hats[] = {0x1, 0x9, 0x8, 0xA, 0x2, 0x6, 0x4, 0x5, 0x0, 0x0};
    // Diagonals combine two d-pad bits (hat 1 → 0x1 | 0x8 = 0x9); hats 8 and 9 set none.
    for (std::uint8_t h = 0; h < 10; ++h) EXPECT_EQ(xusb_buttons(0, h), hats[h]) << int{h};

    const std::pair<std::uint32_t, std::uint16_t> buttons[] = {
        {bit::kOptions, 0x0010}, {bit::kCreate, 0x0020}, {bit::kL3, 0x0040},     {bit::kR3, 0x0080},
        {bit::kL1, 0x0100},      {bit::kR1, 0x0200},     {bit::kPs, 0x0400},     {bit::kCross, 0x1000},
        {bit::kCircle, 0x2000},  {bit::kSquare, 0x4000}, {bit::kTriangle, 0x8000},
        // Not passed to the Xbox 360 pad.
        {bit::kL2, 0}, {bit::kR2, 0}, {bit::kTouchpad, 0}, {bit::kMute, 0}, {bit::kEdgeExtra, 0},
    };
    // kHatNone keeps the d-pad bits clear, so each result is the word for that one pad button
    // alone.
    for (const auto& [pad, xusb] : buttons) EXPECT_EQ(xusb_buttons(pad, protocol::kHatNone), xusb) << pad;
}

TEST(XusbReport, FieldsAtTheirOffsets) {
    engine::PadState s;
    s.buttons = bit::kCross | bit::kL1;
    s.hat = 3;  // down-right
    s.l2 = 0x12;
    s.r2 = 0xFE;
    s.sticks = {0, 255, 128, 127};
    // Buttons, the two triggers, then left X, left Y, right X, right Y.
    const std::array<std::uint8_t, 12> expected{0x0A, 0x11, 0x12, 0xFE, 0x00, 0x80, 0x00, 0x80, 0x00, 0x00, 0xFF, 0x00};
    EXPECT_EQ(xusb_report(s), expected);
}

struct TouchCase {
    protocol::TouchPoint touch;
    std::array<std::uint8_t, 4> bytes;
};

TEST(Ds4Report, TouchIsRescaledToThePadOfTheDualShock4) {
    // Each record is an id byte (0x80 when inactive) then 12-bit X and Y: x 1919 = 0x77F and y 942
    // = 0x3AE pack as 0x7F, 0x07 | 0xE0, 0x3A. An inactive touch zeroes the coordinates and drops
    // the id.
    const TouchCase cases[] = {
        {{1919, 1079, 5, true}, {0x05, 0x7F, 0xE7, 0x3A}},  // y 1079 -> 942
        {{0, 1078, 0x7F, true}, {0x7F, 0x00, 0xD0, 0x3A}},  // y 1078 -> 941
        {{1920, 0, 0xFF, true}, {0x7F, 0x7F, 0x07, 0x00}},  // x clamps to 1919, id to 7 bits
        {{4095, 4095, 1, true}, {0x01, 0x7F, 0xE7, 0x3A}},
        {{500, 600, 3, false}, {0x80, 0x00, 0x00, 0x00}},  // inactive
    };
    for (const TouchCase& c : cases) {
        engine::PadState s;
        s.touch = {c.touch, c.touch};
        const auto r = ds4_report(s, 0);
        const std::vector<std::uint8_t> expected(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(field(r, ds4_input::kTouch1, ds4_input::kTouchLen), expected) << c.touch.x << "," << c.touch.y;
        EXPECT_EQ(field(r, ds4_input::kTouch2, ds4_input::kTouchLen), expected);
    }
}

TEST(Ds4Report, BatteryLevelAndItsSpecialByte) {
    // Per these cases the level is percent / 10 capped at 10 (59 → 5, 255 → 10), and the status
    // byte is 0x10 plus that level.
    const std::array<std::uint8_t, 3> cases[] = {{100, 10, 0x1A}, {5, 0, 0x10}, {59, 5, 0x15}, {255, 10, 0x1A}};
    for (const auto& [percent, level, special] : cases) {
        engine::PadState s;
        s.battery_percent = percent;
        const auto r = ds4_report(s, 0);
        EXPECT_EQ(r[ds4_input::kBattery], level) << int{percent};
        EXPECT_EQ(r[ds4_input::kBatteryStatus], special) << int{percent};
    }
}

TEST(Ds4Report, SticksButtonsHatAndMotion) {
    engine::PadState s;
    s.sticks = {0, 255, 128, 7};
    s.hat = protocol::kHatNone;
    s.buttons = bit::kSquare | bit::kR3 | bit::kPs | bit::kTouchpad | bit::kMute;
    s.l2 = 9;
    s.r2 = 250;
    s.sensor_timestamp = 0x12345678;
    s.gyro_raw = {-1, 2, -300};
    s.accel = {8192, -8192, 0x1234};
    const auto r = ds4_report(s, 0x42);
    namespace f = ds4_input;
    EXPECT_EQ((std::array<std::uint8_t, 4>{r[f::kLeftStickX], r[f::kLeftStickY], r[f::kRightStickX], r[f::kRightStickY]}),
              (std::array<std::uint8_t, 4>{0, 255, 128, 7}));
    EXPECT_EQ(r[f::kButtons], 0x18);      // hat 8, square in bit 4
    EXPECT_EQ(r[f::kButtons + 1], 0x80);  // R3 in bit 15
    EXPECT_EQ(r[f::kSpecial], f::special_bits::kPs | f::special_bits::kTouchpadClick);
    EXPECT_EQ(r[f::kL2], 9);
    EXPECT_EQ(r[f::kR2], 250);
    EXPECT_EQ(field(r, f::kTimestamp, 2), (std::vector<std::uint8_t>{0x78, 0x56}));
    // Gyro, then accelerometer.
    const std::vector<std::uint8_t> motion{0xFF, 0xFF, 0x02, 0x00, 0xD4, 0xFE, 0x00, 0x20, 0x00, 0xE0, 0x34, 0x12};
    // Each value is a little-endian int16: -300 → D4 FE, 8192 → 00 20, -8192 → 00 E0; the
    // timestamp above keeps only its low bytes 78 56.
    EXPECT_EQ(field(r, f::kGyro, motion.size()), motion);
    EXPECT_EQ(r[f::kTouchPackets], 1);
    EXPECT_EQ(r[f::kPacketCounter], 0x42);
    // The gaps after the motion values and after the battery status, and the tail.
    const std::size_t motion_end = f::kAccel + 3 * 2;
    for (std::size_t i = motion_end; i < f::kBatteryStatus; ++i) EXPECT_EQ(r[i], 0) << i;
    for (std::size_t i = f::kBatteryStatus + 1; i < f::kTouchPackets; ++i) EXPECT_EQ(r[i], 0) << i;
    for (std::size_t i = f::kTail; i < r.size(); ++i) EXPECT_EQ(r[i], 0) << i;
}

TEST(FeedbackSlot, AnswersPackIntoOneWordAndUnpackAsFeedback) {
    const std::array<std::uint8_t, 12> xusb{12, 0, 0, 0, 1, 0, 0, 0, 0x40, 0x80, 0x02, 0x99};
    const std::uint64_t x = xusb_slot_value(xusb);
    // Answer bytes 8, 9 and 10 fill the slot's low three bytes and the 1 from bytes 4–7 fills bits
    // 24–31; byte 11 is dropped, and a zero slot yields no feedback.
    EXPECT_EQ(x, 0x01028040u);
    const auto xf = xusb_feedback(x);
    ASSERT_TRUE(xf);
    EXPECT_EQ(xf->rumble, (engine::TargetFeedback::Motors{0x40, 0x80}));
    EXPECT_FALSE(xf->lightbar || xf->player_leds || xf->left_trigger || xf->right_trigger);
    EXPECT_FALSE(xusb_feedback(0));

    // Small motor first in the answer; black still counts as an answer.
    const std::array<std::uint8_t, 16> ds4{16, 0, 0, 0, 1, 0, 0, 0, 0x11, 0x22, 0, 0, 0, 7, 7, 7};
    const std::uint64_t d = ds4_slot_value(ds4);
    // The slot swaps the motor bytes (byte 9, 0x22, lowest), keeps the three lightbar bytes and
    // puts the 1 in bits 40–47, so an all-black answer still gives a nonzero slot.
    EXPECT_EQ(d, 0x010000001122ull);
    const auto df = ds4_feedback(d);
    ASSERT_TRUE(df);
    EXPECT_EQ(df->rumble, (engine::TargetFeedback::Motors{0x22, 0x11}));
    EXPECT_EQ(df->lightbar, (std::array<std::uint8_t, 3>{0, 0, 0}));
    EXPECT_FALSE(ds4_feedback(0));
}

}  // namespace
}  // namespace tindrale::vigem
