#include "platform/tcp_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/posix/unique_fd.h"

namespace tindrale::platform {

struct TcpStream::Impl {
    posix::UniqueFd fd;
};

struct TcpListener::Impl {
    posix::UniqueFd fd;
};

namespace {

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

// For example, 1500 ms gives 1 s and 500000 µs. A zero time-out set through SO_RCVTIMEO or
// SO_SNDTIMEO means no limit.
timeval to_timeval(std::chrono::milliseconds timeout) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    return tv;
}

// 1 when `fd` has bytes (or its end) to read, 0 once `deadline` has passed, -1 on an error.
int wait_readable(int fd, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // Rounding up keeps a fraction of a millisecond from becoming a zero-length poll that
        // would report a time-out early. The wait is capped at INT_MAX for poll.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return 0;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left, INT_MAX)));
        // Any reported event counts, including hang-up or error; the recv that follows tells which
        // one it was.
        if (ready > 0) return 1;
        // On EINTR the remaining time is recomputed and the wait resumes.
        if (ready < 0 && errno != EINTR) return -1;
    }
}

// Without a deadline each recv blocks, for at most the socket's receive time-out; with one, each
// recv follows a wait that ends at the deadline.
TcpReadStatus read_all(int fd, std::span<std::uint8_t> buffer, std::optional<std::chrono::steady_clock::time_point> deadline) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        if (deadline) {
            const int ready = wait_readable(fd, *deadline);
            if (ready == 0) return TcpReadStatus::TimedOut;
            if (ready < 0) return TcpReadStatus::Failed;
        }
        // With a deadline, MSG_DONTWAIT keeps a recv after a wake-up from blocking; a spurious
        // EAGAIN just waits again.
        const ssize_t n = ::recv(fd, buffer.data() + done, buffer.size() - done, deadline ? MSG_DONTWAIT : 0);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        // An orderly close from the peer ends the read, even partway through the buffer.
        if (n == 0) return TcpReadStatus::Closed;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // Without a deadline, EAGAIN means the socket's receive time-out ran out.
            if (deadline) continue;
            return TcpReadStatus::TimedOut;
        }
        return TcpReadStatus::Failed;
    }
    // An empty buffer skips the loop and is Complete at once.
    return TcpReadStatus::Complete;
}

}  // namespace

TcpStream::TcpStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TcpStream::TcpStream(TcpStream&&) noexcept = default;
TcpStream& TcpStream::operator=(TcpStream&&) noexcept = default;
TcpStream::~TcpStream() = default;

Result<TcpStream, OsError> TcpStream::connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout) {
    posix::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) return err(last_os_error("socket"));
    const sockaddr_in addr = loopback(port);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        // A non-blocking connect normally returns EINPROGRESS; any other error fails at once.
        if (errno != EINPROGRESS) return err(last_os_error("connect"));
        pollfd p{fd.get(), POLLOUT, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
        if (ready == 0) return err(OsError{"connect", static_cast<std::uint32_t>(ETIMEDOUT)});
        if (ready < 0) return err(last_os_error("poll"));
        // Writability only says the attempt has ended; SO_ERROR gives its outcome, for example
        // ECONNREFUSED when nothing listens on the port.
        int so_error = 0;
        socklen_t len = sizeof so_error;
        ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &so_error, &len);
        if (so_error != 0) return err(OsError{"connect", static_cast<std::uint32_t>(so_error)});
    }
    // Switching back to blocking means later reads and writes are governed by the socket time-outs
    // set through this class.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return err(last_os_error("fcntl"));
    auto impl = std::make_unique<Impl>();
    // Ownership leaves the local UniqueFd only on success; each early return above closes the
    // socket.
    impl->fd.reset(fd.release());
    return TcpStream(std::move(impl));
}

TcpReadStatus TcpStream::read_exact(std::span<std::uint8_t> buffer) { return read_all(impl_->fd.get(), buffer, std::nullopt); }

