#pragma once
// Controller input: USB report 0x01 and Bluetooth report 0x31 decoded into their fields, and the
// identity features 0x09 and 0x20. The byte layouts are in report_layout.h.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/result.h"
#include "protocol/transport.h"
#include "protocol/report_error.h"
#include "protocol/report_layout.h"

namespace tindrale::protocol {

enum class BatteryState : std::uint8_t { Discharging = 0, Charging = 1, Full = 2, Error = 3, Unknown = 4 };

struct TouchPoint {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint8_t id = 0;
    bool active = false;
    bool operator==(const TouchPoint&) const = default;
};

// Hat values; every nibble above 8 reads as kHatNone.
inline constexpr std::uint8_t kHatNone = 8;

struct HatDirections {
    bool up = false;
    bool down = false;
    bool left = false;
    bool right = false;

    bool operator==(const HatDirections&) const = default;
};

// The directions a hat value contains: up for 0, 1, 7; right for 1, 2, 3; down for 3, 4, 5;
// left for 5, 6, 7; none for 8 and above.
constexpr HatDirections directions_of_hat(std::uint8_t hat) {
    HatDirections d;
    if (hat > 7) return d;
    d.up = hat == 0 || hat == 1 || hat == 7;
    d.right = hat >= 1 && hat <= 3;
    d.down = hat >= 3 && hat <= 5;
    d.left = hat >= 5 && hat <= 7;
    return d;
}

// Bits of the decoded button word.
namespace button {
inline constexpr std::uint32_t kSquare = 1u << 0;
inline constexpr std::uint32_t kCross = 1u << 1;
inline constexpr std::uint32_t kCircle = 1u << 2;
inline constexpr std::uint32_t kTriangle = 1u << 3;
inline constexpr std::uint32_t kL1 = 1u << 4;
inline constexpr std::uint32_t kR1 = 1u << 5;
inline constexpr std::uint32_t kL2 = 1u << 6;
inline constexpr std::uint32_t kR2 = 1u << 7;
inline constexpr std::uint32_t kCreate = 1u << 8;
inline constexpr std::uint32_t kOptions = 1u << 9;
inline constexpr std::uint32_t kL3 = 1u << 10;
inline constexpr std::uint32_t kR3 = 1u << 11;
inline constexpr std::uint32_t kPs = 1u << 12;
inline constexpr std::uint32_t kTouchpad = 1u << 13;
inline constexpr std::uint32_t kMute = 1u << 14;
// The DualSense Edge's four extra buttons, bits 15..18.
inline constexpr std::uint32_t kEdgeExtra = 0xFu << 15;
}  // namespace button

// The fields of one input report as sent, before any shaping.
struct DecodedInput {
    std::uint32_t buttons = 0;
    std::uint8_t hat = kHatNone;
    std::array<std::uint8_t, 4> sticks{0x80, 0x80, 0x80, 0x80};  // left X, left Y, right X, right Y
    std::uint8_t l2 = 0;
    std::uint8_t r2 = 0;
    std::uint8_t sequence = 0;
    std::array<std::int16_t, 3> gyro_raw{};  // pitch, yaw, roll
    std::array<std::int16_t, 3> accel{};     // x, y, z
    std::uint32_t sensor_timestamp = 0;
    std::array<TouchPoint, 2> touch{};
    std::uint8_t battery_percent = 0;
    BatteryState battery_state = BatteryState::Unknown;
    bool headphones = false;
    bool headset_mic = false;
    bool mic_muted = false;
    bool operator==(const DecodedInput&) const = default;
};

struct Battery {
    std::uint8_t percent = 0;
    BatteryState state = BatteryState::Unknown;
    bool operator==(const Battery&) const = default;
};

// Battery status byte: level in bits 0..3, status in bits 4..7.
Battery decode_battery(std::uint8_t byte);

// One touch point from its four bytes.
TouchPoint decode_touch_point(std::span<const std::uint8_t, 4> bytes);

// Decodes the common data layout (starting at the data start of either transport). `data` must
// hold at least kInputDataLen bytes, else TooShort with data sizes. The Edge's extra buttons
// are taken only when `is_edge`.
Result<DecodedInput, ReportParseError> decode_input_data(std::span<const std::uint8_t> data, bool is_edge);

// Whether the CRC at bytes 74..77 of a Bluetooth report matches bytes 0..73 (seed 0xA1).
// False for reports shorter than 78 bytes.
bool bluetooth_crc_matches(std::span<const std::uint8_t> report);

// A whole input report as read: checks id, length, the audio flag and the CRC for the transport,
// then decodes the data. Bluetooth report 0x01 is BluetoothMinimalMode; a Bluetooth 0x31 with
// the audio flag is BluetoothAudioReport (checked before the CRC); BadCrc carries the computed
// CRC as expected and the stored one as got.
Result<DecodedInput, ReportParseError> decode_input_report(std::span<const std::uint8_t> report,
                                                           Transport transport, bool is_edge);

// Feature report 0x09 (pairing information): the controller's Bluetooth address, byte 1 most
// significant. 0 (unknown) when the report is shorter than 7 bytes or carries another id.
inline constexpr std::uint8_t kPairingReportId = pairing_report::kReportId;
std::uint64_t mac_from_pairing_report(std::span<const std::uint8_t> report);

// Feature report 0x20 (firmware information). All zero when the report is shorter than 32 bytes
// or carries another id.
inline constexpr std::uint8_t kFirmwareReportId = firmware_report::kReportId;
struct FirmwareInfo {
    std::array<char, 11> build_date{};
    std::array<char, 8> build_time{};
    std::uint32_t hardware_version = 0;
    std::uint32_t firmware_version = 0;
    bool operator==(const FirmwareInfo&) const = default;
};
FirmwareInfo parse_firmware_report(std::span<const std::uint8_t> report);

}  // namespace tindrale::protocol
