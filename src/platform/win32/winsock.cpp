/*
 * Starts Winsock 2.2 once per process and turns Winsock error codes into OsError values.
 */
#include "platform/win32/winsock.h"

#include <winsock2.h>

#include <mutex>

namespace tindrale::platform::win32 {

Result<void, OsError> start_winsock() {
    static std::once_flag once;
    static int started = -1;
    // The WSAStartup result is cached, so a failed start is never retried and every later call
    // returns the same code.
    std::call_once(once, [] {
        WSADATA data{};
        started = ::WSAStartup(MAKEWORD(2, 2), &data);
    });
    if (started != 0) return err(OsError{"WSAStartup", static_cast<std::uint32_t>(started)});
    return {};
}

OsError last_socket_error(std::string call) {
    return OsError{std::move(call), static_cast<std::uint32_t>(::WSAGetLastError())};
}

}  // namespace tindrale::platform::win32
