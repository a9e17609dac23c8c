#include "platform/precise_timer.h"

#include <cerrno>
#include <ctime>

namespace tindrale::platform {

struct PreciseTimer::Impl {};

PreciseTimer::PreciseTimer() = default;
PreciseTimer::~PreciseTimer() = default;

void PreciseTimer::wait(std::chrono::microseconds duration) {
    if (duration.count() <= 0) return;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const long long ns = now.tv_nsec + static_cast<long long>(duration.count()) * 1000;
    timespec until{now.tv_sec + static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

}  // namespace tindrale::platform
