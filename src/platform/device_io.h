#pragma once
// I/O control requests to outside drivers' control devices (a virtual gamepad bus, a device-hiding
// filter). The request records are built by their callers; this is only the transport: plain
// synchronous requests, and overlapped requests that wait for their own completion event, either
// up to a limit or until a stop event is signalled.

#include <array>
#include <cstddef>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/os_error.h"
#include "platform/stop_event.h"

namespace tindrale::platform {

// A device interface class.
struct InterfaceClassId {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};
};

// The answer to a synchronous request: the bytes the driver reported back, and the system's error
// number when the request failed (a failed size query still reports its byte count).
struct ControlReply {
    bool ok = false;
    std::uint32_t error = 0;
    std::size_t bytes = 0;
};

// Why an overlapped request failed.
struct OverlappedFailure {
    enum class Stage : std::uint8_t {
        Refused,     // the request was refused at once; `code` is the error number
        Wait,        // waiting for completion failed; `code` is the wait's result
        Completion,  // the request completed with an error; `code` is the error number
        Stopped,     // the stop event ended the wait; the request was cancelled
        TimedOut,    // no completion within the limit; the request was cancelled
    };
    Stage stage = Stage::Refused;
    std::uint32_t code = 0;
    bool operator==(const OverlappedFailure&) const = default;
};

// One completion event and its overlapped record: one request at a time, reused by every request.
class OverlappedChannel {
public:
    virtual ~OverlappedChannel() = default;
    // Sends `in` (no output) and waits for completion up to `limit`; a request not completed by
    // then is cancelled (TimedOut).
    virtual Result<void, OverlappedFailure> send_within(std::uint32_t code, std::span<const std::uint8_t> in,
                                                        std::chrono::milliseconds limit) = 0;
    // Sends `buffer` as input and receives the answer into it; waits for completion or `stop`.
    virtual Result<void, OverlappedFailure> exchange(std::uint32_t code, std::span<std::uint8_t> buffer,
                                                     const StopEvent& stop) = 0;
};

// An opened control device. Shared by every user; requests of different channels may overlap.
class ControlDevice {
public:
    virtual ~ControlDevice() = default;
    // A synchronous request (for a device opened without overlapped I/O).
    virtual ControlReply control(std::uint32_t code, std::span<const std::uint8_t> in, std::span<std::uint8_t> out) = 0;
    // A new channel for overlapped requests; fails when its event cannot be created (the error
    // number of that call).
    virtual Result<std::unique_ptr<OverlappedChannel>, std::uint32_t> open_channel() = 0;
    // Cancels every request this process has pending on the device.
    virtual void cancel_all() = 0;
};

// The system's drivers as the program reaches them; replaced by fakes in tests.
class DeviceAccess {
public:
    virtual ~DeviceAccess() = default;
    // The path of the first present interface of the class; none when there is no interface or
    // its detail cannot be read; an error when the device list cannot be made (its error number).
    virtual Result<std::optional<std::string>, std::uint32_t> first_interface_path(const InterfaceClassId& id) = 0;
    // Opens a device by path, for overlapped I/O or not; the error number when it cannot be opened.
    virtual Result<std::shared_ptr<ControlDevice>, std::uint32_t> open(std::string_view path, bool overlapped) = 0;
    // Whether a device opens without any access rights (a presence probe; the handle is closed at once).
    virtual bool exists(std::string_view path) = 0;
    // The device name behind a drive letter ("\Device\HarddiskVolume3" for 'C').
    virtual Result<std::string, OsError> dos_device_name(char drive_letter) = 0;
};

// The real drivers. On Linux there are none: no interface is present and no device opens.
DeviceAccess& system_device_access();

}  // namespace tindrale::platform
