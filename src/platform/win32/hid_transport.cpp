/*
 * Opens a HID device path for overlapped I/O, reads and writes reports with a timeout, and gets
 * feature reports synchronously. Each direction has its own manual-reset event and heap OVERLAPPED
 * record, reused by every call, so one read and one write can run at the same time but not two of
 * the same kind. A read also ends when the shared stop event is signalled; a request that has not
 * completed by the end of the wait is cancelled and waited out, so the buffer is free again when
 * the call returns. Codes that mean the device is gone are reported as Gone, not as failures.
 */
#include "platform/hid_transport.h"

#include <windows.h>
// MinGW's hidsdi.h declares the hid.dll functions without C linkage of its own.
extern "C" {
#include <hidsdi.h>
}

#include <limits>

#include "platform/win32/handle.h"
#include "platform/win32/wide.h"

namespace tindrale::platform {

namespace {

// Read and completion codes with which the HID stack says the device is gone.
bool device_gone(DWORD code) {
    return code == ERROR_INVALID_HANDLE || code == ERROR_GEN_FAILURE || code == ERROR_DEVICE_NOT_CONNECTED;
}

DWORD wait_ms(std::chrono::milliseconds timeout) {
    if (timeout.count() <= 0) return 0;
    // Zero or negative polls once; larger values are capped one below INFINITE so the wait never
    // becomes endless.
    return static_cast<DWORD>(std::min<std::int64_t>(timeout.count(), INFINITE - 1));
}

DWORD report_len(std::size_t n) {
    // Clamped to the DWORD range, which the Win32 length arguments use.
    return static_cast<DWORD>(std::min<std::size_t>(n, std::numeric_limits<DWORD>::max()));
}

class OverlappedHidTransport final : public HidTransport {
public:
    OverlappedHidTransport(win32::OwnedHandle handle, win32::OwnedHandle read_event, win32::OwnedHandle write_event,
                           std::shared_ptr<StopEvent> stop)
        : handle_(std::move(handle)),
          read_event_(std::move(read_event)),
          write_event_(std::move(write_event)),
          stop_(std::move(stop)),
          read_overlapped_(std::make_unique<OVERLAPPED>()),
          write_overlapped_(std::make_unique<OVERLAPPED>()) {}

    ~OverlappedHidTransport() override {
        // Pending requests must end before their OVERLAPPED records and buffers go.
        ::CancelIoEx(handle_.get(), nullptr);
        // Closed explicitly so that the handle goes before the events and OVERLAPPED records,
        // whose members are destroyed later.
        handle_.reset();
    }

    HidReadResult read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
        using S = HidReadResult::Status;
        ::ResetEvent(read_event_.get());
        *read_overlapped_ = OVERLAPPED{};
        read_overlapped_->hEvent = read_event_.get();
        DWORD n = 0;
        // Completing at once gives the byte count directly, with no wait.
        if (::ReadFile(handle_.get(), buffer.data(), report_len(buffer.size()), &n, read_overlapped_.get())) {
            return {S::Data, n};
        }
        const DWORD read_error = ::GetLastError();
        if (read_error != ERROR_IO_PENDING) {
            if (device_gone(read_error)) return {S::Gone};
            return {S::Failed, 0, OsError{"ReadFile", read_error}};
        }
        // Without a stop event, only the read event is waited on.
        const HANDLE waits[2] = {read_event_.get(), stop_ ? reinterpret_cast<HANDLE>(stop_->native()) : nullptr};
        const DWORD w = ::WaitForMultipleObjects(stop_ ? 2 : 1, waits, FALSE, wait_ms(timeout));
        if (w == WAIT_OBJECT_0) {
            if (::GetOverlappedResult(handle_.get(), read_overlapped_.get(), &n, FALSE)) return {S::Data, n};
            const DWORD e = ::GetLastError();
            // An aborted read counts as the device being gone.
            if (device_gone(e) || e == ERROR_OPERATION_ABORTED) return {S::Gone};
            return {S::Failed, 0, OsError{"GetOverlappedResult(Read)", e}};
        }
        const DWORD wait_error = ::GetLastError();
        // Let the cancelled read finish before its buffer is used again; what it read is dropped.
        ::CancelIoEx(handle_.get(), read_overlapped_.get());
        ::GetOverlappedResult(handle_.get(), read_overlapped_.get(), &n, TRUE);
        // The stop event ends the read as Stopped, even though the stop event stays signalled.
        if (w == WAIT_OBJECT_0 + 1) return {S::Stopped};
        if (w == WAIT_TIMEOUT) return {S::Timeout};
        return {S::Failed, 0, OsError{"WaitForMultipleObjects(Read)", wait_error}};
    }

