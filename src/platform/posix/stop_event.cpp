/*
 * A manual-reset event built on a non-blocking eventfd. signal() adds to the counter, and
 * is_signalled() and wait() test readability with poll without ever consuming the count.
 */
#include "platform/stop_event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace tindrale::platform {

Result<std::shared_ptr<StopEvent>, OsError> StopEvent::create() {
    // Never read: once written the counter stays non-zero, which makes the event manual-reset.
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) return err(last_os_error("eventfd"));
    return std::shared_ptr<StopEvent>(new StopEvent(fd));
}

StopEvent::~StopEvent() { ::close(static_cast<int>(native_)); }

void StopEvent::signal() {
    const std::uint64_t one = 1;
    // A full counter (EAGAIN) is still signalled.
    while (::write(static_cast<int>(native_), &one, sizeof one) < 0 && errno == EINTR) {
    }
}

bool StopEvent::is_signalled() const { return wait(std::chrono::milliseconds(0)); }

// An interrupted poll is retried with the time left, clamped at zero, so a zero time-out is a
// single check. For example, 100 ms interrupted after 30 ms polls again for about 70 ms.
bool StopEvent::wait(std::chrono::milliseconds timeout) const {
    pollfd p{static_cast<int>(native_), POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const int r = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
        if (r > 0) return true;
        // Errors other than EINTR are reported as not signalled.
        if (r == 0 || errno != EINTR) return false;
    }
}

}  // namespace tindrale::platform
