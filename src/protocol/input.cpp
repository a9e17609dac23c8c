/*
 * Decodes the controller's input reports and some feature reports. decode_input_report checks the
 * report id and length, for Bluetooth also the audio flag and CRC, then hands the input data after
 * the header to decode_input_data, which unpacks buttons, battery, headset flags, sticks,
 * triggers, hat, raw gyro and accelerometer, sensor timestamp and two touch points. The pairing
 * and firmware readers give zero or default values for a malformed report.
 */
#include "protocol/input.h"

#include <algorithm>

#include "common/byte_order.h"
#include "protocol/crc.h"

namespace tindrale::protocol {
namespace {

// The decoded button word takes the report's button bits in blocks: the face buttons of byte 7
// at bits 0..3, all of byte 8 at 4..11, the low system bits of byte 9 at 12..14 and the Edge's
// extra buttons at 15..18.
constexpr unsigned kFaceButtonsShift = 4;   // right shift of byte 7
// Byte 8 shifted left by four fills bits 4..11.
constexpr unsigned kShoulderButtonsShift = 4;
constexpr unsigned kSystemButtonsShift = 12;
constexpr unsigned kEdgeButtonsShift = 11;  // 4 -> 15
namespace face = input_data::hat_and_face_bits;
namespace shoulder = input_data::shoulder_and_stick_bits;
namespace system_buttons = input_data::system_bits;
constexpr std::uint8_t kSystemButtonMask = system_buttons::kPs | system_buttons::kTouchpadClick | system_buttons::kMute;

// These checks tie the decoded button constants to the shifts, so changing a shift or a bit
// constant without the other fails to compile.
static_assert(button::kSquare == face::kSquare >> kFaceButtonsShift);
static_assert(button::kTriangle == face::kTriangle >> kFaceButtonsShift);
static_assert(button::kL1 == std::uint32_t{shoulder::kL1} << kShoulderButtonsShift);
static_assert(button::kR3 == std::uint32_t{shoulder::kR3} << kShoulderButtonsShift);
static_assert(button::kPs == std::uint32_t{system_buttons::kPs} << kSystemButtonsShift);
static_assert(button::kMute == std::uint32_t{system_buttons::kMute} << kSystemButtonsShift);
static_assert(button::kEdgeExtra == std::uint32_t{system_buttons::kEdgeExtra} << kEdgeButtonsShift);

TouchPoint touch_point_at(std::span<const std::uint8_t> d, std::size_t at) {
    // first<4> needs four bytes from at; decode_input_data calls this only after its length check.
    return decode_touch_point(d.subspan(at).first<input_data::kTouchPointLen>());
}

}  // namespace

Battery decode_battery(std::uint8_t byte) {
    using namespace input_data::battery_bits;
    const unsigned level = byte & kLevelMask;
    const unsigned status = byte >> kStatusShift;
    // Level counts in tens plus five, capped: level 0 gives 5, 4 gives 45, 9 gives 95 and 10 or
    // more gives 100.
    const auto scaled = static_cast<std::uint8_t>(std::min(level * 10, 95u) + 5);
    switch (status) {
        case kStatusDischarging: return {scaled, BatteryState::Discharging};
        case kStatusCharging: return {scaled, BatteryState::Charging};
        // Full reports 100 whatever the level bits hold.
        case kStatusFull: return {100, BatteryState::Full};
        case kStatusVoltageError:
        case kStatusTemperatureError: return {0, BatteryState::Error};
        default: return {0, BatteryState::Unknown};
    }
}

TouchPoint decode_touch_point(std::span<const std::uint8_t, 4> t) {
    using namespace input_data::touch_bits;
    TouchPoint p;
    p.active = (t[0] & kInactive) == 0;
    p.id = t[0] & kIdMask;
    // Coordinates are 12-bit and share byte 2: bytes 0x80, 0x47, 0x1E give x = 0x80 + 7 * 256 =
    // 1920 and y = 4 + 30 * 16 = 484.
    p.x = static_cast<std::uint16_t>(t[1] + (t[2] & kLowNibble) * 256);
    p.y = static_cast<std::uint16_t>((t[2] >> 4) + t[3] * 16);
    return p;
}

Result<DecodedInput, ReportParseError> decode_input_data(std::span<const std::uint8_t> d, bool is_edge) {
    using namespace input_data;
    // d starts at the input data, not at the report id; only a lower bound is checked.
    if (d.size() < kInputDataLen) return err(ReportParseError::too_short(kInputDataLen, d.size()));
    DecodedInput in;

    const std::uint8_t hat_and_face = d[kHatAndFaceButtons];
    const std::uint8_t system_byte = d[kSystemButtons];
    // The right shift drops the hat in the low nibble.
    std::uint32_t buttons = hat_and_face >> kFaceButtonsShift;
    buttons |= std::uint32_t{d[kShoulderAndStickButtons]} << kShoulderButtonsShift;
    buttons |= (system_byte & std::uint32_t{kSystemButtonMask}) << kSystemButtonsShift;
    // For other controllers bits 15..18 stay clear whatever the byte holds.
    if (is_edge) buttons |= (system_byte & std::uint32_t{system_bits::kEdgeExtra}) << kEdgeButtonsShift;
    in.buttons = buttons;

    const Battery battery = decode_battery(d[kBattery]);
    in.battery_percent = battery.percent;
    in.battery_state = battery.state;

    const std::uint8_t headset = d[kHeadsetFlags];
    in.headphones = (headset & headset_bits::kHeadphones) != 0;
    in.headset_mic = (headset & headset_bits::kHeadsetMic) != 0;
    in.mic_muted = (headset & headset_bits::kMicMuted) != 0;

    in.sticks = {d[kLeftStickX], d[kLeftStickY], d[kRightStickX], d[kRightStickY]};
    in.l2 = d[kL2];
    in.r2 = d[kR2];
    in.sequence = d[kSequence];

    // Hat values above kHatNone are clamped to it, so a reserved value reads as no direction.
    in.hat = std::min<std::uint8_t>(hat_and_face & hat_and_face_bits::kHatMask, kHatNone);

    // Gyro values stay raw here; Calibration::apply takes them as they are.
    in.gyro_raw = {common::load_le16s(d, kGyroPitch), common::load_le16s(d, kGyroYaw), common::load_le16s(d, kGyroRoll)};
    in.accel = {common::load_le16s(d, kAccelX), common::load_le16s(d, kAccelY), common::load_le16s(d, kAccelZ)};
    in.sensor_timestamp = common::load_le32(d, kSensorTimestamp);

    in.touch[0] = touch_point_at(d, kTouchPoint1);
    in.touch[1] = touch_point_at(d, kTouchPoint2);
    return in;
}

bool bluetooth_crc_matches(std::span<const std::uint8_t> report) {
    // A short report is just a mismatch here, not an error.
    if (report.size() < kBluetoothInputReportLen) return false;
    const std::uint32_t stored = common::load_le32(report, kBluetoothCrcOffset);
    return crc32_report(kInputCrcSeed, report.first(kBluetoothCrcOffset)) == stored;
}

Result<DecodedInput, ReportParseError> decode_input_report(std::span<const std::uint8_t> report,
                                                           Transport transport, bool is_edge) {
    if (transport == Transport::Usb) {
        // The empty check comes first so byte 0 can be read.
        if (report.empty()) return err(ReportParseError::too_short(kUsbInputReportLen, 0));
        if (report[0] != kUsbInputReportId) return err(ReportParseError::unexpected_report_id(report[0]));
        if (report.size() < kUsbInputReportLen)
            return err(ReportParseError::too_short(kUsbInputReportLen, report.size()));
        return decode_input_data(report.subspan(kUsbInputDataOffset), is_edge);
    }

    if (report.empty()) return err(ReportParseError::too_short(kBluetoothInputReportLen, 0));
    // A Bluetooth report with the USB id is reported as minimal mode rather than as an unknown id.
    if (report[0] == kUsbInputReportId) return err(ReportParseError::bluetooth_minimal_mode());
    if (report[0] != kBluetoothInputReportId) return err(ReportParseError::unexpected_report_id(report[0]));
    if (report.size() < kBluetoothInputReportLen)
        return err(ReportParseError::too_short(kBluetoothInputReportLen, report.size()));
    // Audio-flagged reports are refused before any CRC is computed.
    if ((report[kBluetoothInputFlagsOffset] & kBluetoothAudioFlag) != 0)
        return err(ReportParseError::bluetooth_audio_report());
    const std::uint32_t stored = common::load_le32(report, kBluetoothCrcOffset);
    const std::uint32_t computed = crc32_report(kInputCrcSeed, report.first(kBluetoothCrcOffset));
    if (computed != stored) return err(ReportParseError::bad_crc(computed, stored));
    return decode_input_data(report.subspan(kBluetoothInputDataOffset), is_edge);
}

std::uint64_t mac_from_pairing_report(std::span<const std::uint8_t> report) {
    using namespace pairing_report;
    if (report.size() < kLen || report[0] != kReportId) return 0;
    std::uint64_t mac = 0;
    // Each byte shifts in at the bottom, so the first address byte ends most significant.
    for (std::size_t i = kAddress; i < kAddress + kAddressLen; ++i) mac = mac << 8 | report[i];
    return mac;
}

FirmwareInfo parse_firmware_report(std::span<const std::uint8_t> report) {
    FirmwareInfo info;
    using namespace firmware_report;
    // A short report or a wrong id returns a default FirmwareInfo.
    if (report.size() < kLen || report[0] != kReportId) return info;
    std::copy_n(report.begin() + kBuildDate, info.build_date.size(), info.build_date.begin());
    std::copy_n(report.begin() + kBuildTime, info.build_time.size(), info.build_time.begin());
    info.hardware_version = common::load_le32(report, kHardwareVersion);
    info.firmware_version = common::load_le32(report, kFirmwareVersion);
    return info;
}

}  // namespace tindrale::protocol
