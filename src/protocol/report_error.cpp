/*
 * Turns a ReportParseError into a readable message. The text is chosen by the error's kind and
 * filled in with the sizes, report id or CRC values that kind carries.
 */
#include "protocol/report_error.h"

#include <fmt/format.h>

namespace tindrale::protocol {

std::string ReportParseError::to_string() const {
    switch (kind) {
        case Kind::TooShort:
            return fmt::format("input report too short: expected at least {} bytes, got {}", expected, got);
        case Kind::BufferTooSmall:
            return fmt::format("output buffer too small: expected at least {} bytes, got {}", expected, got);
        case Kind::UnexpectedReportId:
            return fmt::format("unexpected report id 0x{:02X}", report_id);
        case Kind::BluetoothMinimalMode:
            return "bluetooth input report is in minimal 0x01 mode; query feature report 0x05 to activate 0x31";
        case Kind::BluetoothAudioReport:
            return "bluetooth 0x31 report carries microphone Opus audio rather than controller state";
        case Kind::BadCrc:
            // The 64-bit fields hold 32-bit CRCs from bad_crc. The casts let {:08X} print exactly
            // eight hex digits.
            return fmt::format("invalid bluetooth CRC-32: expected 0x{:08X}, got 0x{:08X}",
                               static_cast<std::uint32_t>(expected), static_cast<std::uint32_t>(got));
    }
    // Reached only for a kind value outside the enumerators, and returns an empty string.
    return {};
}

}  // namespace tindrale::protocol
