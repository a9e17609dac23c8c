#include "protocol/input.h"

#include <algorithm>

#include "protocol/crc.h"

namespace tindrale::protocol {

Battery decode_battery(std::uint8_t byte) {
    const unsigned level = byte & 0x0F;
    const unsigned status = byte >> 4;
    const auto scaled = static_cast<std::uint8_t>(std::min(level * 10, 95u) + 5);
    switch (status) {
        case 0: return {scaled, BatteryState::Discharging};
        case 1: return {scaled, BatteryState::Charging};
        case 2: return {100, BatteryState::Full};
        case 10:
        case 11: return {0, BatteryState::Error};
        default: return {0, BatteryState::Unknown};
    }
}

TouchPoint decode_touch_point(std::span<const std::uint8_t, 4> t) {
    TouchPoint p;
    p.active = (t[0] & 0x80) == 0;
    p.id = t[0] & 0x7F;
    p.x = static_cast<std::uint16_t>(t[1] + (t[2] & 0x0F) * 256);
    p.y = static_cast<std::uint16_t>((t[2] >> 4) + t[3] * 16);
    return p;
}

Result<DecodedInput, ReportParseError> decode_input_data(std::span<const std::uint8_t> d, bool is_edge) {
    if (d.size() < kInputDataLen) return err(ReportParseError::too_short(kInputDataLen, d.size()));
    DecodedInput in;

    const std::uint8_t b7 = d[7], b8 = d[8], b9 = d[9];
    std::uint32_t buttons = (b7 >> 4) & 0x0F;          // square, cross, circle, triangle
    buttons |= std::uint32_t{b8} << 4;                 // L1 .. R3
    buttons |= (b9 & 0x07u) << 12;                     // PS, touchpad click, mute
    if (is_edge) buttons |= (b9 & 0xF0u) << 11;        // Edge extra buttons 1..4
    in.buttons = buttons;

    const Battery battery = decode_battery(d[52]);
    in.battery_percent = battery.percent;
    in.battery_state = battery.state;

    in.headphones = (d[53] & 0x01) != 0;
    in.headset_mic = (d[53] & 0x02) != 0;
    in.mic_muted = (d[53] & 0x04) != 0;

    in.sticks = {d[0], d[1], d[2], d[3]};
    in.l2 = d[4];
    in.r2 = d[5];
    in.sequence = d[6];

    in.hat = std::min<std::uint8_t>(b7 & 0x0F, kHatNone);

    in.gyro_raw = {load_le16s(d, 15), load_le16s(d, 17), load_le16s(d, 19)};
    in.accel = {load_le16s(d, 21), load_le16s(d, 23), load_le16s(d, 25)};
    in.sensor_timestamp = load_le32(d, 27);

    in.touch[0] = decode_touch_point(d.subspan(32).first<4>());
    in.touch[1] = decode_touch_point(d.subspan(36).first<4>());
    return in;
}

bool bluetooth_crc_matches(std::span<const std::uint8_t> report) {
    if (report.size() < kBluetoothInputReportLen) return false;
    const std::uint32_t stored = load_le32(report, kBluetoothCrcOffset);
    return crc32_report(kInputCrcSeed, report.first(kBluetoothCrcOffset)) == stored;
}

Result<DecodedInput, ReportParseError> decode_input_report(std::span<const std::uint8_t> report,
                                                           hid::Transport transport, bool is_edge) {
    if (transport == hid::Transport::Usb) {
        if (report.empty()) return err(ReportParseError::too_short(kUsbInputReportLen, 0));
        if (report[0] != kUsbInputReportId) return err(ReportParseError::unexpected_report_id(report[0]));
        if (report.size() < kUsbInputReportLen)
            return err(ReportParseError::too_short(kUsbInputReportLen, report.size()));
        return decode_input_data(report.subspan(1), is_edge);
    }

    if (report.empty()) return err(ReportParseError::too_short(kBluetoothInputReportLen, 0));
    if (report[0] == kUsbInputReportId) return err(ReportParseError::bluetooth_minimal_mode());
    if (report[0] != kBluetoothInputReportId) return err(ReportParseError::unexpected_report_id(report[0]));
    if (report.size() < kBluetoothInputReportLen)
        return err(ReportParseError::too_short(kBluetoothInputReportLen, report.size()));
    if ((report[1] & kBluetoothAudioFlag) != 0) return err(ReportParseError::bluetooth_audio_report());
    const std::uint32_t stored = load_le32(report, kBluetoothCrcOffset);
    const std::uint32_t computed = crc32_report(kInputCrcSeed, report.first(kBluetoothCrcOffset));
    if (computed != stored) return err(ReportParseError::bad_crc(computed, stored));
    return decode_input_data(report.subspan(2), is_edge);
}

PadState pad_state_from(const DecodedInput& in, const std::array<std::int32_t, 3>& calibrated_gyro) {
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

std::uint64_t mac_from_pairing_report(std::span<const std::uint8_t> report) {
    if (report.size() < 7 || report[0] != kPairingReportId) return 0;
    std::uint64_t mac = 0;
    for (std::size_t i = 1; i <= 6; ++i) mac = mac << 8 | report[i];
    return mac;
}

FirmwareInfo parse_firmware_report(std::span<const std::uint8_t> report) {
    FirmwareInfo info;
    if (report.size() < 32 || report[0] != kFirmwareReportId) return info;
    std::copy_n(report.begin() + 1, info.build_date.size(), info.build_date.begin());
    std::copy_n(report.begin() + 12, info.build_time.size(), info.build_time.begin());
    info.hardware_version = load_le32(report, 24);
    info.firmware_version = load_le32(report, 28);
    return info;
}

}  // namespace tindrale::protocol
