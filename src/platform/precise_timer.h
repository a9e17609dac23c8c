#pragma once
// Short waits with sub-millisecond precision, for pacing isochronous transfers.

#include <chrono>
#include <memory>

namespace tindrale::platform {

class PreciseTimer {
public:
    // A high-resolution timer when the system offers one; otherwise waits fall back to a sleep.
    PreciseTimer();
    PreciseTimer(const PreciseTimer&) = delete;
    PreciseTimer& operator=(const PreciseTimer&) = delete;
    ~PreciseTimer();

    // Waits about `duration` (at most 100 ms on the timer, whatever is asked).
    void wait(std::chrono::microseconds duration);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace tindrale::platform
