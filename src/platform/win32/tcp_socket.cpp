/*
 * Gives loopback-only TCP streams and listeners over Winsock, each a thin handle around an Impl
 * that holds the socket. A stream is made by connecting with a time-out or by accepting on a
 * listener. duplicate adds more handles on the same socket, which closes only when the last handle
 * goes. A shared flag lets shutdown_both on any handle stop reads on the others. Reads and timed
 * writes wait in select instead of relying on the socket's own time-outs, and reads wake at least
 * every 50 ms to look at that flag.
 */
#include "platform/tcp_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "platform/win32/winsock.h"

namespace tindrale::platform {

namespace {

// Closes the socket when the last handle on the connection goes.
struct SocketOwner {
    // INVALID_SOCKET means there is nothing to close.
    SOCKET socket;
    explicit SocketOwner(SOCKET s) : socket(s) {}
    SocketOwner(const SocketOwner&) = delete;
    SocketOwner& operator=(const SocketOwner&) = delete;
    ~SocketOwner() {
        if (socket != INVALID_SOCKET) ::closesocket(socket);
    }
};

}  // namespace

struct TcpStream::Impl {
    // A copy of owner->socket used for every call. A default Impl has INVALID_SOCKET and no owner.
    SOCKET socket = INVALID_SOCKET;
    // Every handle on the connection shares the one socket: a duplicate of the system handle costs
    // milliseconds under Wine, which a server pays on each connection it accepts.
    std::shared_ptr<SocketOwner> owner;
    // Both time-outs are waited out with select as well: Wine applies neither SO_RCVTIMEO nor
    // SO_SNDTIMEO to a blocking call.
    std::optional<DWORD> receive_timeout_ms;
    // Unset means no time-out, and both setters store a zero time-out as unset.
    std::optional<DWORD> send_timeout_ms;
    // Set by shutdown_both on any handle of the connection. Wine does not always end a recv
    // that blocks on one handle when another shuts the connection down, so reads wait in
    // short selects and look at this between them.
    std::shared_ptr<std::atomic<bool>> shut_down = std::make_shared<std::atomic<bool>>(false);
    // Only a valid socket gets an owner, so a failed WSASocketW leaves nothing to close.
    void own(SOCKET s) {
        socket = s;
        if (s != INVALID_SOCKET) owner = std::make_shared<SocketOwner>(s);
    }
};

struct TcpListener::Impl {
    SOCKET socket = INVALID_SOCKET;
    ~Impl() {
        if (socket != INVALID_SOCKET) ::closesocket(socket);
    }
};

namespace {

using win32::last_socket_error;

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = ::htons(port);
    addr.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    return addr;
}

SOCKET new_stream_socket() {
    // The socket is not inherited by child processes this one starts.
    return ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
}

// 0 when ready, 1 on time-out, -1 on error.
int wait_ready(SOCKET socket, DWORD timeout_ms, bool for_write) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(socket, &set);
    // Splits milliseconds into seconds and microseconds: 1500 ms becomes 1 s and 500000
    // microseconds.
    timeval wait{static_cast<long>(timeout_ms / 1000), static_cast<long>(timeout_ms % 1000 * 1000)};
    // Winsock's select ignores its first argument, and only this one socket is watched.
    const int ready = for_write ? ::select(0, nullptr, &set, nullptr, &wait) : ::select(0, &set, nullptr, nullptr, &wait);
    if (ready == SOCKET_ERROR) return -1;
    return ready == 0 ? 1 : 0;
}

// How long a read waits at most before it looks again whether the connection was shut down.
constexpr DWORD kShutDownCheck = 50;

// With a send time-out, bytes go out in pieces small enough to fit once the socket is writable.
constexpr std::size_t kTimedSendPiece = 1024;

using Clock = std::chrono::steady_clock;

