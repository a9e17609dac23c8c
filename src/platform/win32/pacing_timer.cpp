/*
 * Sleeps for a relative span on a high-resolution waitable timer. create returns null when no such
 * timer can be made. The handle is kept as an integer and closed by the destructor.
 */
#include "platform/pacing_timer.h"

#include <windows.h>

namespace tindrale::platform {

namespace {

// Not in every SDK's headers: the high-resolution flag of CreateWaitableTimerExW.
constexpr DWORD kCreateWaitableTimerHighResolution = 0x00000002;

}  // namespace

std::unique_ptr<PacingTimer> PacingTimer::create() {
    const HANDLE timer =
        ::CreateWaitableTimerExW(nullptr, nullptr, kCreateWaitableTimerHighResolution, TIMER_ALL_ACCESS);
    if (timer == nullptr) return nullptr;
    return std::unique_ptr<PacingTimer>(new PacingTimer(reinterpret_cast<std::intptr_t>(timer)));
}

PacingTimer::~PacingTimer() { ::CloseHandle(reinterpret_cast<HANDLE>(native_)); }

bool PacingTimer::wait(std::chrono::nanoseconds due, std::chrono::milliseconds limit) {
    const HANDLE timer = reinterpret_cast<HANDLE>(native_);
    // A zero or negative span returns true at once.
    if (due.count() <= 0) return true;
    LARGE_INTEGER when;
    // The negative value means relative. 2,500,000 ns becomes -25,000, and any remainder under 100
    // ns is dropped.
    when.QuadPart = -static_cast<LONGLONG>(due.count() / 100);  // relative, in 100 ns units
    if (::SetWaitableTimer(timer, &when, 0, nullptr, nullptr, FALSE) == 0) return false;
    // True whether the timer fired or the limit ran out; false only when setting or waiting fails.
    return ::WaitForSingleObject(timer, static_cast<DWORD>(limit.count())) != WAIT_FAILED;
}

}  // namespace tindrale::platform
