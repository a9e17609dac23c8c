#include "platform/bluetooth_link.h"

namespace tindrale::platform {

// BlueZ offers no such request through the HID node; the pad is dropped from its own menu.
BluetoothDisconnectResult disconnect_bluetooth_device(std::uint64_t) {
    return {BluetoothDisconnectResult::Status::Unavailable, {}};
}

}  // namespace tindrale::platform