// Without a deadline each wait for more bytes ends after the receive time-out, if one is set.
TcpReadStatus read_all(TcpStream::Impl& impl, std::span<std::uint8_t> buffer, std::optional<Clock::time_point> deadline) {
    // Loops until the buffer is full. Each round waits in slices of at most 50 ms until the socket
    // is readable, the flag is set or time runs out, then takes whatever recv returns.
    std::size_t done = 0;
    while (done < buffer.size()) {
        std::optional<Clock::time_point> until = deadline;
        // Without a deadline the receive time-out restarts for each piece that arrives, so a peer
        // sending a few bytes at a time keeps the read going. A deadline bounds the whole read.
        if (!until && impl.receive_timeout_ms) until = Clock::now() + std::chrono::milliseconds(*impl.receive_timeout_ms);
        // Readiness that a shutdown brings comes after the flag is set, so it is seen here
        // before a recv that might not return.
        for (;;) {
            if (impl.shut_down->load()) return TcpReadStatus::Failed;
            DWORD slice = kShutDownCheck;
            if (until) {
                // Rounding up makes 0.3 ms left count as 1 ms that is still waited. For example,
                // 120 ms left is waited as slices of 50, 50 and 20.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now()).count();
                if (left <= 0) return TcpReadStatus::TimedOut;
                slice = static_cast<DWORD>(std::min<std::int64_t>(left, kShutDownCheck));
            }
            const int waited = wait_ready(impl.socket, slice, false);
            if (waited < 0) return TcpReadStatus::Failed;
            if (waited == 0) break;
        }
        // The flag is read again because the readiness select just saw may have come from a
        // shutdown.
        if (impl.shut_down->load()) return TcpReadStatus::Failed;
        const int n = ::recv(impl.socket, reinterpret_cast<char*>(buffer.data() + done),
                             static_cast<int>(buffer.size() - done), 0);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        // Zero bytes means the peer closed the connection. Bytes already copied into the buffer
        // stay there, but the status is Closed.
        if (n == 0) return TcpReadStatus::Closed;
        const int error = ::WSAGetLastError();
        if (error == WSAEINTR) continue;
        // A time-out or would-block from the socket itself, such as SO_RCVTIMEO firing, is also
        // reported as a time-out.
        if (error == WSAETIMEDOUT || error == WSAEWOULDBLOCK) return TcpReadStatus::TimedOut;
        return TcpReadStatus::Failed;
    }
    return TcpReadStatus::Complete;
}

}  // namespace

TcpStream::TcpStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TcpStream::TcpStream(TcpStream&&) noexcept = default;
TcpStream& TcpStream::operator=(TcpStream&&) noexcept = default;
TcpStream::~TcpStream() = default;

Result<TcpStream, OsError> TcpStream::connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout) {
    TINDRALE_TRY(win32::start_winsock());
    auto impl = std::make_unique<Impl>();
    impl->own(new_stream_socket());
    if (impl->socket == INVALID_SOCKET) return err(last_socket_error("WSASocketW"));
    u_long on = 1;
    // The socket is non-blocking only while connecting, so the attempt can be waited out in select
    // with the time-out. Blocking mode comes back before the stream is returned.
    if (::ioctlsocket(impl->socket, FIONBIO, &on) != 0) return err(last_socket_error("ioctlsocket"));
    const sockaddr_in addr = loopback(port);
    // On every early return the Impl's owner closes the half-made socket.
    if (::connect(impl->socket, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        if (::WSAGetLastError() != WSAEWOULDBLOCK) return err(last_socket_error("connect"));
        fd_set writable;
        fd_set failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(impl->socket, &writable);
        FD_SET(impl->socket, &failed);
        const auto ms = timeout.count();
        timeval wait{static_cast<long>(ms / 1000), static_cast<long>(ms % 1000 * 1000)};
        // A connect that succeeds shows in the writable set, and one that fails shows in the
        // except set.
        const int ready = ::select(0, nullptr, &writable, &failed, &wait);
        if (ready == 0) return err(OsError{"connect", static_cast<std::uint32_t>(WSAETIMEDOUT)});
        if (ready == SOCKET_ERROR) return err(last_socket_error("select"));
        if (FD_ISSET(impl->socket, &failed)) {
            // SO_ERROR holds the reason the connect failed, and it becomes the returned code.
            int so_error = 0;
            int len = sizeof so_error;
            ::getsockopt(impl->socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&so_error), &len);
            return err(OsError{"connect", static_cast<std::uint32_t>(so_error)});
        }
    }
    u_long off = 0;
    // Back to blocking, so recv and send on the stream block and only select bounds their waits.
    if (::ioctlsocket(impl->socket, FIONBIO, &off) != 0) return err(last_socket_error("ioctlsocket"));
    return TcpStream(std::move(impl));
}

// With no deadline, each wait for data is bounded by the receive time-out if one is set, and
// otherwise only by data arriving, the peer closing or a shutdown.
TcpReadStatus TcpStream::read_exact(std::span<std::uint8_t> buffer) { return read_all(*impl_, buffer, std::nullopt); }

TcpReadStatus TcpStream::read_exact_until(std::span<std::uint8_t> buffer, Clock::time_point deadline) {
    return read_all(*impl_, buffer, deadline);
}

Result<void, OsError> TcpStream::write_all(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t piece = bytes.size() - done;
        if (impl_->send_timeout_ms) {
            // Each piece waits up to the full send time-out, so a long write can take longer than
            // the time-out overall. For example, 3000 bytes go as 1024, 1024 and 952, each after
            // its own wait.
            const int waited = wait_ready(impl_->socket, *impl_->send_timeout_ms, true);
            if (waited > 0) return err(OsError{"send", static_cast<std::uint32_t>(WSAETIMEDOUT)});
            if (waited < 0) return err(last_socket_error("select"));
            piece = std::min(piece, kTimedSendPiece);
        }
        const int n = ::send(impl_->socket, reinterpret_cast<const char*>(bytes.data() + done), static_cast<int>(piece), 0);
        if (n == SOCKET_ERROR) return err(last_socket_error("send"));
        // send may take fewer bytes than offered, and the loop sends the rest.
        done += static_cast<std::size_t>(n);
    }
    return {};
}

