/*
 * Disconnects a Bluetooth device by its 64-bit address. Each local radio found by the Bluetooth
 * radio search gets the disconnect IOCTL in turn, until one of them accepts it. Only a failed
 * search carries text, built from the system message for the thread's last error.
 */
#include "platform/bluetooth_link.h"

#include <windows.h>
// After windows.h.
#include <bluetoothapis.h>

#include <fmt/format.h>

#include "platform/shell.h"
#include "platform/win32/system_message.h"

namespace tindrale::platform {

namespace {

// IOCTL_BTH_DISCONNECT_DEVICE: CTL_CODE(FILE_DEVICE_BLUETOOTH, 0x03, METHOD_BUFFERED, FILE_ANY_ACCESS).
constexpr DWORD kDisconnectDeviceIoctl = 0x41000C;

// Without system message text, only the code remains, as eight upper-case hex digits.
std::string last_error_text() {
    const std::uint32_t hresult = hresult_from_code(::GetLastError());
    const std::string message = win32::system_message_text(hresult);
    if (message.empty()) return fmt::format("0x{:08X}", hresult);
    return fmt::format("{} (0x{:08X})", message, hresult);
}

// Closes the radio handle whatever the outcome, so the caller must not use it after this call.
bool disconnect_on(HANDLE radio, std::uint64_t address) {
    ULONGLONG bth_addr = address;
    DWORD returned = 0;
    const bool ok = ::DeviceIoControl(radio, kDisconnectDeviceIoctl, &bth_addr, sizeof bth_addr, nullptr, 0, &returned,
                                      nullptr) != 0;
    ::CloseHandle(radio);
    return ok;
}

}  // namespace

BluetoothDisconnectResult disconnect_bluetooth_device(std::uint64_t address) {
    using S = BluetoothDisconnectResult::Status;
    BLUETOOTH_FIND_RADIO_PARAMS params{};
    params.dwSize = sizeof params;
    HANDLE radio = nullptr;
    const HBLUETOOTH_RADIO_FIND find = ::BluetoothFindFirstRadio(&params, &radio);
    if (find == nullptr) return {S::NoRadio, last_error_text()};
    bool done = false;
    do {
        if (radio != nullptr && radio != INVALID_HANDLE_VALUE) done = disconnect_on(radio, address);
        // Dropped because disconnect_on already closed it; the next radio, if there is one, comes
        // from BluetoothFindNextRadio.
        radio = nullptr;
    } while (!done && ::BluetoothFindNextRadio(find, &radio));
    ::BluetoothFindRadioClose(find);
    return {done ? S::Disconnected : S::NotDisconnected, {}};
}

}  // namespace tindrale::platform
