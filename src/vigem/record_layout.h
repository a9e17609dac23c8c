#pragma once
// Byte layout of the ViGEmBus request records and the two pads' input reports, every field
// little-endian: the size-and-serial header the records share, the version check, the plug-in
// request, the Xbox 360 and DualShock 4 reports inside their submit records, and the feedback
// notifications. One named offset per field and one named constant per flag bit and code; the
// records are built through these names, and so are their tests.

#include <cstddef>
#include <cstdint>

namespace tindrale::vigem {

inline constexpr std::uint32_t kInterfaceVersion = 1;

// Target types of the plug-in request.
inline constexpr std::uint32_t kTypeXbox360 = 0;
inline constexpr std::uint32_t kTypeDualShock4 = 2;

inline constexpr std::size_t kHeaderLen = 8;
inline constexpr std::size_t kCheckVersionLen = 8;
inline constexpr std::size_t kPluginLen = 16;
inline constexpr std::size_t kSerialRecordLen = 8;  // unplug and wait-ready: the header alone
inline constexpr std::size_t kXusbReportLen = 12;
inline constexpr std::size_t kDs4ReportLen = 63;
inline constexpr std::size_t kXusbSubmitLen = kHeaderLen + kXusbReportLen;  // 20
inline constexpr std::size_t kDs4SubmitLen = kHeaderLen + kDs4ReportLen;    // 71
inline constexpr std::size_t kXusbNotificationLen = 12;
inline constexpr std::size_t kDs4NotificationLen = 16;

// ---- Header of every record but the version check (offsets from byte 0) ----

namespace header {
inline constexpr std::size_t kSize = 0;    // unsigned 32-bit: the record's own length
inline constexpr std::size_t kSerial = 4;  // unsigned 32-bit: the target
static_assert(kSerial + 4 == kHeaderLen && kHeaderLen == kSerialRecordLen);
}  // namespace header

namespace check_version {
inline constexpr std::size_t kSize = 0;     // unsigned 32-bit
inline constexpr std::size_t kVersion = 4;  // unsigned 32-bit: kInterfaceVersion
static_assert(kVersion + 4 == kCheckVersionLen);
}  // namespace check_version

namespace plugin {
inline constexpr std::size_t kTargetType = kHeaderLen;  // unsigned 32-bit
// Vendor and product id 0: the driver's defaults for the type.
inline constexpr std::size_t kVendorId = 12;   // unsigned 16-bit
inline constexpr std::size_t kProductId = 14;  // unsigned 16-bit
static_assert(kVendorId == kTargetType + 4 && kProductId + 2 == kPluginLen);
}  // namespace plugin

// Both submit records carry their report right after the header.
inline constexpr std::size_t kSubmitReport = kHeaderLen;

// ---- Xbox 360 report (offsets within the report) ----

namespace xusb_input {
inline constexpr std::size_t kButtons = 0;  // unsigned 16-bit, xusb_button_bits
inline constexpr std::size_t kLeftTrigger = 2;
inline constexpr std::size_t kRightTrigger = 3;
// Signed 16-bit axes; Y grows upwards.
inline constexpr std::size_t kLeftX = 4;
inline constexpr std::size_t kLeftY = 6;
inline constexpr std::size_t kRightX = 8;
inline constexpr std::size_t kRightY = 10;
static_assert(kLeftX == kRightTrigger + 1 && kRightY + 2 == kXusbReportLen);
}  // namespace xusb_input

namespace xusb_button_bits {
inline constexpr std::uint16_t kDpadUp = 0x0001;
inline constexpr std::uint16_t kDpadDown = 0x0002;
inline constexpr std::uint16_t kDpadLeft = 0x0004;
inline constexpr std::uint16_t kDpadRight = 0x0008;
inline constexpr std::uint16_t kStart = 0x0010;
inline constexpr std::uint16_t kBack = 0x0020;
inline constexpr std::uint16_t kLeftThumb = 0x0040;
inline constexpr std::uint16_t kRightThumb = 0x0080;
inline constexpr std::uint16_t kLeftShoulder = 0x0100;
inline constexpr std::uint16_t kRightShoulder = 0x0200;
inline constexpr std::uint16_t kGuide = 0x0400;
inline constexpr std::uint16_t kA = 0x1000;
inline constexpr std::uint16_t kB = 0x2000;
inline constexpr std::uint16_t kX = 0x4000;
inline constexpr std::uint16_t kY = 0x8000;
}  // namespace xusb_button_bits

// ---- DualShock 4 report (offsets within the report; add kSubmitReport for the record) ----

namespace ds4_input {
inline constexpr std::size_t kLeftStickX = 0;
inline constexpr std::size_t kLeftStickY = 1;
inline constexpr std::size_t kRightStickX = 2;
inline constexpr std::size_t kRightStickY = 3;
inline constexpr std::size_t kButtons = 4;  // unsigned 16-bit: the hat in the low bits, buttons above
inline constexpr std::size_t kSpecial = 6;  // special_bits
inline constexpr std::size_t kL2 = 7;
inline constexpr std::size_t kR2 = 8;
inline constexpr std::size_t kTimestamp = 9;  // unsigned 16-bit
inline constexpr std::size_t kBattery = 11;   // 0..10
// Six signed 16-bit values: gyro x, y, z, then accelerometer x, y, z.
inline constexpr std::size_t kGyro = 12;
inline constexpr std::size_t kAccel = 18;
// 24..28 zero.
inline constexpr std::size_t kBatteryStatus = 29;  // kBattery with kBatteryStatusFlag
// 30..31 zero.
inline constexpr std::size_t kTouchPackets = 32;
inline constexpr std::size_t kPacketCounter = 33;
inline constexpr std::size_t kTouch1 = 34;
inline constexpr std::size_t kTouch2 = 38;
inline constexpr std::size_t kTouchLen = 4;
// From here to the end, zero.
inline constexpr std::size_t kTail = 42;
inline constexpr std::size_t kTailLen = 21;

static_assert(kButtons == kRightStickY + 1 && kTimestamp == kR2 + 1 && kBattery == kTimestamp + 2);
static_assert(kGyro == kBattery + 1 && kAccel == kGyro + 3 * 2);
static_assert(kTouch1 == kPacketCounter + 1 && kTouch2 == kTouch1 + kTouchLen && kTail == kTouch2 + kTouchLen);
static_assert(kTail + kTailLen == kDs4ReportLen);

inline constexpr std::uint16_t kHatMask = 0x000F;  // 0 up, clockwise to 7 up-left, 8 centred
inline constexpr unsigned kButtonsShift = 4;
inline constexpr std::uint8_t kBatteryMax = 10;
inline constexpr std::uint8_t kBatteryStatusFlag = 0x10;
inline constexpr std::uint8_t kOneTouchPacket = 1;

namespace special_bits {
inline constexpr std::uint8_t kPs = 0x01;
inline constexpr std::uint8_t kTouchpadClick = 0x02;
}  // namespace special_bits
}  // namespace ds4_input

// One touch point, from its start: an id byte, then x and y as two 12-bit numbers in three bytes.
namespace ds4_touch {
inline constexpr std::size_t kId = 0;
inline constexpr std::size_t kXLow = 1;       // x bits 0..7
inline constexpr std::size_t kXHighYLow = 2;  // x bits 8..11 in the low nibble, y bits 0..3 in the high
inline constexpr std::size_t kYHigh = 3;      // y bits 4..11
static_assert(kYHigh + 1 == ds4_input::kTouchLen);

inline constexpr std::uint8_t kIdMask = 0x7F;
inline constexpr std::uint8_t kInactive = 0x80;  // the whole id byte of a point not touching
// The pad's size in its own units.
inline constexpr std::uint16_t kWidth = 1920;
inline constexpr std::uint16_t kHeight = 943;
}  // namespace ds4_touch

// ---- Feedback notifications, filled in by the driver after the header ----

namespace xusb_notification {
inline constexpr std::size_t kLargeMotor = kHeaderLen;
inline constexpr std::size_t kSmallMotor = 9;
inline constexpr std::size_t kLedNumber = 10;
// 11 unused.
static_assert(kSmallMotor == kLargeMotor + 1 && kLedNumber + 2 == kXusbNotificationLen);
}  // namespace xusb_notification

namespace ds4_notification {
inline constexpr std::size_t kSmallMotor = kHeaderLen;
inline constexpr std::size_t kLargeMotor = 9;
inline constexpr std::size_t kRed = 10;
inline constexpr std::size_t kGreen = 11;
inline constexpr std::size_t kBlue = 12;
// 13..15 unused.
static_assert(kLargeMotor == kSmallMotor + 1 && kRed == kLargeMotor + 1 && kBlue == kGreen + 1);
static_assert(kBlue + 4 == kDs4NotificationLen);
}  // namespace ds4_notification

}  // namespace tindrale::vigem
