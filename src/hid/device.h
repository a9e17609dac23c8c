#pragma once
// Controller link types shared by discovery, device access and the report formats.

#include <cstdint>
#include <string_view>

namespace tindrale::hid {

// The link of a controller interface.
enum class Transport : std::uint8_t { Usb = 0, Bluetooth = 1 };

// Shown in log fields.
constexpr std::string_view to_string(Transport transport) {
    return transport == Transport::Bluetooth ? "Bluetooth" : "Usb";
}

}  // namespace tindrale::hid
