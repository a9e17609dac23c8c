#include "vigem/records.h"

#include <algorithm>

#include "common/byte_order.h"
#include "protocol/input.h"

namespace tindrale::vigem {

namespace {

// The d-pad bits for hats 0..8 (clockwise from up, 8 centred): up 1, down 2, left 4, right 8.
constexpr std::array<std::uint16_t, 9> kXusbHat{0x1, 0x9, 0x8, 0xA, 0x2, 0x6, 0x4, 0x5, 0x0};

struct ButtonBit {
    std::uint32_t pad;
    std::uint16_t xusb;
};
constexpr std::array<ButtonBit, 11> kXusbButtons{{
    {protocol::button::kOptions, 0x0010},
    {protocol::button::kCreate, 0x0020},
    {protocol::button::kL3, 0x0040},
    {protocol::button::kR3, 0x0080},
    {protocol::button::kL1, 0x0100},
    {protocol::button::kR1, 0x0200},
    {protocol::button::kPs, 0x0400},
    {protocol::button::kCross, 0x1000},
    {protocol::button::kCircle, 0x2000},
    {protocol::button::kSquare, 0x4000},
    {protocol::button::kTriangle, 0x8000},
}};

constexpr std::uint16_t kDs4TouchWidth = 1920;
constexpr std::uint16_t kDs4TouchHeight = 943;
constexpr std::uint16_t kDualSenseTouchHeight = 1080;

void put_touch(std::span<std::uint8_t> report, std::size_t at, const protocol::TouchPoint& t) {
    if (!t.active) {
        report[at] = 0x80;
        return;
    }
    report[at] = t.id & 0x7F;
    const std::uint32_t x = std::min<std::uint32_t>(t.x, kDs4TouchWidth - 1);
    const std::uint32_t y = std::min<std::uint32_t>(std::uint32_t{t.y} * kDs4TouchHeight / kDualSenseTouchHeight,
                                                    kDs4TouchHeight - 1);
    report[at + 1] = static_cast<std::uint8_t>(x & 0xFF);
    report[at + 2] = static_cast<std::uint8_t>((x >> 8) | ((y & 0x0F) << 4));
    report[at + 3] = static_cast<std::uint8_t>(y >> 4);
}

}  // namespace

std::array<std::uint8_t, 8> check_version_record() {
    std::array<std::uint8_t, 8> r{};
    common::store_le<std::uint32_t>(r, 0, 8);
    common::store_le<std::uint32_t>(r, 4, kInterfaceVersion);
    return r;
}

std::array<std::uint8_t, 16> plugin_record(std::uint32_t serial, std::uint32_t target_type) {
    std::array<std::uint8_t, 16> r{};
    write_header(r, serial);
    common::store_le<std::uint32_t>(r, 8, target_type);
    // Vendor and product id 0: the driver's defaults for the type.
    return r;
}

std::array<std::uint8_t, 8> serial_record(std::uint32_t serial) {
    std::array<std::uint8_t, 8> r{};
    write_header(r, serial);
    return r;
}

void write_header(std::span<std::uint8_t> record, std::uint32_t serial) {
    common::store_le<std::uint32_t>(record, 0, static_cast<std::uint32_t>(record.size()));
    common::store_le<std::uint32_t>(record, 4, serial);
}

std::int16_t xusb_axis_x(std::uint8_t v) {
    const int d = int{v} - 128;
    return static_cast<std::int16_t>(d < 0 ? d * 256 : d * 32767 / 127);
}

std::int16_t xusb_axis_y(std::uint8_t v) {
    if (v < 128) return static_cast<std::int16_t>((128 - int{v}) * 32767 / 128);
    return static_cast<std::int16_t>(-((int{v} - 128) * 32768 / 127));
}

std::uint16_t xusb_buttons(std::uint32_t buttons, std::uint8_t hat) {
    std::uint16_t out = hat < kXusbHat.size() ? kXusbHat[hat] : 0;
    for (const ButtonBit& b : kXusbButtons) {
        if ((buttons & b.pad) != 0) out |= b.xusb;
    }
    return out;
}

std::array<std::uint8_t, kXusbReportLen> xusb_report(const engine::PadState& s) {
    std::array<std::uint8_t, kXusbReportLen> r{};
    common::store_le<std::uint16_t>(r, 0, xusb_buttons(s.buttons, s.hat));
    r[2] = s.l2;
    r[3] = s.r2;
    common::store_le<std::uint16_t>(r, 4, static_cast<std::uint16_t>(xusb_axis_x(s.sticks[engine::kLeftX])));
    common::store_le<std::uint16_t>(r, 6, static_cast<std::uint16_t>(xusb_axis_y(s.sticks[engine::kLeftY])));
    common::store_le<std::uint16_t>(r, 8, static_cast<std::uint16_t>(xusb_axis_x(s.sticks[engine::kRightX])));
    common::store_le<std::uint16_t>(r, 10, static_cast<std::uint16_t>(xusb_axis_y(s.sticks[engine::kRightY])));
    return r;
}

std::array<std::uint8_t, kDs4ReportLen> ds4_report(const engine::PadState& s, std::uint8_t packet_counter) {
    std::array<std::uint8_t, kDs4ReportLen> r{};
    std::copy(s.sticks.begin(), s.sticks.end(), r.begin());
    const std::uint16_t hat = std::min<std::uint8_t>(s.hat, protocol::kHatNone);
    common::store_le<std::uint16_t>(r, 4, static_cast<std::uint16_t>(hat | ((s.buttons & 0x0FFFu) << 4)));
    r[6] = static_cast<std::uint8_t>(((s.buttons & protocol::button::kPs) != 0 ? 0x01 : 0) |
                                     ((s.buttons & protocol::button::kTouchpad) != 0 ? 0x02 : 0));
    r[7] = s.l2;
    r[8] = s.r2;
    common::store_le<std::uint16_t>(r, 9, static_cast<std::uint16_t>(s.sensor_timestamp & 0xFFFF));
    const auto battery = static_cast<std::uint8_t>(std::min(s.battery_percent / 10, 10));
    r[11] = battery;
    for (std::size_t i = 0; i < 3; ++i) {
        common::store_le<std::uint16_t>(r, 12 + 2 * i, static_cast<std::uint16_t>(s.gyro_raw[i]));
        common::store_le<std::uint16_t>(r, 18 + 2 * i, static_cast<std::uint16_t>(s.accel[i]));
    }
    r[29] = static_cast<std::uint8_t>(battery | 0x10);
    r[32] = 1;  // touch packets in this report
    r[33] = packet_counter;
    put_touch(r, 34, s.touch[0]);
    put_touch(r, 38, s.touch[1]);
    return r;
}

std::uint64_t xusb_slot_value(std::span<const std::uint8_t, kXusbNotificationLen> a) {
    return std::uint64_t{a[8]} | (std::uint64_t{a[9]} << 8) | (std::uint64_t{a[10]} << 16) | kXusbNewFlag;
}

std::uint64_t ds4_slot_value(std::span<const std::uint8_t, kDs4NotificationLen> a) {
    // The answer carries the small motor first; the slot keeps the large one in its low byte.
    return std::uint64_t{a[9]} | (std::uint64_t{a[8]} << 8) | (std::uint64_t{a[10]} << 16) |
           (std::uint64_t{a[11]} << 24) | (std::uint64_t{a[12]} << 32) | kDs4NewFlag;
}

std::optional<engine::TargetFeedback> xusb_feedback(std::uint64_t slot) {
    if ((slot & kXusbNewFlag) == 0) return std::nullopt;
    engine::TargetFeedback f;
    f.rumble = engine::TargetFeedback::Motors{static_cast<std::uint8_t>(slot), static_cast<std::uint8_t>(slot >> 8)};
    return f;
}

std::optional<engine::TargetFeedback> ds4_feedback(std::uint64_t slot) {
    if ((slot & kDs4NewFlag) == 0) return std::nullopt;
    engine::TargetFeedback f;
    f.rumble = engine::TargetFeedback::Motors{static_cast<std::uint8_t>(slot), static_cast<std::uint8_t>(slot >> 8)};
    f.lightbar = std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(slot >> 16), static_cast<std::uint8_t>(slot >> 24),
                                             static_cast<std::uint8_t>(slot >> 32)};
    return f;
}

}  // namespace tindrale::vigem
