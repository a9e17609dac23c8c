#pragma once
// Byte layouts of the controller's input reports, its 47-byte output payload with the framing
// around both, the 11-byte trigger-effect block, and the identity feature reports: one named
// offset per field and one named constant per flag bit. The decoders and encoders read and write
// through these names, and so does anything that has to produce the same bytes.

#include <cstddef>
#include <cstdint>

namespace tindrale::protocol {

// ---- Input reports: framing (offsets from byte 0, the report id) ----

inline constexpr std::uint8_t kUsbInputReportId = 0x01;
inline constexpr std::uint8_t kBluetoothInputReportId = 0x31;
inline constexpr std::size_t kUsbInputReportLen = 64;
inline constexpr std::size_t kBluetoothInputReportLen = 78;
inline constexpr std::size_t kUsbInputDataOffset = 1;
// Byte 1 of a Bluetooth 0x31 report holds flags; its data start one byte later.
inline constexpr std::size_t kBluetoothInputFlagsOffset = 1;
inline constexpr std::size_t kBluetoothInputDataOffset = 2;
// Bit 1 of the Bluetooth flags byte: microphone audio instead of input.
inline constexpr std::uint8_t kBluetoothAudioFlag = 0x02;
// Every Bluetooth report of 78 bytes carries the CRC of bytes 0..73 at 74..77.
inline constexpr std::size_t kBluetoothCrcOffset = 74;
inline constexpr std::size_t kCrcLen = 4;

// ---- Input data (offsets from the data start; the same for both transports) ----

namespace input_data {
inline constexpr std::size_t kLeftStickX = 0;
inline constexpr std::size_t kLeftStickY = 1;
inline constexpr std::size_t kRightStickX = 2;
inline constexpr std::size_t kRightStickY = 3;
inline constexpr std::size_t kL2 = 4;
inline constexpr std::size_t kR2 = 5;
inline constexpr std::size_t kSequence = 6;
inline constexpr std::size_t kHatAndFaceButtons = 7;
inline constexpr std::size_t kShoulderAndStickButtons = 8;
inline constexpr std::size_t kSystemButtons = 9;
// 10..14 unused.
inline constexpr std::size_t kGyroPitch = 15;  // three signed 16-bit values: pitch, yaw, roll
inline constexpr std::size_t kGyroYaw = 17;
inline constexpr std::size_t kGyroRoll = 19;
inline constexpr std::size_t kAccelX = 21;  // three signed 16-bit values: x, y, z
inline constexpr std::size_t kAccelY = 23;
inline constexpr std::size_t kAccelZ = 25;
inline constexpr std::size_t kSensorTimestamp = 27;  // unsigned 32-bit
// 31 unused.
inline constexpr std::size_t kTouchPoint1 = 32;
inline constexpr std::size_t kTouchPoint2 = 36;
inline constexpr std::size_t kTouchPointLen = 4;
// 40..51 unused.
inline constexpr std::size_t kBattery = 52;
inline constexpr std::size_t kHeadsetFlags = 53;
// The decoders read up to the headset flags; later bytes are unused.
inline constexpr std::size_t kLen = 54;

static_assert(kAccelX == kGyroRoll + 2 && kSensorTimestamp == kAccelZ + 2);
static_assert(kTouchPoint2 == kTouchPoint1 + kTouchPointLen);
static_assert(kHeadsetFlags + 1 == kLen);

namespace hat_and_face_bits {
inline constexpr std::uint8_t kHatMask = 0x0F;  // 0 up, clockwise to 7 up-left; 8 and above none
inline constexpr std::uint8_t kSquare = 0x10;
inline constexpr std::uint8_t kCross = 0x20;
inline constexpr std::uint8_t kCircle = 0x40;
inline constexpr std::uint8_t kTriangle = 0x80;
}  // namespace hat_and_face_bits

namespace shoulder_and_stick_bits {
inline constexpr std::uint8_t kL1 = 0x01;
inline constexpr std::uint8_t kR1 = 0x02;
inline constexpr std::uint8_t kL2 = 0x04;
inline constexpr std::uint8_t kR2 = 0x08;
inline constexpr std::uint8_t kCreate = 0x10;
inline constexpr std::uint8_t kOptions = 0x20;
inline constexpr std::uint8_t kL3 = 0x40;
inline constexpr std::uint8_t kR3 = 0x80;
}  // namespace shoulder_and_stick_bits

namespace system_bits {
inline constexpr std::uint8_t kPs = 0x01;
inline constexpr std::uint8_t kTouchpadClick = 0x02;
inline constexpr std::uint8_t kMute = 0x04;
// Bit 3 is not a button.
inline constexpr std::uint8_t kEdgeExtra = 0xF0;  // the DualSense Edge's four extra buttons
}  // namespace system_bits

namespace headset_bits {
inline constexpr std::uint8_t kHeadphones = 0x01;
inline constexpr std::uint8_t kHeadsetMic = 0x02;
inline constexpr std::uint8_t kMicMuted = 0x04;
}  // namespace headset_bits

namespace battery_bits {
inline constexpr std::uint8_t kLevelMask = 0x0F;
inline constexpr unsigned kStatusShift = 4;
inline constexpr unsigned kStatusDischarging = 0;
inline constexpr unsigned kStatusCharging = 1;
inline constexpr unsigned kStatusFull = 2;
inline constexpr unsigned kStatusVoltageError = 10;
inline constexpr unsigned kStatusTemperatureError = 11;
}  // namespace battery_bits

// Touch point bytes: flags and id, x low byte, x high nibble and y low nibble, y high byte.
namespace touch_bits {
inline constexpr std::uint8_t kInactive = 0x80;  // set: no finger
inline constexpr std::uint8_t kIdMask = 0x7F;
inline constexpr std::uint8_t kLowNibble = 0x0F;
}  // namespace touch_bits
}  // namespace input_data

inline constexpr std::size_t kInputDataLen = input_data::kLen;
static_assert(kUsbInputDataOffset + kInputDataLen <= kUsbInputReportLen);
static_assert(kBluetoothInputDataOffset + kInputDataLen <= kBluetoothCrcOffset);
static_assert(kBluetoothCrcOffset + kCrcLen == kBluetoothInputReportLen);

// ---- Trigger-effect block (11 bytes, one per trigger in the output payload) ----

inline constexpr std::size_t kTriggerBlockLen = 11;

namespace trigger_block {
inline constexpr std::size_t kMode = 0;
inline constexpr std::size_t kZoneMask = 1;    // 10 bits, low byte first
inline constexpr std::size_t kZoneValues = 3;  // 3 bits per zone, 30 bits, low byte first
// Modes with a start and an end zone instead keep single bytes from byte 3: up to two 3-bit
// values (strength and snap, the two feet, the two amplitudes), then frequency and period.
inline constexpr std::size_t kStrengths = 3;
inline constexpr std::size_t kFrequency = 4;
inline constexpr std::size_t kPeriod = 5;
inline constexpr std::size_t kVibrationFrequency = 9;
static_assert(kVibrationFrequency < kTriggerBlockLen);

inline constexpr std::uint8_t kModeOff = 0x05;
inline constexpr std::uint8_t kModeZones = 0x21;  // a value per zone: feedback and slope
inline constexpr std::uint8_t kModeBow = 0x22;
inline constexpr std::uint8_t kModeGalloping = 0x23;
inline constexpr std::uint8_t kModeWeapon = 0x25;
inline constexpr std::uint8_t kModeVibration = 0x26;
inline constexpr std::uint8_t kModeMachine = 0x27;
}  // namespace trigger_block

// ---- Output reports: the 47-byte payload and its framing ----

inline constexpr std::size_t kOutputPayloadLen = 47;
inline constexpr std::uint8_t kUsbOutputReportId = 0x02;
inline constexpr std::uint8_t kBluetoothOutputReportId = 0x31;
inline constexpr std::size_t kUsbOutputReportLen = 48;
inline constexpr std::size_t kBluetoothOutputReportLen = 78;
inline constexpr std::size_t kUsbPayloadOffset = 1;
// Bluetooth: the sequence (0..15) in the high nibble of byte 1, a fixed tag in byte 2.
inline constexpr std::size_t kBluetoothSequenceOffset = 1;
inline constexpr std::size_t kBluetoothTagOffset = 2;
inline constexpr std::uint8_t kBluetoothOutputTag = 0x10;
inline constexpr std::size_t kBluetoothPayloadOffset = 3;

static_assert(kUsbPayloadOffset + kOutputPayloadLen == kUsbOutputReportLen);
static_assert(kBluetoothPayloadOffset + kOutputPayloadLen <= kBluetoothCrcOffset);
static_assert(kBluetoothCrcOffset + kCrcLen == kBluetoothOutputReportLen);

namespace output_payload {
inline constexpr std::size_t kValidFlags0 = 0;
inline constexpr std::size_t kValidFlags1 = 1;
inline constexpr std::size_t kRightMotor = 2;
inline constexpr std::size_t kLeftMotor = 3;
inline constexpr std::size_t kHeadphoneVolume = 4;
inline constexpr std::size_t kSpeakerVolume = 5;
inline constexpr std::size_t kMicVolume = 6;
inline constexpr std::size_t kAudioControl = 7;
inline constexpr std::size_t kMuteLed = 8;
inline constexpr std::size_t kPowerSaveControl = 9;  // always sent as 0
inline constexpr std::size_t kRightTriggerBlock = 10;
inline constexpr std::size_t kLeftTriggerBlock = 21;
// 32..37 unused.
inline constexpr std::size_t kValidFlags2 = 38;
// 39, 40 unused.
inline constexpr std::size_t kLightbarSetup = 41;
inline constexpr std::size_t kLedBrightness = 42;
inline constexpr std::size_t kPlayerLeds = 43;
inline constexpr std::size_t kLightbarRed = 44;
inline constexpr std::size_t kLightbarGreen = 45;
inline constexpr std::size_t kLightbarBlue = 46;

static_assert(kLeftTriggerBlock == kRightTriggerBlock + kTriggerBlockLen);
static_assert(kLeftTriggerBlock + kTriggerBlockLen <= kValidFlags2);
static_assert(kLightbarBlue + 1 == kOutputPayloadLen);

namespace valid0 {
inline constexpr std::uint8_t kMotors = 0x01 | 0x02;  // both bits go together
inline constexpr std::uint8_t kRightTrigger = 0x04;
inline constexpr std::uint8_t kLeftTrigger = 0x08;
inline constexpr std::uint8_t kHeadphoneVolume = 0x10;
inline constexpr std::uint8_t kSpeakerVolume = 0x20;
inline constexpr std::uint8_t kMicVolume = 0x40;
inline constexpr std::uint8_t kAudioControl = 0x80;
}  // namespace valid0

namespace valid1 {
inline constexpr std::uint8_t kMuteLed = 0x01;
inline constexpr std::uint8_t kPowerSave = 0x02;
inline constexpr std::uint8_t kLightbar = 0x04;
inline constexpr std::uint8_t kPlayerLeds = 0x10;
}  // namespace valid1

namespace valid2 {
inline constexpr std::uint8_t kLedBrightness = 0x01;
inline constexpr std::uint8_t kLightbarSetup = 0x02;
inline constexpr std::uint8_t kMotors = 0x04;  // set whenever the motors are sent
}  // namespace valid2

inline constexpr std::uint8_t kLightbarSetupOn = 1;
inline constexpr std::uint8_t kLightbarSetupFade = 2;
inline constexpr std::uint8_t kPlayerLedMask = 0x1F;
inline constexpr std::uint8_t kPlayerLedFlag = 0x20;
inline constexpr std::uint8_t kHeadphoneVolumeMax = 127;
inline constexpr std::uint8_t kMicVolumeMax = 64;
}  // namespace output_payload

// ---- Calibration feature report 0x05 (41 bytes; signed 16-bit values, little-endian) ----

namespace calibration_report {
inline constexpr std::size_t kGyroPitchBias = 1;
inline constexpr std::size_t kGyroYawBias = 3;
inline constexpr std::size_t kGyroRollBias = 5;
inline constexpr std::size_t kGyroPitchPlus = 7;
inline constexpr std::size_t kGyroPitchMinus = 9;
inline constexpr std::size_t kGyroYawPlus = 11;
inline constexpr std::size_t kGyroYawMinus = 13;
inline constexpr std::size_t kGyroRollPlus = 15;
inline constexpr std::size_t kGyroRollMinus = 17;
inline constexpr std::size_t kGyroSpeedPlus = 19;
inline constexpr std::size_t kGyroSpeedMinus = 21;
inline constexpr std::size_t kAccelXPlus = 23;
inline constexpr std::size_t kAccelXMinus = 25;
inline constexpr std::size_t kAccelYPlus = 27;
inline constexpr std::size_t kAccelYMinus = 29;
inline constexpr std::size_t kAccelZPlus = 31;
inline constexpr std::size_t kAccelZMinus = 33;
// 35..40 unused.
inline constexpr std::size_t kLen = 41;
static_assert(kAccelZMinus + 2 + 6 == kLen);
}  // namespace calibration_report

// ---- Identity feature reports ----

// 0x09, pairing information: the Bluetooth address in bytes 1..6, byte 1 most significant.
namespace pairing_report {
inline constexpr std::uint8_t kReportId = 0x09;
inline constexpr std::size_t kAddress = 1;
inline constexpr std::size_t kAddressLen = 6;
inline constexpr std::size_t kLen = kAddress + kAddressLen;
}  // namespace pairing_report

// 0x20, firmware information; 20..23 unused.
namespace firmware_report {
inline constexpr std::uint8_t kReportId = 0x20;
inline constexpr std::size_t kBuildDate = 1;  // 11 ASCII characters
inline constexpr std::size_t kBuildTime = 12;  // 8 ASCII characters
inline constexpr std::size_t kHardwareVersion = 24;  // unsigned 32-bit
inline constexpr std::size_t kFirmwareVersion = 28;  // unsigned 32-bit
inline constexpr std::size_t kLen = 32;
static_assert(kBuildTime == kBuildDate + 11);
static_assert(kFirmwareVersion == kHardwareVersion + 4 && kFirmwareVersion + 4 == kLen);
}  // namespace firmware_report

}  // namespace tindrale::protocol
