/*
 * Puts Win32 device access behind the platform interfaces. An interface class resolves to its
 * first present interface path, and that path opens as a ControlDevice for synchronous IOCTLs.
 * Each OverlappedChannel opened from the device runs overlapped IOCTLs on the device's handle with
 * its own event, borrowing that handle. One DeviceAccess instance serves the whole program through
 * system_device_access.
 */
#include "platform/device_io.h"

#include <windows.h>
#include <setupapi.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/win32/handle.h"
#include "platform/win32/wide.h"

namespace tindrale::platform {

namespace {

using win32::OwnedHandle;

constexpr DWORD kDeviceAccess = 0x12019F;

GUID to_guid(const InterfaceClassId& id) {
    GUID g{};
    g.Data1 = id.data1;
    g.Data2 = id.data2;
    g.Data3 = id.data3;
    std::memcpy(g.Data4, id.data4.data(), 8);
    return g;
}

// Has one OVERLAPPED and one manual-reset event per channel, so a channel must not start a second
// IOCTL before the first has returned.
class Win32Channel final : public OverlappedChannel {
public:
    Win32Channel(HANDLE device, OwnedHandle event) : device_(device), event_(std::move(event)) {}

    Result<void, OverlappedFailure> send_within(std::uint32_t code, std::span<const std::uint8_t> in,
                                                std::chrono::milliseconds limit) override {
        // Clamped so that a huge limit cannot turn into INFINITE, and a negative one waits 0 ms,
        // which only polls.
        const auto wait_ms = static_cast<DWORD>(std::clamp<std::int64_t>(limit.count(), 0, INFINITE - 1));
        start();
        DWORD returned = 0;
        if (::DeviceIoControl(device_, code, const_cast<std::uint8_t*>(in.data()), static_cast<DWORD>(in.size()),
                              nullptr, 0, &returned, &overlapped_)) {
            return {};
        }
        const DWORD e = ::GetLastError();
        if (e != ERROR_IO_PENDING) return err(OverlappedFailure{OverlappedFailure::Stage::Refused, e});
        const DWORD w = ::WaitForSingleObject(event_.get(), wait_ms);
        // On a time-out or a failed wait, the IOCTL is cancelled and then waited for, so the
        // driver no longer uses the OVERLAPPED or the input once the call returns.
        if (w != WAIT_OBJECT_0) {
            ::CancelIoEx(device_, &overlapped_);
            ::GetOverlappedResult(device_, &overlapped_, &returned, TRUE);
            return err(OverlappedFailure{w == WAIT_TIMEOUT ? OverlappedFailure::Stage::TimedOut
                                                           : OverlappedFailure::Stage::Wait,
                                         w});
        }
        if (!::GetOverlappedResult(device_, &overlapped_, &returned, FALSE)) {
            return err(OverlappedFailure{OverlappedFailure::Stage::Completion, ::GetLastError()});
        }
        return {};
    }

    Result<void, OverlappedFailure> exchange(std::uint32_t code, std::span<std::uint8_t> buffer,
                                             const StopEvent& stop) override {
        start();
        DWORD returned = 0;
        const auto size = static_cast<DWORD>(buffer.size());
        // The buffer serves as both input and output, so the driver's reply overwrites the request
        // in place.
        if (::DeviceIoControl(device_, code, buffer.data(), size, buffer.data(), size, &returned, &overlapped_)) {
            return {};
        }
        const DWORD e = ::GetLastError();
        if (e != ERROR_IO_PENDING) return err(OverlappedFailure{OverlappedFailure::Stage::Refused, e});
        const HANDLE waits[2] = {event_.get(), reinterpret_cast<HANDLE>(stop.native())};
        // There is no time limit: only completion or the stop event ends the wait, and index 1 is
        // the stop event.
        const DWORD w = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        if (w == WAIT_OBJECT_0) {
            if (::GetOverlappedResult(device_, &overlapped_, &returned, FALSE)) return {};
            return err(OverlappedFailure{OverlappedFailure::Stage::Completion, ::GetLastError()});
        }
        ::CancelIoEx(device_, &overlapped_);
        ::GetOverlappedResult(device_, &overlapped_, &returned, TRUE);
        // WAIT_OBJECT_0 + 1 means the stop event was signalled; any other result, such as
        // WAIT_FAILED, is a Wait failure that carries the wait result.
        const auto stage = w == WAIT_OBJECT_0 + 1 ? OverlappedFailure::Stage::Stopped : OverlappedFailure::Stage::Wait;
        return err(OverlappedFailure{stage, w});
    }

private:
    // Resets the event and clears the OVERLAPPED before each IOCTL, so a signal or offset left
    // over from the previous one is not seen.
    void start() {
        ::ResetEvent(event_.get());
        overlapped_ = OVERLAPPED{};
        overlapped_.hEvent = event_.get();
    }

    HANDLE device_;  // owned by the device, which outlives its channels
    OwnedHandle event_;
    OVERLAPPED overlapped_{};
};

class Win32Device final : public ControlDevice {
public:
    explicit Win32Device(OwnedHandle handle) : handle_(std::move(handle)) {}

