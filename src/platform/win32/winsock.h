#pragma once
// Winsock start-up shared by the socket facilities.

#include <string>

#include "common/result.h"
#include "platform/os_error.h"

namespace tindrale::platform::win32 {

// Started once for the process and never cleaned up: sockets may live until exit.
Result<void, OsError> start_winsock();

// The calling thread's last Winsock error, named after `call`.
OsError last_socket_error(std::string call);

}  // namespace tindrale::platform::win32
