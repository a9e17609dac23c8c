// Prints the ViGEmBus request records, reports and feedback words the client builds, one JSON
// object per line with the inputs next to the bytes, for an independent model to recompute.

#include <cstdio>
#include <span>
#include <string>

#include <fmt/format.h>

#include "vigem/records.h"

namespace {

using namespace tindrale;

// Two lowercase hex digits per byte, with no separators.
std::string hex(std::span<const std::uint8_t> bytes) {
    std::string out;
    for (std::uint8_t b : bytes) out += fmt::format("{:02x}", b);
    return out;
}

// A small deterministic generator, so the model sees the same states on every run.
struct Lcg {
    // Each step keeps 32 bits of state and drops the low 8 bits of the result, so next() yields at
    // most 24 bits.
    std::uint32_t s = 0x2545F491;
    std::uint32_t next() {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
    template <class T>
    T pick(std::initializer_list<T> edges, std::uint32_t range) {
        const std::uint32_t r = next();
        if (r % 3 == 0) return *(edges.begin() + (r / 3) % edges.size());
        return static_cast<T>(next() % range);
    }
};

engine::PadState random_state(Lcg& g) {
    engine::PadState s;
    // The mask keeps 19 button bits.
    s.buttons = g.next() & 0x7FFFF;
    s.hat = g.pick<std::uint8_t>({0, 7, 8, 15}, 16);
    // The edge lists place values at the ends and around the middle of each range. The touch
    // coordinates also straddle the values just below and above 1920 and 1080.
    for (auto& v : s.sticks) v = g.pick<std::uint8_t>({0, 1, 127, 128, 129, 254, 255}, 256);
    s.l2 = static_cast<std::uint8_t>(g.next());
    s.r2 = static_cast<std::uint8_t>(g.next());
    s.sensor_timestamp = g.next() * 257u;
    // A pick in 0..65535 converted to int16 wraps the upper half to negatives. For example, 65535
    // becomes -1.
    for (auto& v : s.gyro_raw) v = static_cast<std::int16_t>(g.pick<int>({-32768, -1, 0, 32767}, 65536) - 0);
    for (auto& v : s.accel) v = static_cast<std::int16_t>(g.next());
    s.battery_percent = g.pick<std::uint8_t>({0, 5, 9, 10, 99, 100, 255}, 256);
    for (auto& t : s.touch) {
        t.x = g.pick<std::uint16_t>({0, 1919, 1920, 4095}, 4096);
        t.y = g.pick<std::uint16_t>({0, 1078, 1079, 1080, 4095}, 4096);
        t.id = static_cast<std::uint8_t>(g.next());
        t.active = (g.next() & 1) != 0;
    }
    return s;
}

std::string state_json(const engine::PadState& s) {
    // Doubled braces print literal braces in fmt, so each state becomes a single JSON object.
    return fmt::format(
        R"({{"buttons":{},"hat":{},"sticks":[{},{},{},{}],"l2":{},"r2":{},"timestamp":{},"motion":[{},{},{},{},{},{}],)"
        R"("battery":{},"touch":[[{},{},{},{}],[{},{},{},{}]]}})",
        s.buttons, s.hat, s.sticks[0], s.sticks[1], s.sticks[2], s.sticks[3], s.l2, s.r2, s.sensor_timestamp,
        s.gyro_raw[0], s.gyro_raw[1], s.gyro_raw[2], s.accel[0], s.accel[1], s.accel[2], s.battery_percent, s.touch[0].x,
        s.touch[0].y, s.touch[0].id, s.touch[0].active ? 1 : 0, s.touch[1].x, s.touch[1].y, s.touch[1].id,
        s.touch[1].active ? 1 : 0);
}

void line(const std::string& text) { std::fputs((text + "\n").c_str(), stdout); }

}  // namespace

int main() {
    line(fmt::format(R"({{"record":"check_version","hex":"{}"}})", hex(vigem::check_version_record())));
    // Each record is built for serial 1, a middle value and the largest serial, to cover every
    // byte of the serial word.
    for (std::uint32_t serial : {1u, 0x12345678u, 0xFFFFFFFFu}) {
        for (std::uint32_t type : {vigem::kTypeXbox360, vigem::kTypeDualShock4}) {
            line(fmt::format(R"({{"record":"plugin","serial":{},"type":{},"hex":"{}"}})", serial, type,
                             hex(vigem::plugin_record(serial, type))));
        }
        line(fmt::format(R"({{"record":"serial","serial":{},"hex":"{}"}})", serial, hex(vigem::serial_record(serial))));
        for (std::size_t len : {vigem::kXusbSubmitLen, vigem::kDs4SubmitLen, vigem::kXusbNotificationLen,
                                vigem::kDs4NotificationLen}) {
            // The buffer is zeroed, so the output shows only the bytes that write_header sets, for
            // each record length.
            std::vector<std::uint8_t> record(len, 0);
            vigem::write_header(record, serial);
            line(fmt::format(R"({{"record":"header","serial":{},"len":{},"hex":"{}"}})", serial, len, hex(record)));
        }
    }
    Lcg g;
    for (int i = 0; i < 300; ++i) {
        const engine::PadState s = random_state(g);
        // The counter is drawn after the state. Adding or removing any draw in random_state or
        // here shifts every later line.
        const auto counter = static_cast<std::uint8_t>(g.next());
        line(fmt::format(R"({{"record":"xusb_report","state":{},"hex":"{}"}})", state_json(s), hex(vigem::xusb_report(s))));
        line(fmt::format(R"({{"record":"ds4_report","state":{},"counter":{},"hex":"{}"}})", state_json(s), counter,
                         hex(vigem::ds4_report(s, counter))));
    }
    for (int i = 0; i < 50; ++i) {
        std::array<std::uint8_t, 16> answer{};
        for (auto& b : answer) b = static_cast<std::uint8_t>(g.next());
        // The Xbox 360 helper sees only the first 12 bytes of each answer, while the DualShock 4
        // helper takes all 16.
        const auto x = vigem::xusb_slot_value(std::span<const std::uint8_t, 12>(answer.data(), 12));
        const auto d = vigem::ds4_slot_value(answer);
        line(fmt::format(R"({{"record":"slots","answer":"{}","xusb":{},"ds4":{}}})", hex(answer), x, d));
    }
    return 0;
}
