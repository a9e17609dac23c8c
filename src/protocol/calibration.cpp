/*
 * Turns feature report 0x05 into per-axis gyro scaling and picks the report 0x05 served to the
 * host. read_fields reads the signed 16-bit fields once, widened to 32 bits so sums and
 * differences cannot overflow; axis turns an axis's bias, plus and minus readings and the summed
 * speeds into the numerator and denominator that AxisCalibration::apply uses on each raw sample.
 */
#include "protocol/calibration.h"

#include <cstdlib>
#include <limits>

#include "common/byte_order.h"
#include "protocol/report_layout.h"

namespace tindrale::protocol {
namespace {

// Signed 16-bit fields of the calibration report, by byte offset.
struct Fields {
    std::int32_t pitch_bias, yaw_bias, roll_bias;
    std::int32_t pitch_plus, pitch_minus, yaw_plus, yaw_minus, roll_plus, roll_minus;
    std::int32_t speed_plus, speed_minus;
    std::int32_t acc_x_plus, acc_x_minus, acc_y_plus, acc_y_minus, acc_z_plus, acc_z_minus;
};

Fields read_fields(std::span<const std::uint8_t> r) {
    using namespace calibration_report;
    return Fields{
        common::load_le16s(r, kGyroPitchBias),  common::load_le16s(r, kGyroYawBias),    common::load_le16s(r, kGyroRollBias),
        common::load_le16s(r, kGyroPitchPlus),  common::load_le16s(r, kGyroPitchMinus), common::load_le16s(r, kGyroYawPlus),
        common::load_le16s(r, kGyroYawMinus),   common::load_le16s(r, kGyroRollPlus),   common::load_le16s(r, kGyroRollMinus),
        common::load_le16s(r, kGyroSpeedPlus),  common::load_le16s(r, kGyroSpeedMinus), common::load_le16s(r, kAccelXPlus),
        common::load_le16s(r, kAccelXMinus),    common::load_le16s(r, kAccelYPlus),     common::load_le16s(r, kAccelYMinus),
        common::load_le16s(r, kAccelZPlus),     common::load_le16s(r, kAccelZMinus),
    };
}

AxisCalibration axis(std::int32_t bias, std::int32_t plus, std::int32_t minus, std::int32_t speed2x) {
    // Example: bias 0, plus 8000, minus -8000 and speeds 540 and 540 give range 16000 and
    // numerator 1080 * 1024; a raw 8000 then reads 552960, which is 540 * 1024.
    const std::int32_t range = std::abs(plus - bias) + std::abs(minus - bias);
    // A zero range or speed sum gives the default scaling for that axis alone.
    if (range == 0 || speed2x == 0) return AxisCalibration{};
    // The controller's bias only shapes the range; the stored bias is always 0.
    return AxisCalibration{0, speed2x * 1024, range};
}

}  // namespace

std::int32_t AxisCalibration::apply(std::int32_t raw) const {
    if (denominator == 0) return 0;
    // 64-bit because the product can pass 32 bits: the default numerator 0x200000 times 32767 is
    // above 2^36.
    const std::int64_t scaled = (std::int64_t{raw} - bias) * std::int64_t{numerator};
    const std::int64_t q = scaled / denominator;  // truncates towards zero
    if (q > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (q < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(q);
}

std::array<std::int32_t, 3> Calibration::apply(const std::array<std::int16_t, 3>& raw_gyro) const {
    return {pitch.apply(raw_gyro[0]), yaw.apply(raw_gyro[1]), roll.apply(raw_gyro[2])};
}

namespace calibration {

Result<Calibration, ReportParseError> parse(std::span<const std::uint8_t> report) {
    // Emptiness is checked first so byte 0 can be read; the id check comes before the length
    // check, so a short report with a wrong id reports the id.
    if (report.empty()) return err(ReportParseError::too_short(kReportLen, 0));
    if (report[0] != kReportId) return err(ReportParseError::unexpected_report_id(report[0]));
    if (report.size() < kReportLen) return err(ReportParseError::too_short(kReportLen, report.size()));
    const Fields f = read_fields(report);
    // One speed sum scales all three axes.
    const std::int32_t speed2x = f.speed_plus + f.speed_minus;
    return Calibration{
        axis(f.pitch_bias, f.pitch_plus, f.pitch_minus, speed2x),
        axis(f.yaw_bias, f.yaw_plus, f.yaw_minus, speed2x),
        axis(f.roll_bias, f.roll_plus, f.roll_minus, speed2x),
    };
}

RawReport virtual_feature_report(const std::optional<RawReport>& raw) {
    if (!raw || (*raw)[0] != kReportId) return kFixedReport;
    const Fields f = read_fields(*raw);
    // Unlike parse, the bias is not looked at: the raw report is kept only if the speeds sum to
    // non-zero and every gyro and accelerometer plus/minus pair differs.
    const bool sound = f.speed_plus + f.speed_minus != 0 && f.pitch_plus != f.pitch_minus &&
                       f.yaw_plus != f.yaw_minus && f.roll_plus != f.roll_minus &&
                       f.acc_x_plus != f.acc_x_minus && f.acc_y_plus != f.acc_y_minus &&
                       f.acc_z_plus != f.acc_z_minus;
    return sound ? *raw : kFixedReport;
}

}  // namespace calibration
}  // namespace tindrale::protocol
