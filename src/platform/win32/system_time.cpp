/*
 * Returns the current system time as one 64-bit FILETIME count of 100-nanosecond ticks, by joining
 * its two halves.
 */
#include "platform/system_time.h"

#include <windows.h>

namespace tindrale::platform {

std::uint64_t precise_system_time_filetime() {
    FILETIME now{};
    ::GetSystemTimePreciseAsFileTime(&now);
    return (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

}  // namespace tindrale::platform
