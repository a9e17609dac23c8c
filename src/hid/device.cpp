/*
 * Opens a controller interface only after checking its report lengths, then owns its transport,
 * its stop event and input and output buffers sized once from those lengths. The transport's read,
 * write and feature results are turned into HidRead and HidError values. A Report from read is a
 * view into input_buffer_, so it holds only until the next read or a move of the device.
 * read_calibration is built on get_feature and keeps the raw bytes only when they parse, and
 * write_output builds into output_buffer_ and goes through write. HidWriteHandle is a separate
 * write-only open of the same path, and its failures carry call names that mark them as coming
 * from that handle.
 */
#include "hid/device.h"

#include <algorithm>
#include <fmt/format.h>

#include "protocol/calibration.h"
#include "protocol/output.h"

namespace tindrale::hid {

namespace {

// Zero is refused along with over-long lengths, because the buffers are sized from these lengths.
bool report_len_ok(std::size_t len) { return len >= 1 && len <= kMaxReportLen; }

}  // namespace

Result<HidDevice, HidError> HidDevice::open(DeviceInfo info) {
    if (!report_len_ok(info.input_report_len) || !report_len_ok(info.output_report_len)) {
        return err(HidError::report_size(info.input_report_len, info.output_report_len));
    }
    // The session reads feature reports into buffers of this length.
    if (info.feature_report_len > kMaxHidReportLen) return err(HidError::feature_report_size(info.feature_report_len));
    // The transport is opened on this stop event, so the event has to exist first. A failure at
    // either step is returned as a Win32 error before any HidDevice exists.
    auto stop = platform::StopEvent::create();
    if (!stop) return err(HidError::win32_from(stop.error()));
    auto transport = platform::open_hid_transport(info.path, platform::HidAccess::ReadWrite, *stop);
    if (!transport) return err(HidError::win32_from(transport.error()));
    return HidDevice(std::move(info), std::move(*transport), std::move(*stop));
}

HidDevice::HidDevice(DeviceInfo info, std::unique_ptr<platform::HidTransport> transport,
                     std::shared_ptr<platform::StopEvent> stop_event)
    : info_(std::move(info)),
      transport_(std::move(transport)),
      stop_event_(std::move(stop_event)),
      input_buffer_(info_.input_report_len, 0),
      output_buffer_(info_.output_report_len, 0) {}

// A moved-from device keeps a null transport and stop event, so its destructor's release() signals
// and closes nothing.
HidDevice::HidDevice(HidDevice&&) noexcept = default;

HidDevice& HidDevice::operator=(HidDevice&& other) noexcept {
    if (this != &other) {
        // The device this one held is stopped and closed before the other's state is taken over.
        release();
        info_ = std::move(other.info_);
        transport_ = std::move(other.transport_);
        stop_event_ = std::move(other.stop_event_);
        input_buffer_ = std::move(other.input_buffer_);
        output_buffer_ = std::move(other.output_buffer_);
        raw_calibration_ = std::move(other.raw_calibration_);
    }
    return *this;
}

HidDevice::~HidDevice() { release(); }

void HidDevice::release() {
    // The stop event first, so that a worker sharing it stops before the handle goes; the
    // transport cancels its pending I/O as it closes.
    if (stop_event_) stop_event_->signal();
    // The transport is reset while the stop event is still held, so the signal has gone out before
    // the handle closes.
    transport_.reset();
    stop_event_.reset();
}

HidRead HidDevice::read(std::chrono::milliseconds timeout) {
    using S = platform::HidReadResult::Status;
    const auto r = transport_->read(input_buffer_, timeout);
    switch (r.status) {
        case S::Data:
            return {HidRead::Status::Report, std::span<const std::uint8_t>(input_buffer_).first(
                                                 std::min(r.length, input_buffer_.size()))};
        case S::Timeout:
            return {HidRead::Status::Timeout};
        case S::Stopped:
            return {HidRead::Status::Stopped};
        case S::Gone:
            return {HidRead::Status::Gone};
        case S::Failed:
            break;
    }
    // Reached only for Failed, which carries the transport's error as Os.
    return {HidRead::Status::Failed, {}, HidError::os_from(r.error)};
}

platform::HidWriteResult HidDevice::write(std::span<const std::uint8_t> report, std::chrono::milliseconds timeout) {
    return transport_->write(report, timeout);
}

Result<void, HidError> HidDevice::get_feature(std::span<std::uint8_t> buffer) {
    // An empty buffer has no byte 0 to carry the report id.
    if (buffer.empty()) return err(HidError::os("HidD_GetFeature", 87));  // ERROR_INVALID_PARAMETER
    // The id is read before the call because the answer overwrites buffer[0].
    const std::uint8_t id = buffer[0];
    auto r = transport_->get_feature(buffer);
    if (!r) return err(HidError::os(fmt::format("HidD_GetFeature(0x{:02X})", id), r.error().code));
    return {};
}

Result<std::optional<protocol::Calibration>, HidError> HidDevice::read_calibration() {
    // The buffer is never shorter than 41 bytes, so the copy of the raw calibration below stays in
    // bounds even when feature_report_len is smaller.
    std::vector<std::uint8_t> buffer(std::max(kRawCalibrationLen, info_.feature_report_len), 0);
    buffer[0] = protocol::calibration::kReportId;
    TINDRALE_TRY(get_feature(buffer));
    auto parsed = protocol::calibration::parse(buffer);
    // A reply that does not parse is not an error, and it leaves any earlier raw_calibration_
    // untouched.
    if (!parsed) return std::optional<protocol::Calibration>{};
    RawCalibration raw{};
    std::copy_n(buffer.begin(), raw.size(), raw.begin());
    raw_calibration_ = raw;
    return std::optional<protocol::Calibration>{*parsed};
}

void HidDevice::write_output(const protocol::OutputState& state, std::uint8_t& sequence) {
    // When the report cannot be built, nothing is written and the output buffer is not sent.
    if (!protocol::build_output_report(state, info_.transport, sequence, output_buffer_)) return;
    (void)write(output_buffer_, kOutputWriteLimit);
}

Result<HidWriteHandle, HidError> HidWriteHandle::open(const std::string& path) {
    auto transport = platform::open_hid_transport(path, platform::HidAccess::WriteOnly, nullptr);
    if (!transport) {
        // The second handle's open is told apart from the session's own in the log.
        const auto& e = transport.error();
        // Only the CreateFileW failure is renamed; a failure from another call keeps its own name.
        return err(HidError::win32_from_code(e.call == "CreateFileW" ? "CreateFileW(WriteHandle)" : e.call, e.code));
    }
    return HidWriteHandle(std::move(*transport));
}

Result<void, HidError> HidWriteHandle::write(std::span<const std::uint8_t> report, std::chrono::milliseconds timeout) {
    using S = platform::HidWriteResult::Status;
    const auto r = transport_->write(report, timeout);
    switch (r.status) {
        case S::Written:
            return {};
        case S::Failed:
            return err(HidError::os("WriteFile(WriteHandle)", r.code));
        case S::TimedOut:
            return err(HidError::os("WaitForSingleObject(WriteHandle)", r.code));
        case S::CompletionFailed:
            break;
    }
    // Reached only for CompletionFailed.
    return err(HidError::win32_from_code("GetOverlappedResult(WriteHandle)", r.code));
}

}  // namespace tindrale::hid
