/*
 * Tests three things in calibration: parse, virtual_feature_report and AxisCalibration::apply.
 * parse turns a 41-byte feature report into per-axis gyro scaling. virtual_feature_report passes a
 * usable report through and otherwise serves kFixedReport. The report helper builds reports from
 * 17 signed fields, so each test can change one field and see which axis or check it touches.
 */
#include "protocol/calibration.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <vector>

namespace tindrale::protocol {
namespace {

using calibration::RawReport;

// Bias 0, numerator 0x200000 (2097152) and denominator 32767: the values an axis falls back to.
constexpr AxisCalibration kFallback{0, 0x200000, 0x7FFF};

// A report with the given 17 signed 16-bit fields after the id.
RawReport report(const std::array<std::int16_t, 17>& fields) {
    // The report is value-initialised, so bytes 35 to 40 after the 17 fields stay zero.
    RawReport r{};
    r[0] = 0x05;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // Each field is written little-endian as its two's complement bit pattern; for example,
        // -10800 becomes D0 D5.
        const auto v = static_cast<std::uint16_t>(fields[i]);
        r[1 + 2 * i] = static_cast<std::uint8_t>(v);
        r[2 + 2 * i] = static_cast<std::uint8_t>(v >> 8);
    }
    return r;
}

// Biases, pitch/yaw/roll plus and minus, speed plus and minus, accelerometer plus and minus.
constexpr std::array<std::int16_t, 17> kTypical{
    -3, 5, 2, 8600, -8620, 8610, -8590, 8605, -8601, 540, 540, 8200, -8180, 8190, -8210, 8170, -8230};

TEST(Calibration, FixedReportBytes) {
    const std::vector<std::uint8_t> expected{
        0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x30, 0x2A, 0xD0, 0xD5, 0x30, 0x2A, 0xD0,
        0xD5, 0x30, 0x2A, 0xD0, 0xD5, 0x1C, 0x02, 0x1C, 0x02, 0x00, 0x20, 0x00, 0xE0, 0x00,
        0x20, 0x00, 0xE0, 0x00, 0x20, 0x00, 0xE0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::vector<std::uint8_t>(calibration::kFixedReport.begin(), calibration::kFixedReport.end()),
              expected);
    // The fixed values as fields: biases 0, gyro ±10800, speed 540 + 540, accelerometer ±8192.
    EXPECT_EQ(calibration::kFixedReport,
              report({0, 0, 0, 10800, -10800, 10800, -10800, 10800, -10800, 540, 540, 8192, -8192, 8192, -8192,
                      8192, -8192}));
}

TEST(Calibration, ParseScalesBySpeedOverRange) {
    const auto c = calibration::parse(report(kTypical));
    ASSERT_TRUE(c.ok());
    // range = |plus - bias| + |minus - bias|; numerator = (540 + 540) * 1024; bias stored as 0.
    EXPECT_EQ(c->pitch, (AxisCalibration{0, 1105920, 8603 + 8617}));
    EXPECT_EQ(c->yaw, (AxisCalibration{0, 1105920, 8605 + 8595}));
    EXPECT_EQ(c->roll, (AxisCalibration{0, 1105920, 8603 + 8603}));
}

TEST(Calibration, DegenerateAxesFallBackOnTheirOwn) {
    auto speed_zero = kTypical;
    // Speed plus and minus summing to 0 zeroes the numerator, so every axis falls back at once.
    speed_zero[9] = 300;
    speed_zero[10] = -300;
    const auto all = calibration::parse(report(speed_zero));
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(*all, (Calibration{kFallback, kFallback, kFallback}));

    auto yaw_at_bias = kTypical;
    // Yaw plus and minus both equal the yaw bias, so the yaw range is 0 and only yaw falls back.
    yaw_at_bias[5] = yaw_at_bias[6] = yaw_at_bias[1];
    const auto yaw = calibration::parse(report(yaw_at_bias));
    ASSERT_TRUE(yaw.ok());
    EXPECT_EQ(yaw->yaw, kFallback);
    EXPECT_NE(yaw->pitch, kFallback);
    EXPECT_NE(yaw->roll, kFallback);
}

TEST(Calibration, WrongIdOrShortReport) {
    auto r = report(kTypical);
    r[0] = 0x09;
    const auto wrong = calibration::parse(r);
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error().to_string(), "unexpected report id 0x09");
    const std::vector<std::uint8_t> short_report{0x05, 0x00, 0x00};
    EXPECT_EQ(calibration::parse(short_report).error(), ReportParseError::too_short(41, 3));
}

