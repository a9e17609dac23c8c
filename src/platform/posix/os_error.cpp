#include "platform/os_error.h"

#include <cerrno>
#include <cstring>

namespace tindrale::platform {

OsError last_os_error(std::string call) {
    return OsError{std::move(call), static_cast<std::uint32_t>(errno)};
}

std::string os_error_message(std::uint32_t code) {
    return std::strerror(static_cast<int>(code));
}

}  // namespace tindrale::platform