    HidWriteResult write(std::span<const std::uint8_t> report, std::chrono::milliseconds timeout) override {
        using S = HidWriteResult::Status;
        ::ResetEvent(write_event_.get());
        *write_overlapped_ = OVERLAPPED{};
        write_overlapped_->hEvent = write_event_.get();
        DWORD n = 0;
        if (::WriteFile(handle_.get(), report.data(), report_len(report.size()), &n, write_overlapped_.get())) {
            return {S::Written};
        }
        const DWORD write_error = ::GetLastError();
        if (write_error != ERROR_IO_PENDING) return {S::Failed, write_error};
        // Writes wait only on their own event; the stop event does not end them.
        const DWORD w = ::WaitForSingleObject(write_event_.get(), wait_ms(timeout));
        if (w == WAIT_OBJECT_0) {
            if (::GetOverlappedResult(handle_.get(), write_overlapped_.get(), &n, FALSE)) return {S::Written};
            return {S::CompletionFailed, ::GetLastError()};
        }
        ::CancelIoEx(handle_.get(), write_overlapped_.get());
        ::GetOverlappedResult(handle_.get(), write_overlapped_.get(), &n, TRUE);
        // The wait's return value is reported, WAIT_TIMEOUT or WAIT_FAILED, rather than an error
        // code.
        return {S::TimedOut, w};
    }

    Result<void, OsError> get_feature(std::span<std::uint8_t> buffer) override {
        // Runs synchronously on the overlapped handle; by HID convention the caller puts the
        // report id in the first byte of buffer.
        if (!::HidD_GetFeature(handle_.get(), buffer.data(), report_len(buffer.size()))) {
            return err(last_os_error("HidD_GetFeature"));
        }
        return {};
    }

private:
    win32::OwnedHandle handle_;
    win32::OwnedHandle read_event_;
    win32::OwnedHandle write_event_;
    std::shared_ptr<StopEvent> stop_;
    std::unique_ptr<OVERLAPPED> read_overlapped_;
    std::unique_ptr<OVERLAPPED> write_overlapped_;
};

}  // namespace

Result<std::unique_ptr<HidTransport>, OsError> open_hid_transport(const std::string& path, HidAccess access,
                                                                  std::shared_ptr<StopEvent> stop) {
    // 0x12019F: FILE_GENERIC_READ | FILE_GENERIC_WRITE, the access the HID class driver expects.
    const DWORD desired = access == HidAccess::WriteOnly ? GENERIC_WRITE : 0x12019F;
    win32::OwnedHandle handle(::CreateFileW(win32::to_wide(path).c_str(), desired, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
    if (!handle.valid()) return err(last_os_error("CreateFileW"));
    // Both events are manual reset and start unsignalled, matching the explicit ResetEvent before
    // each request.
    win32::OwnedHandle read_event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!read_event.valid()) return err(last_os_error("CreateEventW"));
    win32::OwnedHandle write_event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!write_event.valid()) return err(last_os_error("CreateEventW"));
    return std::unique_ptr<HidTransport>(std::make_unique<OverlappedHidTransport>(
        std::move(handle), std::move(read_event), std::move(write_event), std::move(stop)));
}

}  // namespace tindrale::platform
