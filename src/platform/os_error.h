#pragma once
// A failed operating-system call: its name and the system's error code (GetLastError on
// Windows, errno on Linux).

#include <cstdint>
#include <string>

namespace tindrale::platform {

struct OsError {
    std::string call;
    std::uint32_t code = 0;

    // "OS error in {call}: code {code}"
    std::string to_string() const;
    // The operating system's own description of `code`.
    std::string system_message() const;
    bool operator==(const OsError&) const = default;
};

// The error of the call that just failed on this thread.
OsError last_os_error(std::string call);

// The operating system's own text for an error code, without a trailing line break.
std::string os_error_message(std::uint32_t code);

}  // namespace tindrale::platform
