#pragma once
// One opened HID interface: input reports with a time-out and a stop event, output reports with
// a time limit, and feature reports. Win32 uses overlapped ReadFile/WriteFile with events; Linux
// uses hidraw with poll and the stop event's eventfd.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "common/result.h"
#include "platform/os_error.h"
#include "platform/stop_event.h"

namespace tindrale::platform {

struct HidReadResult {
    enum class Status : std::uint8_t {
        Data,     // `length` bytes of one input report are in the buffer
        Timeout,  // nothing arrived in time; no read is left pending
        Stopped,  // the stop event was signalled
        Gone,     // the device went away (unplugged, link dropped); not worth a warning
        Failed,   // any other failure, in `error` ("ReadFile", "WaitForMultipleObjects(Read)", ...)
    };
    Status status = Status::Timeout;
    std::size_t length = 0;
    OsError error;
};

struct HidWriteResult {
    enum class Status : std::uint8_t {
        Written,
        Failed,            // the write could not be started; `code` is the system error
        TimedOut,          // not done within the limit (or the wait failed); `code` is the wait's
                           // result (258 for the time-out); the request was cancelled and has ended
        CompletionFailed,  // the request ended with the system error `code`
    };
    Status status = Status::Written;
    std::uint32_t code = 0;
};

class HidTransport {
public:
    virtual ~HidTransport() = default;

    // Reads one input report into `buffer` (at most its size). Waits up to `timeout` and ends
    // early when the stop event is signalled.
    virtual HidReadResult read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) = 0;

    // Writes the whole report, waiting at most `timeout` for it; a late write is cancelled and
    // has ended when this returns, so the caller may reuse its buffer.
    virtual HidWriteResult write(std::span<const std::uint8_t> report, std::chrono::milliseconds timeout) = 0;

    // Feature report `buffer[0]` into `buffer`; byte 0 holds the id the device answered with.
    virtual Result<void, OsError> get_feature(std::span<std::uint8_t> buffer) = 0;
};

enum class HidAccess : std::uint8_t {
    ReadWrite,  // the session's handle
    WriteOnly,  // a second handle that only writes (the Bluetooth audio reports)
};

// Opens an interface path for I/O. Reads end early when `stop` is signalled; a write-only handle
// may have no stop event. Errors name the failing call ("CreateFileW", "CreateEventW", "open").
Result<std::unique_ptr<HidTransport>, OsError> open_hid_transport(const std::string& path, HidAccess access,
                                                                  std::shared_ptr<StopEvent> stop);

}  // namespace tindrale::platform
