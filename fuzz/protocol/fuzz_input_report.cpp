// Arbitrary bytes as controller input: input reports of both transports, the calibration
// report, the served calibration report and the identity features.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "protocol/calibration.h"
#include "protocol/input.h"

using namespace tindrale;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);

    // All four transport and edge combinations are tried on the same bytes.
    for (const auto transport : {protocol::Transport::Usb, protocol::Transport::Bluetooth}) {
        for (const bool edge : {false, true}) {
            const auto decoded = protocol::decode_input_report(bytes, transport, edge);
            if (decoded.ok()) {
                // A decoded report must keep the hat within kHatNone, carry no edge-only buttons
                // on a non-edge pad, set no button bit at 19 or above, and report a battery level
                // of at most 100.
                if (decoded->hat > protocol::kHatNone) std::abort();
                if (!edge && (decoded->buttons & protocol::button::kEdgeExtra) != 0) std::abort();
                if (decoded->buttons >> 19 != 0) std::abort();
                if (decoded->battery_percent > 100) std::abort();
                (void)protocol::Calibration{}.apply(decoded->gyro_raw);
            } else {
                (void)decoded.error().to_string();
            }
        }
    }
    (void)protocol::bluetooth_crc_matches(bytes);
    (void)protocol::decode_input_data(bytes, true);

    const auto calibration = protocol::calibration::parse(bytes);
    if (calibration.ok()) {
        // Each parsed axis must have a nonzero denominator; apply is then run at both ends of the
        // int16 range.
        for (const auto* axis : {&calibration->pitch, &calibration->yaw, &calibration->roll}) {
            if (axis->denominator == 0) std::abort();
            (void)axis->apply(32767);
            (void)axis->apply(-32768);
        }
    } else {
        (void)calibration.error().to_string();
    }

    // A raw calibration report exists only when the input holds at least kReportLen bytes; it
    // takes the first kReportLen of them.
    std::optional<protocol::calibration::RawReport> raw;
    if (size >= protocol::calibration::kReportLen) {
        raw.emplace();
        std::copy_n(data, protocol::calibration::kReportLen, raw->begin());
    }
    const auto served = protocol::calibration::virtual_feature_report(raw);
    // The served report must be either kFixedReport or the raw bytes unchanged; with no raw
    // report, only kFixedReport is allowed.
    if (served != protocol::calibration::kFixedReport && (!raw || served != *raw)) std::abort();

    (void)protocol::mac_from_pairing_report(bytes);
    (void)protocol::parse_firmware_report(bytes);
    return 0;
}
