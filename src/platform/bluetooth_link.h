#pragma once
// Dropping the Bluetooth link of a paired device through the local radios.

#include <cstdint>
#include <string>

namespace tindrale::platform {

struct BluetoothDisconnectResult {
    enum class Status : std::uint8_t {
        Disconnected,     // a radio dropped the link
        NoRadio,          // no radio could be enumerated; `error_text` says why
        NotDisconnected,  // no radio succeeded
        Unavailable,      // the system offers no way to do it
    };
    Status status = Status::NotDisconnected;
    std::string error_text;  // NoRadio: the system's message and the HRESULT, "text (0x8007xxxx)"
};

// `address` is the device address as the Bluetooth stack takes it: six bytes, the first
// displayed byte the most significant.
BluetoothDisconnectResult disconnect_bluetooth_device(std::uint64_t address);

}  // namespace tindrale::platform
