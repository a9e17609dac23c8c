#pragma once
// A high-resolution one-shot timer that paces a worker's ticks more finely than a thread sleep:
// a high-resolution waitable timer on Windows, a timerfd on CLOCK_MONOTONIC on Linux.

#include <chrono>
#include <cstdint>
#include <memory>

namespace tindrale::platform {

class PacingTimer {
public:
    // Null when the system offers no such timer (callers then sleep).
    static std::unique_ptr<PacingTimer> create();

    PacingTimer(const PacingTimer&) = delete;
    PacingTimer& operator=(const PacingTimer&) = delete;
    ~PacingTimer();

    // Arms the timer `due` from now and waits for it, at most `limit`. False when the timer could
    // not be armed or the wait failed before waiting at all (the caller then sleeps).
    bool wait(std::chrono::nanoseconds due, std::chrono::milliseconds limit);

private:
    explicit PacingTimer(std::intptr_t native) : native_(native) {}
    std::intptr_t native_;
};

}  // namespace tindrale::platform
