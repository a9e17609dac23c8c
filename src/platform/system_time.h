#pragma once
// The wall clock at the system's finest resolution.

#include <cstdint>

namespace tindrale::platform {

// 1970-01-01 00:00 UTC as a file-time count.
inline constexpr std::uint64_t kUnixEpochAsFiletime = 116444736000000000ULL;

// 100-nanosecond intervals since 1601-01-01 00:00 UTC (the Windows file-time count).
std::uint64_t precise_system_time_filetime();

}  // namespace tindrale::platform
