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

struct DisconnectError {
    enum class Kind : std::uint8_t { NoAddress, NoRadio, NotDisconnected, Unavailable };
    Kind kind = Kind::NoAddress;
    std::string system_text;  // NoRadio: why the radios could not be reached

    static DisconnectError no_address() { return {Kind::NoAddress, {}}; }
    static DisconnectError no_radio(std::string text) { return {Kind::NoRadio, std::move(text)}; }
    static DisconnectError not_disconnected() { return {Kind::NotDisconnected, {}}; }
    static DisconnectError unavailable() { return {Kind::Unavailable, {}}; }

    // The text the window shows.
    std::string to_string() const;
    bool operator==(const DisconnectError&) const = default;
};

// `mac` packs the six address bytes in display order, the first displayed byte lowest; the
// Bluetooth stack wants them the other way round (the first displayed byte most significant).
std::uint64_t stack_address(std::uint64_t mac);

// "AA:BB:CC:DD:EE:FF", the first displayed byte first.
std::string format_mac(std::uint64_t mac);

// Drops the link of the controller with address `mac`.
Result<void, DisconnectError> disconnect(std::uint64_t mac);

// The same over a given way to reach the radios (tests hand in a scripted one).
using Disconnector = std::function<platform::BluetoothDisconnectResult(std::uint64_t stack_address)>;
Result<void, DisconnectError> disconnect(std::uint64_t mac, const Disconnector& radios);

}  // namespace tindrale::hid::bt_power