Result<void, OsError> TcpStream::set_receive_timeout(std::chrono::milliseconds timeout) {
    // The count is cut to a DWORD. Zero turns the socket option off and also clears the select
    // wait below.
    const DWORD ms = static_cast<DWORD>(timeout.count());
    if (::setsockopt(impl_->socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms) != 0)
        return err(last_socket_error("setsockopt(SO_RCVTIMEO)"));
    if (ms == 0)
        impl_->receive_timeout_ms.reset();
    else
        impl_->receive_timeout_ms = ms;
    return {};
}

Result<void, OsError> TcpStream::set_send_timeout(std::chrono::milliseconds timeout) {
    const DWORD ms = static_cast<DWORD>(timeout.count());
    if (::setsockopt(impl_->socket, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms) != 0)
        return err(last_socket_error("setsockopt(SO_SNDTIMEO)"));
    if (ms == 0)
        impl_->send_timeout_ms.reset();
    else
        impl_->send_timeout_ms = ms;
    return {};
}

Result<void, OsError> TcpStream::set_no_delay() {
    const BOOL on = TRUE;
    if (::setsockopt(impl_->socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on) != 0)
        return err(last_socket_error("setsockopt(TCP_NODELAY)"));
    return {};
}

Result<std::size_t, OsError> TcpStream::bytes_waiting() const {
    u_long waiting = 0;
    // FIONREAD gives the bytes that can be read now without blocking.
    if (::ioctlsocket(impl_->socket, FIONREAD, &waiting) != 0) return err(last_socket_error("ioctlsocket(FIONREAD)"));
    return static_cast<std::size_t>(waiting);
}

// The new handle shares the socket, the owner and the shut-down flag, but not the time-outs, so
// its select waits start unset. Socket options set earlier still apply to the shared socket.
Result<TcpStream, OsError> TcpStream::duplicate() const {
    auto impl = std::make_unique<Impl>();
    impl->socket = impl_->socket;
    impl->owner = impl_->owner;
    impl->shut_down = impl_->shut_down;
    return TcpStream(std::move(impl));
}

void TcpStream::shutdown_both() {
    // The flag is set before the shutdown, which is the order read_all relies on to see it once
    // select wakes.
    impl_->shut_down->store(true);
    ::shutdown(impl_->socket, SD_BOTH);
}

TcpListener::TcpListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TcpListener::TcpListener(TcpListener&&) noexcept = default;
TcpListener& TcpListener::operator=(TcpListener&&) noexcept = default;
TcpListener::~TcpListener() = default;

Result<TcpListener, OsError> TcpListener::bind_loopback(std::uint16_t port) {
    TINDRALE_TRY(win32::start_winsock());
    auto impl = std::make_unique<Impl>();
    // The listener's socket belongs to the Impl directly and is closed by its destructor, also
    // when bind or listen fails.
    impl->socket = new_stream_socket();
    if (impl->socket == INVALID_SOCKET) return err(last_socket_error("WSASocketW"));
    // No other program may bind the same port while this one listens on it.
    const BOOL on = TRUE;
    ::setsockopt(impl->socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
    const sockaddr_in addr = loopback(port);
    if (::bind(impl->socket, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        return err(last_socket_error("bind"));
    // SOMAXCONN lets the system choose the longest queue of pending connections.
    if (::listen(impl->socket, SOMAXCONN) != 0) return err(last_socket_error("listen"));
    return TcpListener(std::move(impl));
}

Result<TcpStream, OsError> TcpListener::accept() {
    // Blocks until a client connects.
    const SOCKET accepted = ::accept(impl_->socket, nullptr, nullptr);
    if (accepted == INVALID_SOCKET) return err(last_socket_error("accept"));
    auto impl = std::make_unique<TcpStream::Impl>();
    // An accepted stream gets its own owner and a fresh shut-down flag, not shared with the
    // listener.
    impl->own(accepted);
    return TcpStream(std::move(impl));
}

// After binding port 0, this reports the port the system picked.
Result<std::uint16_t, OsError> TcpListener::local_port() const {
    sockaddr_in addr{};
    int len = sizeof addr;
    if (::getsockname(impl_->socket, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return err(last_socket_error("getsockname"));
    return ::ntohs(addr.sin_port);
}

// Both codes are treated as the port already being taken.
bool is_address_in_use(const OsError& error) { return error.code == WSAEADDRINUSE || error.code == WSAEACCES; }

}  // namespace tindrale::platform
