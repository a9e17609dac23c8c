/*
 * One value type for every decode or build failure. The kind says which of the other fields mean
 * something, and each factory fills only those fields, leaving the rest at 0.
 */
#pragma once
// The error of report decoding and report building.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tindrale::protocol {

struct ReportParseError {
    enum class Kind : std::uint8_t {
        TooShort,              // expected, got: sizes
        BufferTooSmall,        // expected, got: sizes
        UnexpectedReportId,    // report_id
        BluetoothMinimalMode,
        BluetoothAudioReport,
        BadCrc,                // expected: computed CRC, got: CRC stored in the report
    };

    // A default-constructed error reads as TooShort with both sizes 0.
    Kind kind = Kind::TooShort;
    // These fields are 64-bit so that they can hold either a size_t size or a 32-bit CRC.
    std::uint64_t expected = 0;
    std::uint64_t got = 0;
    std::uint8_t report_id = 0;

    static ReportParseError too_short(std::size_t expected, std::size_t got) {
        return {Kind::TooShort, expected, got, 0};
    }
    static ReportParseError buffer_too_small(std::size_t expected, std::size_t got) {
        return {Kind::BufferTooSmall, expected, got, 0};
    }
    static ReportParseError unexpected_report_id(std::uint8_t id) {
        return {Kind::UnexpectedReportId, 0, 0, id};
    }
    static ReportParseError bluetooth_minimal_mode() { return {Kind::BluetoothMinimalMode, 0, 0, 0}; }
    static ReportParseError bluetooth_audio_report() { return {Kind::BluetoothAudioReport, 0, 0, 0}; }
    // Both CRCs are widened into expected and got, and to_string narrows them back for printing.
    static ReportParseError bad_crc(std::uint32_t expected, std::uint32_t got) {
        return {Kind::BadCrc, expected, got, 0};
    }

    std::string to_string() const;
    // The defaulted comparison checks all four fields, so two errors of the same kind but with
    // different sizes compare unequal.
    bool operator==(const ReportParseError&) const = default;
};

}  // namespace tindrale::protocol
