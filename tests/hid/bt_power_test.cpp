/*
 * Tests the Bluetooth power helpers: packing a MAC address between display order and the order the
 * Bluetooth stack takes, formatting it, and the outcomes of disconnect(). disconnect() receives a
 * callback that stands for the platform call. Each case passes a lambda that records the
 * stack-order address it was given and returns a fixed result. The test captures stdout to compare
 * the returned error text and the log line each outcome leaves.
 */
#include "hid/bt_power.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/log.h"

namespace tindrale::hid::bt_power {
namespace {

using platform::BluetoothDisconnectResult;
using S = BluetoothDisconnectResult::Status;

// A0:AB:51:12:34:56 packed in display order: the first displayed byte lowest.
constexpr std::uint64_t kMac = 0x5634'1251'ABA0ull;

TEST(BluetoothAddress, ByteOrder) {
    EXPECT_EQ(format_mac(kMac), "A0:AB:51:12:34:56");
    // The stack wants the first displayed byte most significant: 0xA0AB51123456.
    EXPECT_EQ(stack_address(kMac), 0xA0AB'5112'3456ull);
    // Only the lowest byte, the first one displayed, is set, and it moves to the top: 0x01 becomes
    // 0x010000000000. Reversing the bytes is its own inverse.
    EXPECT_EQ(stack_address(0x0000'0000'0001ull), 0x0100'0000'0000ull);
    EXPECT_EQ(stack_address(stack_address(kMac)), kMac);
    EXPECT_EQ(format_mac(0x0000'0000'000Full), "0F:00:00:00:00:00");
}

TEST(BluetoothDisconnect, Outcomes) {
    const struct {
        const char* name;
        std::uint64_t mac;
        BluetoothDisconnectResult result;
        const char* error;    // none when it succeeds
        const char* logged;   // the log line it leaves, if any
    } cases[] = {
        {"zero address", 0, {S::Disconnected, {}}, "Bluetooth MAC address unavailable", nullptr},
        {"dropped", kMac, {S::Disconnected, {}}, nullptr,
         "INFO tindrale::hid::bt_power: Disconnected Bluetooth controller via IOCTL_BTH_DISCONNECT_DEVICE "
         "mac=A0:AB:51:12:34:56"},
        {"no radio", kMac, {S::NoRadio, "The device is not ready. (0x80070015)"},
         "No Bluetooth radio found: The device is not ready. (0x80070015)", nullptr},
        {"no radio succeeded", kMac, {S::NotDisconnected, {}}, "Failed to disconnect Bluetooth device",
         "WARN tindrale::hid::bt_power: IOCTL_BTH_DISCONNECT_DEVICE did not succeed on any local Bluetooth radio "
         "mac=A0:AB:51:12:34:56"},
        {"unavailable", kMac, {S::Unavailable, {}}, "Bluetooth disconnect is not available on this system", nullptr},
    };
    // A zero address fails without calling the callback. Disconnected logs INFO. NoRadio passes
    // the platform message through. NotDisconnected warns and fails. Unavailable fails silently.
    for (const auto& c : cases) {
        std::vector<std::uint64_t> asked;
        testing::internal::CaptureStdout();
        // Logging is set to info before the call and reset right after it, so the captured output
        // holds only this call's lines.
        log::init(log::Options{"info", std::nullopt});
        const auto r = disconnect(c.mac, [&](std::uint64_t address) {
            asked.push_back(address);
            return c.result;
        });
        log::init(log::Options{});
        const std::string logged = testing::internal::GetCapturedStdout();
        if (c.error) {
            ASSERT_FALSE(r.ok()) << c.name;
            EXPECT_EQ(r.error().to_string(), c.error) << c.name;
        } else {
            EXPECT_TRUE(r.ok()) << c.name;
        }
        if (c.logged) {
            EXPECT_NE(logged.find(c.logged), std::string::npos) << c.name << ": " << logged;
        } else {
            EXPECT_EQ(logged, "") << c.name;
        }
        // A zero address touches no radio.
        EXPECT_EQ(asked, c.mac == 0 ? std::vector<std::uint64_t>{} : std::vector<std::uint64_t>{0xA0AB'5112'3456ull})
            << c.name;
    }
}

}  // namespace
}  // namespace tindrale::hid::bt_power
