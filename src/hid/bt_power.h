#pragma once
// Dropping a controller's Bluetooth link.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/bluetooth_link.h"

namespace tindrale::hid::bt_power {

inline constexpr std::string_view kLogTarget = "tindrale::hid::bt_power";

inline constexpr std::string_view kNoAddress = "Bluetooth MAC address unavailable";
inline constexpr std::string_view kNoRadio = "No Bluetooth radio found: ";
inline constexpr std::string_view kFailed = "Failed to disconnect Bluetooth device";
inline constexpr std::string_view kUnavailable = "Bluetooth disconnect is not available on this system";

// `mac` packs the six address bytes in display order, the first displayed byte lowest; the
// Bluetooth stack wants them the other way round (the first displayed byte most significant).
std::uint64_t stack_address(std::uint64_t mac);

// "AA:BB:CC:DD:EE:FF", the first displayed byte first.
std::string format_mac(std::uint64_t mac);

// Drops the link of the controller with address `mac`. The error is the text to show.
Result<void, std::string> disconnect(std::uint64_t mac);

// The same over a given way to reach the radios (tests hand in a scripted one).
using Disconnector = std::function<platform::BluetoothDisconnectResult(std::uint64_t stack_address)>;
Result<void, std::string> disconnect(std::uint64_t mac, const Disconnector& radios);

}  // namespace tindrale::hid::bt_power
