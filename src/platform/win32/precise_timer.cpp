/*
 * Waits a span of microseconds, using a high-resolution waitable timer when one could be created.
 * When there is none, or setting it fails, it falls back to std::this_thread::sleep_for.
 */
#include "platform/precise_timer.h"

#include <windows.h>

#include <thread>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
// Defined here only when the SDK headers lack the flag.
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace tindrale::platform {

struct PreciseTimer::Impl {
    HANDLE timer = nullptr;
    ~Impl() {
        if (timer) ::CloseHandle(timer);
    }
};

PreciseTimer::PreciseTimer() : impl_(std::make_unique<Impl>()) {
    impl_->timer =
        ::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
}

PreciseTimer::~PreciseTimer() = default;

void PreciseTimer::wait(std::chrono::microseconds duration) {
    if (duration.count() <= 0) return;
    if (impl_->timer) {
        LARGE_INTEGER due{};
        // 250 µs becomes -2500; negative means relative to now.
        due.QuadPart = -10 * static_cast<LONGLONG>(duration.count());  // relative, in 100 ns units
        if (::SetWaitableTimerEx(impl_->timer, &due, 0, nullptr, nullptr, nullptr, 0)) {
            ::WaitForSingleObject(impl_->timer, 100);
            return;
        }
    }
    std::this_thread::sleep_for(duration);
}

}  // namespace tindrale::platform
