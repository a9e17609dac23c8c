/*
 * Packs a controller's address into the stack's byte order, hands it to a disconnector that tries
 * the local radios, and maps the reported status onto a DisconnectError. Both a successful
 * disconnect and one where no radio dropped the link are logged with the address formatted for
 * display. The one-argument disconnect binds the platform disconnector, and the two-argument one
 * takes any callable with the same signature.
 */
#include "hid/bt_power.h"

#include <fmt/format.h>

#include "common/log.h"

namespace tindrale::hid::bt_power {

namespace {
// Only the low six bytes (48 bits) carry the address. Bits above them are ignored both here and by
// stack_address.
constexpr std::uint64_t kAddressMask = 0xFFFF'FFFF'FFFFull;
}

std::string DisconnectError::to_string() const {
    switch (kind) {
        case Kind::NoAddress: return "Bluetooth MAC address unavailable";
        case Kind::NoRadio: return "No Bluetooth radio found: " + system_text;
        case Kind::NotDisconnected: return "Failed to disconnect Bluetooth device";
        case Kind::Unavailable: return "Bluetooth disconnect is not available on this system";
    }
    // Reached only for a kind outside the four cases, which gets an empty text.
    return {};
}

std::uint64_t stack_address(std::uint64_t mac) {
    std::uint64_t out = 0;
    // Byte i moves to position 5 - i. For example, 0x665544332211 becomes 0x112233445566, and bits
    // above the sixth byte are dropped.
    for (int i = 0; i < 6; ++i) out = (out << 8) | ((mac >> (8 * i)) & 0xFF);
    return out;
}

std::string format_mac(std::uint64_t mac) {
    // The lowest byte is printed first, so 0x665544332211 prints as "11:22:33:44:55:66".
    return fmt::format("{:02X}:{:02X}:{:02X}:{:02X}:{:02X}:{:02X}", mac & 0xFF, (mac >> 8) & 0xFF, (mac >> 16) & 0xFF,
                       (mac >> 24) & 0xFF, (mac >> 32) & 0xFF, (mac >> 40) & 0xFF);
}

Result<void, DisconnectError> disconnect(std::uint64_t mac, const Disconnector& radios) {
    using S = platform::BluetoothDisconnectResult::Status;
    // An address whose low 48 bits are zero is refused before any radio is asked.
    if ((mac & kAddressMask) == 0) return err(DisconnectError::no_address());
    const auto result = radios(stack_address(mac));
    switch (result.status) {
        case S::Disconnected:
            log::info(kLogTarget, "Disconnected Bluetooth controller via IOCTL_BTH_DISCONNECT_DEVICE",
                      {{"mac", format_mac(mac)}});
            return {};
        case S::NoRadio:
            return err(DisconnectError::no_radio(result.error_text));
        case S::Unavailable:
            return err(DisconnectError::unavailable());
        case S::NotDisconnected:
            // Breaks out to the shared warning and NotDisconnected error below the switch.
            break;
    }
    log::warn(kLogTarget, "IOCTL_BTH_DISCONNECT_DEVICE did not succeed on any local Bluetooth radio",
              {{"mac", format_mac(mac)}});
    return err(DisconnectError::not_disconnected());
}

Result<void, DisconnectError> disconnect(std::uint64_t mac) { return disconnect(mac, platform::disconnect_bluetooth_device); }

}  // namespace tindrale::hid::bt_power