TEST(Calibration, ServedReport) {
    const RawReport typical = report(kTypical);
    EXPECT_EQ(calibration::virtual_feature_report(typical), typical);
    EXPECT_EQ(calibration::virtual_feature_report(std::nullopt), calibration::kFixedReport);

    // Each failing condition on its own gives the fixed report; such a report may still be
    // used by the session itself.
    auto roll_equal = kTypical;
    // Roll plus equal to roll minus still leaves a nonzero roll range of 8603 + 8603, so parse
    // succeeds, yet the served report falls back.
    roll_equal[8] = roll_equal[7];
    EXPECT_TRUE(calibration::parse(report(roll_equal)).ok());
    EXPECT_EQ(calibration::virtual_feature_report(report(roll_equal)), calibration::kFixedReport);
    // Fields 3 and 5 are pitch plus and yaw plus, and 11, 13 and 15 are the accelerometer plus
    // fields. Each case sets the following minus field equal to its plus field.
    for (std::size_t plus : {3u, 5u, 11u, 13u, 15u}) {
        auto equal = kTypical;
        equal[plus + 1] = equal[plus];
        EXPECT_EQ(calibration::virtual_feature_report(report(equal)), calibration::kFixedReport) << plus;
    }
    auto speed_zero = kTypical;
    speed_zero[10] = -540;
    EXPECT_EQ(calibration::virtual_feature_report(report(speed_zero)), calibration::kFixedReport);
    auto wrong_id = typical;
    wrong_id[0] = 0x06;
    EXPECT_EQ(calibration::virtual_feature_report(wrong_id), calibration::kFixedReport);
}

TEST(AxisCalibration, TruncatesAndSaturates) {
    // Fallback: full scale reads ±2048 degrees per second in 1/1024 units.
    EXPECT_EQ(kFallback.apply(32767), 2048 * 1024);
    EXPECT_EQ(kFallback.apply(-32767), -2048 * 1024);
    EXPECT_EQ(kFallback.apply(1), 64);  // 2097152 / 32767 = 64.0019…
    EXPECT_EQ(kFallback.apply(-1), -64);  // towards zero, not -65

    const AxisCalibration with_bias{10, 3, 2};
    // (15 - 10) × 3 / 2 = 7.5, truncated to 7; the bias is subtracted before scaling.
    EXPECT_EQ(with_bias.apply(15), 7);    // 15 / 2
    EXPECT_EQ(with_bias.apply(5), -7);    // -15 / 2

    const AxisCalibration huge{0, std::numeric_limits<std::int32_t>::max(), 1};
    // 32767 × (2^31 - 1) exceeds 32 bits, and the result is clamped to the int32 limits.
    EXPECT_EQ(huge.apply(32767), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(huge.apply(-32768), std::numeric_limits<std::int32_t>::min());
    // A zero denominator gives 0 whatever the input.
    EXPECT_EQ((AxisCalibration{0, 5, 0}).apply(100), 0);

    const Calibration c{kFallback, {0, 2, 1}, {0, -1, 1}};
    // The three components scale the inputs in order: 1 becomes 64, 2 × 2 = 4, and 3 × -1 = -3.
    EXPECT_EQ(c.apply({1, 2, 3}), (std::array<std::int32_t, 3>{64, 4, -3}));
}

}  // namespace
}  // namespace tindrale::protocol
