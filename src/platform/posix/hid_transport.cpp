#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/hid_transport.h"
#include "platform/posix/hidraw_transport.h"

namespace tindrale::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Codes with which hidraw (or a closed peer) says the device is no longer there.
bool device_gone(int code) {
    return code == ENODEV || code == EIO || code == ENXIO || code == EBADF || code == ECONNRESET || code == EPIPE ||
           code == ESHUTDOWN;
}

int poll_ms(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<std::int64_t>(left, 0, 0x7FFFFFFF));
}

class HidrawTransport final : public HidTransport {
public:
    HidrawTransport(posix::UniqueFd&& fd, std::shared_ptr<StopEvent> stop) : fd_(fd.release()), stop_(std::move(stop)) {}

    HidReadResult read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
        using S = HidReadResult::Status;
        const auto deadline = Clock::now() + timeout;
        pollfd fds[2] = {{fd_.get(), POLLIN, 0}, {stop_ ? static_cast<int>(stop_->native()) : -1, POLLIN, 0}};
        for (;;) {
            const int r = ::poll(fds, stop_ ? 2 : 1, poll_ms(deadline));
            if (r < 0) {
                if (errno == EINTR) continue;
                return {S::Failed, 0, OsError{"poll", static_cast<std::uint32_t>(errno)}};
            }
            if (r == 0) return {S::Timeout};
            // A report that is ready wins over the stop event, as the first of the waited objects.
            if (fds[0].revents & POLLIN) {
                const ssize_t n = ::read(fd_.get(), buffer.data(), buffer.size());
                if (n > 0) return {S::Data, static_cast<std::size_t>(n)};
                if (n == 0) return {S::Gone};
                if (errno == EAGAIN || errno == EINTR) continue;
                if (device_gone(errno)) return {S::Gone};
                return {S::Failed, 0, OsError{"read", static_cast<std::uint32_t>(errno)}};
            }
            if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return {S::Gone};
            if (stop_ && (fds[1].revents & POLLIN)) return {S::Stopped};
        }
    }

    HidWriteResult write(std::span<const std::uint8_t> report, std::chrono::milliseconds timeout) override {
        using S = HidWriteResult::Status;
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            const ssize_t n = ::write(fd_.get(), report.data(), report.size());
            if (n >= 0) {
                if (static_cast<std::size_t>(n) == report.size()) return {S::Written};
                return {S::CompletionFailed, static_cast<std::uint32_t>(EIO)};
            }
            if (errno == EINTR) continue;
            if (errno != EAGAIN) return {S::Failed, static_cast<std::uint32_t>(errno)};
            pollfd p{fd_.get(), POLLOUT, 0};
            const int r = ::poll(&p, 1, poll_ms(deadline));
            if (r == 0) return {S::TimedOut, static_cast<std::uint32_t>(ETIMEDOUT)};
            if (r < 0 && errno != EINTR) return {S::TimedOut, static_cast<std::uint32_t>(errno)};
        }
    }

    Result<void, OsError> get_feature(std::span<std::uint8_t> buffer) override {
        if (::ioctl(fd_.get(), HIDIOCGFEATURE(buffer.size()), buffer.data()) < 0) {
            return err(OsError{"ioctl(HIDIOCGFEATURE)", static_cast<std::uint32_t>(errno)});
        }
        return {};
    }

private:
    posix::UniqueFd fd_;
    std::shared_ptr<StopEvent> stop_;
};

}  // namespace

std::unique_ptr<HidTransport> posix::make_hidraw_transport(UniqueFd&& fd, std::shared_ptr<StopEvent> stop) {
    return std::make_unique<HidrawTransport>(std::move(fd), std::move(stop));
}

Result<std::unique_ptr<HidTransport>, OsError> open_hid_transport(const std::string& path, HidAccess access,
                                                                  std::shared_ptr<StopEvent> stop) {
    const int flags = (access == HidAccess::WriteOnly ? O_WRONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK;
    posix::UniqueFd fd(::open(path.c_str(), flags));
    if (fd.get() < 0) return err(last_os_error("open"));
    return posix::make_hidraw_transport(std::move(fd), std::move(stop));
}

}  // namespace tindrale::platform
