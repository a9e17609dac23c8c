#include "platform/pacing_timer.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>

namespace tindrale::platform {

std::unique_ptr<PacingTimer> PacingTimer::create() {
    const int fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (fd < 0) return nullptr;
    return std::unique_ptr<PacingTimer>(new PacingTimer(fd));
}

PacingTimer::~PacingTimer() { ::close(static_cast<int>(native_)); }

bool PacingTimer::wait(std::chrono::nanoseconds due, std::chrono::milliseconds limit) {
    const int fd = static_cast<int>(native_);
    if (due.count() <= 0) return true;
    itimerspec spec{};
    spec.it_value.tv_sec = static_cast<time_t>(due.count() / 1'000'000'000);
    spec.it_value.tv_nsec = static_cast<long>(due.count() % 1'000'000'000);
    if (::timerfd_settime(fd, 0, &spec, nullptr) != 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(limit.count()));
    if (ready > 0) {
        std::uint64_t expirations = 0;
        (void)!::read(fd, &expirations, sizeof expirations);
    }
    // Disarm, so a wait cut short by the limit leaves nothing pending for the next one.
    const itimerspec off{};
    ::timerfd_settime(fd, 0, &off, nullptr);
    return ready >= 0;
}

}  // namespace tindrale::platform
