/*
 * Answers the string descriptors and HID feature reports that the emulated controller gives its
 * host. string_descriptor has fixed texts for indexes 1 and 2, returns the given serial at 3 and
 * nothing past that. feature_report builds each known report id as a fixed-size, zero-filled
 * buffer with the id in byte 0 and a few set fields. The calibration report comes from
 * protocol::calibration and the address report from mac.
 */
#include "emu/dualsense/descriptors.h"

#include <algorithm>

#include "emu/usbip/control.h"

namespace tindrale::emu::dualsense {

std::optional<std::vector<std::uint8_t>> string_descriptor(std::uint8_t index, std::string_view serial) {
    switch (index) {
        case 0: return std::vector<std::uint8_t>{0x04, 0x03, 0x09, 0x04};
        case 1: return usbip::utf16_descriptor("Sony Interactive Entertainment");
        case 2: return usbip::utf16_descriptor("DualSense Wireless Controller");
        case 3: return usbip::utf16_descriptor(serial);
        default: return std::nullopt;
    }
}

// n matters only for unknown ids, which get n zero bytes with the id first, or an empty reply when
// n is 0; known ids keep their own sizes of 48, 20 or 64 bytes.
std::vector<std::uint8_t> feature_report(std::uint8_t id, std::size_t n, const std::array<std::uint8_t, 6>& mac,
                                         const std::optional<protocol::calibration::RawReport>& raw_calibration) {
    switch (id) {
        case 0x05: {
            // The optional raw calibration is passed unchanged to the protocol helper, and its
            // report is copied out.
            const auto report = protocol::calibration::virtual_feature_report(raw_calibration);
            return {report.begin(), report.end()};
        }
        case 0x08: {
            std::vector<std::uint8_t> r(48, 0);
            r[0] = 0x08;
            return r;
        }
        case 0x09: {
            // The address least significant byte first, as the controller reports it.
            std::vector<std::uint8_t> r(20, 0);
            r[0] = 0x09;
            // For example mac 11:22:33:44:55:66 lands as 66 55 44 33 22 11 in bytes 1 to 6.
            std::reverse_copy(mac.begin(), mac.end(), r.begin() + 1);
            r[7] = 0x08;
            r[8] = 0x25;
            return r;
        }
        case 0x20: {
            std::vector<std::uint8_t> r(64, 0);
            r[0] = 0x20;
            constexpr std::string_view date = "Jan 01 2026";
            constexpr std::string_view time = "00:00:00";
            // The two fixed strings fill bytes 1 to 11 and 12 to 19, then the 16-byte block goes
            // at bytes 20 to 35.
            std::copy(date.begin(), date.end(), r.begin() + 1);
            std::copy(time.begin(), time.end(), r.begin() + 12);
            constexpr std::array<std::uint8_t, 16> versions{0x02, 0x00, 0x04, 0x00, 0x13, 0x03, 0x00, 0x00,
                                                            0x2A, 0x00, 0x10, 0x01, 0x41, 0x0A, 0x00, 0x00};
            std::copy(versions.begin(), versions.end(), r.begin() + 20);
            r[44] = 0x30;
            r[45] = 0x06;
            return r;
        }
        case 0x22: {
            // Only the id is set; the rest of the 64 bytes stays zero.
            std::vector<std::uint8_t> r(64, 0);
            r[0] = 0x22;
            return r;
        }
        default: {
            std::vector<std::uint8_t> r(n, 0);
            if (n > 0) r[0] = id;
            return r;
        }
    }
}

}  // namespace tindrale::emu::dualsense
