#pragma once
// The link a controller's reports travel over; it decides their framing.

#include <cstdint>

namespace tindrale::protocol {

enum class Transport : std::uint8_t { Usb = 0, Bluetooth = 1 };

}  // namespace tindrale::protocol
