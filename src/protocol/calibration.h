#pragma once
// Gyro calibration from feature report 0x05, and the calibration report that the virtual
// DualSense serves to its host.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "common/result.h"
#include "protocol/report_error.h"
#include "protocol/report_layout.h"

namespace tindrale::protocol {

struct AxisCalibration {
    std::int32_t bias = 0;
    std::int32_t numerator = 0x200000;
    std::int32_t denominator = 0x7FFF;

    // (raw - bias) * numerator / denominator in 64-bit arithmetic, truncated towards zero and
    // saturated to 32 bits. A zero denominator (never produced by parse) gives 0.
    std::int32_t apply(std::int32_t raw) const;
    bool operator==(const AxisCalibration&) const = default;
};

// Gyro pitch, yaw and roll. The defaults are the fallback: a full-scale raw value (±32767)
// reads ±2048 degrees per second, in 1/1024 degree per second.
struct Calibration {
    AxisCalibration pitch;
    AxisCalibration yaw;
    AxisCalibration roll;

    // Calibrated pitch, yaw, roll from the raw gyro values.
    std::array<std::int32_t, 3> apply(const std::array<std::int16_t, 3>& raw_gyro) const;
    bool operator==(const Calibration&) const = default;
};

namespace calibration {

inline constexpr std::uint8_t kReportId = 0x05;
inline constexpr std::size_t kReportLen = calibration_report::kLen;
using RawReport = std::array<std::uint8_t, kReportLen>;

// The report served when the controller's own is missing or degenerate.
inline constexpr RawReport kFixedReport{
    0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x30, 0x2A, 0xD0, 0xD5, 0x30, 0x2A, 0xD0,
    0xD5, 0x30, 0x2A, 0xD0, 0xD5, 0x1C, 0x02, 0x1C, 0x02, 0x00, 0x20, 0x00, 0xE0, 0x00,
    0x20, 0x00, 0xE0, 0x00, 0x20, 0x00, 0xE0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

// Parses the 41 report bytes. Byte 0 must be 0x05 (UnexpectedReportId otherwise); a shorter
// input is TooShort. A degenerate axis takes the fallback values on its own.
Result<Calibration, ReportParseError> parse(std::span<const std::uint8_t> report);

// The feature report 0x05 that the virtual DualSense answers: the controller's raw report when
// it is present and sound, else kFixedReport.
RawReport virtual_feature_report(const std::optional<RawReport>& raw);

}  // namespace calibration
}  // namespace tindrale::protocol