    // Runs a synchronous IOCTL; empty spans pass null pointers, the error is set only on failure,
    // and the byte count is always set.
    ControlReply control(std::uint32_t code, std::span<const std::uint8_t> in, std::span<std::uint8_t> out) override {
        DWORD returned = 0;
        ControlReply reply;
        reply.ok = ::DeviceIoControl(handle_.get(), code, in.empty() ? nullptr : const_cast<std::uint8_t*>(in.data()),
                                     static_cast<DWORD>(in.size()), out.empty() ? nullptr : out.data(),
                                     static_cast<DWORD>(out.size()), &returned, nullptr) != 0;
        if (!reply.ok) reply.error = ::GetLastError();
        reply.bytes = returned;
        return reply;
    }

    Result<std::unique_ptr<OverlappedChannel>, std::uint32_t> open_channel() override {
        OwnedHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!event.valid()) return err(static_cast<std::uint32_t>(::GetLastError()));
        return std::unique_ptr<OverlappedChannel>(std::make_unique<Win32Channel>(handle_.get(), std::move(event)));
    }

    // Cancels every pending I/O on the handle, whichever channel or thread started it; a cancelled
    // channel IOCTL then fails GetOverlappedResult and is reported as a Completion failure.
    void cancel_all() override { ::CancelIoEx(handle_.get(), nullptr); }

private:
    OwnedHandle handle_;
};

class Win32DeviceAccess final : public DeviceAccess {
public:
    // Lists only present devices that expose an interface of the class; the result is none when
    // there is no such interface, and the list is freed before returning.
    Result<std::optional<std::string>, std::uint32_t> first_interface_path(const InterfaceClassId& id) override {
        const GUID guid = to_guid(id);
        const HDEVINFO list = ::SetupDiGetClassDevsW(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        if (list == INVALID_HANDLE_VALUE) return err(static_cast<std::uint32_t>(::GetLastError()));
        std::optional<std::string> path = interface_path(list, guid);
        ::SetupDiDestroyDeviceInfoList(list);
        return path;
    }

    Result<std::shared_ptr<ControlDevice>, std::uint32_t> open(std::string_view path, bool overlapped) override {
        const std::wstring wide = win32::to_wide(path);
        // FILE_FLAG_OVERLAPPED is set only when asked for; channels from open_channel issue
        // overlapped IOCTLs on this handle.
        OwnedHandle h(::CreateFileW(wide.c_str(), kDeviceAccess, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, overlapped ? FILE_FLAG_OVERLAPPED : FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h.valid()) return err(static_cast<std::uint32_t>(::GetLastError()));
        return std::shared_ptr<ControlDevice>(std::make_shared<Win32Device>(std::move(h)));
    }

    bool exists(std::string_view path) override {
        const std::wstring wide = win32::to_wide(path);
        // Opens with no access rights, only as a probe; any CreateFileW failure counts as absent.
        OwnedHandle h(::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        return h.valid();
    }

    Result<std::string, OsError> dos_device_name(char drive_letter) override {
        // Each byte becomes one wide character, so 'D' gives L"D:".
        const wchar_t drive[3] = {static_cast<wchar_t>(static_cast<unsigned char>(drive_letter)), L':', 0};
        std::vector<wchar_t> buffer(1024, 0);
        if (::QueryDosDeviceW(drive, buffer.data(), static_cast<DWORD>(buffer.size())) == 0) {
            return err(OsError{"QueryDosDeviceW", static_cast<std::uint32_t>(::GetLastError())});
        }
        // QueryDosDeviceW may write several NUL-terminated targets; only the first is kept.
        std::size_t n = 0;
        while (n < buffer.size() && buffer[n] != 0) ++n;
        return win32::from_wide(std::wstring_view(buffer.data(), n));
    }

private:
    static std::optional<std::string> interface_path(HDEVINFO list, const GUID& guid) {
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof(data);
        // Index 0, so only the first interface of the class is used.
        if (!::SetupDiEnumDeviceInterfaces(list, nullptr, &guid, 0, &data)) return std::nullopt;
        // The first detail call only asks for the size; its failure for lack of a buffer is
        // expected, and only required is used.
        DWORD required = 0;
        ::SetupDiGetDeviceInterfaceDetailW(list, &data, nullptr, 0, &required, nullptr);
        if (required < 8) return std::nullopt;
        std::vector<std::uint8_t> bytes(required, 0);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(bytes.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!::SetupDiGetDeviceInterfaceDetailW(list, &data, detail, required, nullptr, nullptr)) return std::nullopt;
        // DevicePath follows the 4-byte cbSize, so the path starts at byte 4 and has (required -
        // 4) / 2 units: required 84 gives 40, and trailing NULs are then trimmed.
        std::wstring path((required - 4) / 2, L'\0');
        std::memcpy(path.data(), bytes.data() + 4, path.size() * sizeof(wchar_t));
        while (!path.empty() && path.back() == L'\0') path.pop_back();
        return win32::from_wide(path);
    }
};

}  // namespace

DeviceAccess& system_device_access() {
    static Win32DeviceAccess access;
    return access;
}

}  // namespace tindrale::platform
