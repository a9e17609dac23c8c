#pragma once
// The wall clock at the system's finest resolution.

#include <cstdint>

namespace tindrale::platform {

// 100-nanosecond intervals since 1601-01-01 00:00 UTC (the Windows file-time count).
std::uint64_t precise_system_time_filetime();

}  // namespace tindrale::platform
