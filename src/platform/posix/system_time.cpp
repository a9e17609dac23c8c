/*
 * Returns wall-clock time as 100-nanosecond ticks offset by kUnixEpochAsFiletime, clamped at 0 if
 * the sum is negative.
 */
#include "platform/system_time.h"

#include <time.h>

namespace tindrale::platform {

std::uint64_t precise_system_time_filetime() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // For example, 1 s and 500 ns give 10,000,005 ticks.
    const auto since_unix = static_cast<std::int64_t>(now.tv_sec) * 10'000'000 + now.tv_nsec / 100;
    const std::int64_t filetime = static_cast<std::int64_t>(kUnixEpochAsFiletime) + since_unix;
    return filetime < 0 ? 0 : static_cast<std::uint64_t>(filetime);
}

}  // namespace tindrale::platform
