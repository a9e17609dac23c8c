#pragma once
// Controller link types, the identity of an accepted controller interface, and the opened
// controller that one session owns.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "hid/error.h"
#include "platform/hid_transport.h"
#include "platform/stop_event.h"
#include "protocol/calibration.h"
#include "protocol/output.h"
#include "protocol/transport.h"

namespace tindrale::hid {

// The link of a controller interface.
using protocol::Transport;

// Shown in log fields.
constexpr std::string_view to_string(Transport transport) {
    return transport == Transport::Bluetooth ? "Bluetooth" : "Usb";
}

inline constexpr std::uint16_t kSonyVendorId = 0x054C;
inline constexpr std::uint16_t kDualSenseProductId = 0x0CE6;
inline constexpr std::uint16_t kDualSenseEdgeProductId = 0x0DF2;
// Input and output report lengths a device may be opened with: 1..kMaxReportLen.
inline constexpr std::size_t kMaxReportLen = 4096;
// How long an output report may take before it is cancelled.
inline constexpr std::chrono::milliseconds kOutputWriteLimit{50};
inline constexpr std::size_t kRawCalibrationLen = 41;

// The identity of one accepted controller interface.
struct DeviceInfo {
    std::string path;         // as the probe received it, not lower-cased
    std::string instance_id;  // PnP instance id; empty when unavailable
    std::size_t input_report_len = 0;
    std::size_t output_report_len = 0;
    std::size_t feature_report_len = 0;
    std::uint16_t product_id = 0;
    bool is_edge = false;
    Transport transport = Transport::Usb;

    bool operator==(const DeviceInfo&) const = default;
};

// What one read of the controller gave.
struct HidRead {
    enum class Status : std::uint8_t {
        Report,   // `report` holds the bytes read (a view into the device's input buffer)
        Timeout,  // nothing in time
        Stopped,  // the stop event was signalled
        Gone,     // the device went away: the session ends without a warning
        Failed,   // `error` is Os with the failing call and its code
    };
    Status status = Status::Timeout;
    std::span<const std::uint8_t> report;
    std::optional<HidError> error;
};

// One opened controller, owned by one session thread. Releasing it signals the stop event,
// cancels pending I/O and closes the interface.
class HidDevice {
public:
    using RawCalibration = std::array<std::uint8_t, kRawCalibrationLen>;

    // Opens `info.path` for overlapped read and write with a new stop event. Input or output
    // report lengths outside 1..4096 are ReportSize, a feature report length above 64 KiB is
    // FeatureReportSize, both before anything is opened or allocated; open failures are Win32
    // ("CreateFileW", "CreateEventW").
    static Result<HidDevice, HidError> open(DeviceInfo info);

    // A device over a transport the caller opened (tests hand in a scripted one). The buffers
    // take the report lengths of `info`.
    HidDevice(DeviceInfo info, std::unique_ptr<platform::HidTransport> transport,
              std::shared_ptr<platform::StopEvent> stop_event);
    HidDevice(HidDevice&&) noexcept;
    HidDevice& operator=(HidDevice&&) noexcept;
    ~HidDevice();

    const DeviceInfo& info() const { return info_; }
    // Shared with the engine's session handle, which signals it to stop the session.
    const std::shared_ptr<platform::StopEvent>& stop_event() const { return stop_event_; }

    // Reads one input report (at most `input_report_len` bytes) into the input buffer.
    HidRead read(std::chrono::milliseconds timeout);

    // Writes `report` whole, cancelled after `timeout`.
    platform::HidWriteResult write(std::span<const std::uint8_t> report,
                                   std::chrono::milliseconds timeout = kOutputWriteLimit);

    // Feature report `buffer[0]` into `buffer`. Failure: Os "HidD_GetFeature(0xNN)" with the id.
    Result<void, HidError> get_feature(std::span<std::uint8_t> buffer);

    // Feature report 0x05 into a buffer of max(41, feature_report_len) bytes. Error when the
    // read failed; none when the answer cannot be parsed; otherwise the calibration, and the
    // report's first 41 bytes are kept as the raw calibration.
    Result<std::optional<protocol::Calibration>, HidError> read_calibration();

    // Builds one output report in the output buffer (USB 0x02 or Bluetooth 0x31 with
    // `sequence`, which advances on Bluetooth) and writes it within 50 ms. A buffer too short
    // for the frame sends nothing; a failed or late write is dropped.
    void write_output(const protocol::OutputState& state, std::uint8_t& sequence);

    // The 41 bytes of feature report 0x05 as the controller last answered them.
    const std::optional<RawCalibration>& raw_calibration() const { return raw_calibration_; }

    std::span<const std::uint8_t> input_buffer() const { return input_buffer_; }
    std::span<std::uint8_t> output_buffer() { return output_buffer_; }

private:
    void release();

    DeviceInfo info_;
    std::unique_ptr<platform::HidTransport> transport_;
    std::shared_ptr<platform::StopEvent> stop_event_;
    std::vector<std::uint8_t> input_buffer_;
    std::vector<std::uint8_t> output_buffer_;
    std::optional<RawCalibration> raw_calibration_;
};

// A second handle on a controller interface that only writes (the Bluetooth audio reports).
class HidWriteHandle {
public:
    // Failure: Win32 "CreateFileW(WriteHandle)" or "CreateEventW".
    static Result<HidWriteHandle, HidError> open(const std::string& path);

    explicit HidWriteHandle(std::unique_ptr<platform::HidTransport> transport) : transport_(std::move(transport)) {}

    // Writes `report` whole within `timeout`. Failures: Os "WriteFile(WriteHandle)" with the
    // system code; Os "WaitForSingleObject(WriteHandle)" with the wait's result (258 when late;
    // the request was cancelled); Win32 "GetOverlappedResult(WriteHandle)" with the HRESULT.
    Result<void, HidError> write(std::span<const std::uint8_t> report,
                                 std::chrono::milliseconds timeout = kOutputWriteLimit);

private:
    std::unique_ptr<platform::HidTransport> transport_;
};

}  // namespace tindrale::hid