TcpReadStatus TcpStream::read_exact_until(std::span<std::uint8_t> buffer, std::chrono::steady_clock::time_point deadline) {
    return read_all(impl_->fd.get(), buffer, deadline);
}

// Loops over partial sends. MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of
// SIGPIPE, and an expired send time-out also surfaces as an error.
Result<void, OsError> TcpStream::write_all(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(impl_->fd.get(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return err(last_os_error("send"));
    }
    return {};
}

Result<void, OsError> TcpStream::set_receive_timeout(std::chrono::milliseconds timeout) {
    const timeval tv = to_timeval(timeout);
    if (::setsockopt(impl_->fd.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0)
        return err(last_os_error("setsockopt(SO_RCVTIMEO)"));
    return {};
}

Result<void, OsError> TcpStream::set_send_timeout(std::chrono::milliseconds timeout) {
    const timeval tv = to_timeval(timeout);
    if (::setsockopt(impl_->fd.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0)
        return err(last_os_error("setsockopt(SO_SNDTIMEO)"));
    return {};
}

Result<void, OsError> TcpStream::set_no_delay() {
    const int on = 1;
    if (::setsockopt(impl_->fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0)
        return err(last_os_error("setsockopt(TCP_NODELAY)"));
    return {};
}

Result<std::size_t, OsError> TcpStream::bytes_waiting() const {
    int waiting = 0;
    // FIONREAD gives the number of bytes queued for reading; a negative count is clamped to 0.
    if (::ioctl(impl_->fd.get(), FIONREAD, &waiting) != 0) return err(last_os_error("ioctl(FIONREAD)"));
    return static_cast<std::size_t>(std::max(waiting, 0));
}

Result<TcpStream, OsError> TcpStream::duplicate() const {
    // The copy refers to the same socket. A shutdown through either descriptor affects both, while
    // the connection stays open until every descriptor is closed.
    const int fd = ::fcntl(impl_->fd.get(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return err(last_os_error("fcntl(F_DUPFD_CLOEXEC)"));
    auto impl = std::make_unique<Impl>();
    impl->fd.reset(fd);
    return TcpStream(std::move(impl));
}

// On Linux this also wakes a recv blocked in another thread, which then sees the end as Closed;
// the result is ignored.
void TcpStream::shutdown_both() { ::shutdown(impl_->fd.get(), SHUT_RDWR); }

TcpListener::TcpListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TcpListener::TcpListener(TcpListener&&) noexcept = default;
TcpListener& TcpListener::operator=(TcpListener&&) noexcept = default;
TcpListener::~TcpListener() = default;

Result<TcpListener, OsError> TcpListener::bind_loopback(std::uint16_t port) {
    posix::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) return err(last_os_error("socket"));
    // Lets a restarted server take its port back while old connections linger in TIME_WAIT;
    // Linux still refuses a port another socket listens on.
    const int on = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Port 0 lets the kernel choose a port; local_port() reads it back.
    const sockaddr_in addr = loopback(port);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        return err(last_os_error("bind"));
    if (::listen(fd.get(), SOMAXCONN) != 0) return err(last_os_error("listen"));
    auto impl = std::make_unique<Impl>();
    impl->fd.reset(fd.release());
    return TcpListener(std::move(impl));
}

Result<TcpStream, OsError> TcpListener::accept() {
    for (;;) {
        // Blocks until a connection arrives, retrying after EINTR. Accepted streams are blocking
        // and have close-on-exec set.
        const int fd = ::accept4(impl_->fd.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            auto impl = std::make_unique<TcpStream::Impl>();
            impl->fd.reset(fd);
            return TcpStream(std::move(impl));
        }
        if (errno != EINTR) return err(last_os_error("accept"));
    }
}

Result<std::uint16_t, OsError> TcpListener::local_port() const {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(impl_->fd.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return err(last_os_error("getsockname"));
    return ntohs(addr.sin_port);
}

// Matches the errno that bind reports when the port is taken.
bool is_address_in_use(const OsError& error) { return error.code == EADDRINUSE; }

}  // namespace tindrale::platform
