/*
 * Counts this process's threads as the system sees them. On Windows it walks a toolhelp snapshot
 * of every thread on the machine and keeps those whose owner is this process; elsewhere it counts
 * the entries of /proc/self/task.
 */
#include "test_support/thread_count.h"

// Compiled on its own: <windows.h> defines macros (near, far) that clash with test code.
#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>
#else
#include <filesystem>
#endif

namespace tindrale::test_support {

std::size_t thread_count() {
    std::size_t n = 0;
#ifdef _WIN32
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    // A snapshot that cannot be taken gives 0 rather than an error, just as an unreadable
    // /proc/self/task ends the loop below with the count so far.
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == ::GetCurrentProcessId()) ++n;
    ::CloseHandle(snapshot);
#else
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec); !ec && it != std::filesystem::end(it);
         it.increment(ec))
        ++n;
#endif
    return n;
}

}  // namespace tindrale::test_support
