/*
 * Builds the fixed byte records that bus-driver requests carry, and turns an engine PadState into
 * Xbox 360 (XUSB) and DualShock 4 input reports. Multi-byte fields go through common::store_le at
 * offsets from record_layout, into arrays that start zeroed, so any field left unwritten is 0.
 * Feedback answers from the driver are packed into one 64-bit slot word, with a "new" flag bit
 * just above the data bytes. xusb_feedback and ds4_feedback unpack that word and give nullopt
 * while the flag is clear, so an all-zero answer still differs from an empty slot.
 */
#include "vigem/records.h"

#include <algorithm>

#include "common/byte_order.h"
#include "protocol/input.h"

namespace tindrale::vigem {

namespace {

namespace xbit = xusb_button_bits;

// Pairs one pad button mask with the XUSB bit it sets when that button is held.
struct ButtonBit {
    std::uint32_t pad;
    std::uint16_t xusb;
};
// The D-pad is taken from the hat, not from this table, and any pad button not listed here, such
// as kTouchpad, sets no XUSB bit.
constexpr std::array<ButtonBit, 11> kXusbButtons{{
    {protocol::button::kOptions, xbit::kStart},
    {protocol::button::kCreate, xbit::kBack},
    {protocol::button::kL3, xbit::kLeftThumb},
    {protocol::button::kR3, xbit::kRightThumb},
    {protocol::button::kL1, xbit::kLeftShoulder},
    {protocol::button::kR1, xbit::kRightShoulder},
    {protocol::button::kPs, xbit::kGuide},
    {protocol::button::kCross, xbit::kA},
    {protocol::button::kCircle, xbit::kB},
    {protocol::button::kSquare, xbit::kX},
    {protocol::button::kTriangle, xbit::kY},
}};

// The pad's buttons square through R3 keep their order in the DualShock 4 report.
constexpr std::uint32_t kDs4PassedButtons = 0x0FFFu;
// The mask 0x0FFF is right only while square is bit 0 and R3 is bit 11, so it covers exactly those
// twelve bits; if the pad's bit order changes, the build fails here instead of sending shifted
// buttons.
static_assert(protocol::button::kSquare == 1u && protocol::button::kR3 == 1u << 11);

// Height of the pad's touch Y range, used to rescale Y into the DS4 touch height.
constexpr std::uint16_t kDualSenseTouchHeight = 1080;

// Writes one touch point into the report starting at offset `at`; for an inactive point only the
// id byte is set, and the coordinate bytes keep the zeros of the fresh report.
void put_touch(std::span<std::uint8_t> report, std::size_t at, const protocol::TouchPoint& t) {
    if (!t.active) {
        report[at + ds4_touch::kId] = ds4_touch::kInactive;
        return;
    }
    // Only the bits in kIdMask are kept for the id.
    report[at + ds4_touch::kId] = t.id & ds4_touch::kIdMask;
    const std::uint32_t x = std::min<std::uint32_t>(t.x, ds4_touch::kWidth - 1);
    // Y is widened to 32 bits before the multiply, then rescaled and clamped; for example t.y =
    // 540 gives kHeight / 2, and any t.y of 1080 or more ends at kHeight - 1.
    const std::uint32_t y = std::min<std::uint32_t>(
        std::uint32_t{t.y} * ds4_touch::kHeight / kDualSenseTouchHeight, ds4_touch::kHeight - 1);
    // Two 12-bit coordinates are packed into three bytes; x = 0x123 and y = 0x456 give 0x23, 0x61,
    // 0x45.
    report[at + ds4_touch::kXLow] = static_cast<std::uint8_t>(x & 0xFF);
    report[at + ds4_touch::kXHighYLow] = static_cast<std::uint8_t>((x >> 8) | ((y & 0x0F) << 4));
    report[at + ds4_touch::kYHigh] = static_cast<std::uint8_t>(y >> 4);
}

}  // namespace

// The version check has a size and an interface version but no serial, so it does not use
// write_header.
std::array<std::uint8_t, kCheckVersionLen> check_version_record() {
    std::array<std::uint8_t, kCheckVersionLen> r{};
    common::store_le<std::uint32_t>(r, check_version::kSize, kCheckVersionLen);
    common::store_le<std::uint32_t>(r, check_version::kVersion, kInterfaceVersion);
    return r;
}

// Writes the header, then the target type; every other byte stays zero.
std::array<std::uint8_t, kPluginLen> plugin_record(std::uint32_t serial, std::uint32_t target_type) {
    std::array<std::uint8_t, kPluginLen> r{};
    write_header(r, serial);
    common::store_le<std::uint32_t>(r, plugin::kTargetType, target_type);
    // Vendor and product id stay 0.
    return r;
}

// Holds only the header; the size it stores is kSerialRecordLen.
std::array<std::uint8_t, kSerialRecordLen> serial_record(std::uint32_t serial) {
    std::array<std::uint8_t, kSerialRecordLen> r{};
    write_header(r, serial);
    return r;
}

// The size stored is the span's length, so the same header fits every record length; the span must
// reach past the header's serial offset.
void write_header(std::span<std::uint8_t> record, std::uint32_t serial) {
    common::store_le<std::uint32_t>(record, header::kSize, static_cast<std::uint32_t>(record.size()));
    common::store_le<std::uint32_t>(record, header::kSerial, serial);
}

// The two halves are scaled differently so both ends of int16 are reached: 0 gives -32768, 128
// gives 0 and 255 gives 127 * 32767 / 127 = 32767.
std::int16_t xusb_axis_x(std::uint8_t v) {
    const int d = int{v} - 128;
    return static_cast<std::int16_t>(d < 0 ? d * 256 : d * 32767 / 127);
}

// Y is inverted: 0 gives 32767, 128 falls to the second branch and gives 0, and 255 gives -(127 *
// 32768 / 127) = -32768.
std::int16_t xusb_axis_y(std::uint8_t v) {
    if (v < 128) return static_cast<std::int16_t>((128 - int{v}) * 32767 / 128);
    return static_cast<std::int16_t>(-((int{v} - 128) * 32768 / 127));
}

// A diagonal hat sets two D-pad bits; table buttons are OR-ed in afterwards, so both sources add
// up in one word.
std::uint16_t xusb_buttons(std::uint32_t buttons, std::uint8_t hat) {
    const protocol::HatDirections d = protocol::directions_of_hat(hat);
    auto out = static_cast<std::uint16_t>((d.up ? xbit::kDpadUp : 0) | (d.down ? xbit::kDpadDown : 0) |
                                          (d.left ? xbit::kDpadLeft : 0) | (d.right ? xbit::kDpadRight : 0));
    for (const ButtonBit& b : kXusbButtons) {
        if ((buttons & b.pad) != 0) out |= b.xusb;
    }
    return out;
}

// Triggers go through as raw bytes, and sticks go through the axis conversions above.
std::array<std::uint8_t, kXusbReportLen> xusb_report(const engine::PadState& s) {
    std::array<std::uint8_t, kXusbReportLen> r{};
    namespace f = xusb_input;
    common::store_le<std::uint16_t>(r, f::kButtons, xusb_buttons(s.buttons, s.hat));
    r[f::kLeftTrigger] = s.l2;
    r[f::kRightTrigger] = s.r2;
    common::store_le<std::int16_t>(r, f::kLeftX, xusb_axis_x(s.sticks[engine::kLeftX]));
    common::store_le<std::int16_t>(r, f::kLeftY, xusb_axis_y(s.sticks[engine::kLeftY]));
    common::store_le<std::int16_t>(r, f::kRightX, xusb_axis_x(s.sticks[engine::kRightX]));
    common::store_le<std::int16_t>(r, f::kRightY, xusb_axis_y(s.sticks[engine::kRightY]));
    return r;
}

// Unlike XUSB, the stick bytes go through unchanged, with no rescaling or inversion.
std::array<std::uint8_t, kDs4ReportLen> ds4_report(const engine::PadState& s, std::uint8_t packet_counter) {
    namespace f = ds4_input;
    std::array<std::uint8_t, kDs4ReportLen> r{};
    r[f::kLeftStickX] = s.sticks[engine::kLeftX];
    r[f::kLeftStickY] = s.sticks[engine::kLeftY];
    r[f::kRightStickX] = s.sticks[engine::kRightX];
    r[f::kRightStickY] = s.sticks[engine::kRightY];
    // Any hat value above kHatNone is sent as kHatNone; the hat sits in the low bits, with the
    // twelve passed buttons shifted up by kButtonsShift.
    const std::uint16_t hat = std::min<std::uint8_t>(s.hat, protocol::kHatNone);
    common::store_le<std::uint16_t>(
        r, f::kButtons, static_cast<std::uint16_t>(hat | ((s.buttons & kDs4PassedButtons) << f::kButtonsShift)));
    // PS and touchpad click are not in the passed mask, so they go into their own special byte.
    r[f::kSpecial] = static_cast<std::uint8_t>(((s.buttons & protocol::button::kPs) != 0 ? f::special_bits::kPs : 0) |
                                               ((s.buttons & protocol::button::kTouchpad) != 0
                                                    ? f::special_bits::kTouchpadClick
                                                    : 0));
    r[f::kL2] = s.l2;
    r[f::kR2] = s.r2;
    // Only the low 16 bits of the sensor timestamp are kept, so the field wraps.
    common::store_le<std::uint16_t>(r, f::kTimestamp, static_cast<std::uint16_t>(s.sensor_timestamp & 0xFFFF));
    // The level is battery tens capped at kBatteryMax; for example 85 percent gives 8.
    const auto battery = static_cast<std::uint8_t>(std::min<int>(s.battery_percent / 10, f::kBatteryMax));
    r[f::kBattery] = battery;
    // Three gyro and three accelerometer values, each an int16 in consecutive 2-byte slots.
    for (std::size_t i = 0; i < 3; ++i) {
        common::store_le<std::int16_t>(r, f::kGyro + 2 * i, s.gyro_raw[i]);
        common::store_le<std::int16_t>(r, f::kAccel + 2 * i, s.accel[i]);
    }
    // The status byte repeats the same level with kBatteryStatusFlag OR-ed in.
    r[f::kBatteryStatus] = static_cast<std::uint8_t>(battery | f::kBatteryStatusFlag);
    r[f::kTouchPackets] = f::kOneTouchPacket;
    r[f::kPacketCounter] = packet_counter;
    put_touch(r, f::kTouch1, s.touch[0]);
    put_touch(r, f::kTouch2, s.touch[1]);
    return r;
}

// Large motor in byte 0, small motor in byte 1, LED number in byte 2, and kXusbNewFlag at bit 24
// just above them.
std::uint64_t xusb_slot_value(std::span<const std::uint8_t, kXusbNotificationLen> a) {
    namespace n = xusb_notification;
    return std::uint64_t{a[n::kLargeMotor]} | (std::uint64_t{a[n::kSmallMotor]} << 8) |
           (std::uint64_t{a[n::kLedNumber]} << 16) | kXusbNewFlag;
}

// Red, green and blue go into bytes 2 to 4, and kDs4NewFlag sits at bit 40 just above them.
std::uint64_t ds4_slot_value(std::span<const std::uint8_t, kDs4NotificationLen> a) {
    // The answer carries the small motor first; the slot keeps the large one in its low byte.
    namespace n = ds4_notification;
    return std::uint64_t{a[n::kLargeMotor]} | (std::uint64_t{a[n::kSmallMotor]} << 8) |
           (std::uint64_t{a[n::kRed]} << 16) | (std::uint64_t{a[n::kGreen]} << 24) | (std::uint64_t{a[n::kBlue]} << 32) |
           kDs4NewFlag;
}

// The low byte and then the second byte are passed to Motors in that order; the LED number in byte
// 2 is not read.
std::optional<engine::TargetFeedback> xusb_feedback(std::uint64_t slot) {
    if ((slot & kXusbNewFlag) == 0) return std::nullopt;
    engine::TargetFeedback f;
    f.rumble = engine::TargetFeedback::Motors{static_cast<std::uint8_t>(slot), static_cast<std::uint8_t>(slot >> 8)};
    return f;
}

// The lightbar is read from bytes 2, 3 and 4 as red, green and blue, matching ds4_slot_value.
std::optional<engine::TargetFeedback> ds4_feedback(std::uint64_t slot) {
    if ((slot & kDs4NewFlag) == 0) return std::nullopt;
    engine::TargetFeedback f;
    f.rumble = engine::TargetFeedback::Motors{static_cast<std::uint8_t>(slot), static_cast<std::uint8_t>(slot >> 8)};
    f.lightbar = std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(slot >> 16), static_cast<std::uint8_t>(slot >> 24),
                                             static_cast<std::uint8_t>(slot >> 32)};
    return f;
}

}  // namespace tindrale::vigem
