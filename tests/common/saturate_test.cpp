/*
 * Tests the float-to-integer helpers. saturate_cast truncates toward zero, clamps to the target
 * range and maps NaN to zero. saturate_round rounds half away from zero before the same clamping,
 * round_half_away performs just that rounding, and limit_setting clamps a setting into its bounds
 * and takes the low bound for NaN. The static_asserts show the helpers also run in constant
 * expressions.
 */
#include "common/saturate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace tindrale::common {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(Saturate, CastTruncatesInRangeAndClampsOutside) {
    // One input with the result expected for each of three target types.
    struct Case {
        float in;
        std::int32_t i32;
        std::uint8_t u8;
        std::int16_t i16;
    };
    // -2147483647 - 1 spells INT32_MIN because the literal 2147483648 does not fit in int.
    // Negative inputs give 0 for uint8_t, and 256 exceeds uint8_t but fits int16_t.
    const Case cases[] = {
        {0.0f, 0, 0, 0},
        {1.9f, 1, 1, 1},
        {-1.9f, -1, 0, -1},
        {-0.5f, 0, 0, 0},
        {255.9f, 255, 255, 255},
        {256.0f, 256, 255, 256},
        {-40000.0f, -40000, 0, -32768},
        {40000.0f, 40000, 255, 32767},
        // 2^31 is the first float above INT32_MAX; the float just below it still fits.
        {2147483648.0f, 2147483647, 255, 32767},
        {2147483520.0f, 2147483520, 255, 32767},
        {-2147483648.0f, -2147483647 - 1, 0, -32768},
        {-3e38f, -2147483647 - 1, 0, -32768},
        {kInf, 2147483647, 255, 32767},
        {-kInf, -2147483647 - 1, 0, -32768},
        {kNaN, 0, 0, 0},
        {-kNaN, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(saturate_cast<std::int32_t>(c.in), c.i32);
        EXPECT_EQ(saturate_cast<std::uint8_t>(c.in), c.u8);
        EXPECT_EQ(saturate_cast<std::int16_t>(c.in), c.i16);
    }
}

TEST(Saturate, WideTypesAndDoubles) {
    EXPECT_EQ(saturate_cast<std::uint64_t>(1e30f), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(saturate_cast<std::int64_t>(-1e300), std::numeric_limits<std::int64_t>::min());
    // In double the .5 survives, and truncation keeps 4294967295, which is the uint32_t maximum.
    EXPECT_EQ(saturate_cast<std::uint32_t>(4294967295.5), 4294967295u);
    EXPECT_EQ(saturate_cast<std::uint32_t>(4294967294.5), 4294967294u);
    EXPECT_EQ(saturate_cast<std::int32_t>(std::numeric_limits<double>::quiet_NaN()), 0);
    static_assert(saturate_cast<std::uint8_t>(300.0f) == 255);
    // Truncation goes toward zero, so -7.9 gives -7, not -8.
    static_assert(saturate_cast<std::int8_t>(-7.9) == -7);
}

TEST(Saturate, RoundHalfAwayInDoubleToo) {
    // This is the largest double below 0.5. Adding 0.5 to it rounds up to 1.0 in double, so the
    // expected 0 rules out rounding that way.
    EXPECT_EQ(round_half_away(0.49999999999999994), 0.0);
    EXPECT_EQ(round_half_away(-2.5), -3.0);
    // 2^52 − 0.5 is the largest double with a fractional half, and it rounds up to 2^52.
    EXPECT_EQ(round_half_away(4503599627370495.5), 4503599627370496.0);
    // Values this large are already whole and come back unchanged.
    EXPECT_EQ(round_half_away(1e300), 1e300);
    static_assert(saturate_round<std::uint8_t>(254.5f) == 255);
    static_assert(round_half_away(-7.5f) == -8.0f);
}

TEST(Saturate, RoundGoesHalfAwayFromZero) {
    struct Case {
        float in;
        std::int32_t i32;
        std::uint8_t u8;
    };
    const Case cases[] = {
        {0.5f, 1, 1},         {1.5f, 2, 2},       {2.5f, 3, 3},          {-0.5f, -1, 0},
        {-2.5f, -3, 0},       {0.49999997f, 0, 0}, {-0.49999997f, 0, 0}, {95.5f, 96, 96},
        {254.5f, 255, 255},   {255.5f, 256, 255},  {8388607.5f, 8388608, 255},
        {16777215.0f, 16777215, 255}, {-1e10f, -2147483647 - 1, 0},
        {kInf, 2147483647, 255}, {-kInf, -2147483647 - 1, 0}, {kNaN, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(saturate_round<std::int32_t>(c.in), c.i32);
        EXPECT_EQ(saturate_round<std::uint8_t>(c.in), c.u8);
    }
}

TEST(LimitSetting, ClampsAndTakesTheLowEndForNaN) {
    struct Case {
        float in;
        float out;
    };
    const Case cases[] = {
        {0.3f, 0.3f}, {0.1f, 0.1f}, {5.0f, 5.0f}, {0.0999f, 0.1f}, {5.01f, 5.0f},
        {-kInf, 0.1f}, {kInf, 5.0f}, {kNaN, 0.1f}, {-kNaN, 0.1f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        // The bounds are 0.1 and 5.0, so 0.0999 rises to 0.1, infinities go to the nearer bound,
        // and NaN of either sign takes the low end.
        EXPECT_EQ(limit_setting(c.in, 0.1f, 5.0f), c.out);
    }
}

}  // namespace
}  // namespace tindrale::common
