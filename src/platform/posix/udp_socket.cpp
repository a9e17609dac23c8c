/*
 * Wraps an IPv4 UDP socket bound to the loopback address behind a pointer to a private Impl that
 * owns the descriptor. bind_loopback creates and binds the socket, and the setters adjust it
 * afterwards. receive sorts each outcome into a status and send_to sends one datagram. Two helpers
 * convert between UdpEndpoint and sockaddr_in. They copy the four address bytes as they stand and
 * byte-swap the port.
 */
#include "platform/udp_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <utility>

#include "platform/posix/unique_fd.h"

namespace tindrale::platform {

struct UdpSocket::Impl {
    posix::UniqueFd fd;
};

namespace {

sockaddr_in to_sockaddr(const UdpEndpoint& endpoint) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(endpoint.port);
    // The bytes are copied in order, so {127, 0, 0, 1} is already in network order.
    std::memcpy(&addr.sin_addr.s_addr, endpoint.address.data(), 4);
    return addr;
}

UdpEndpoint from_sockaddr(const sockaddr_in& addr) {
    UdpEndpoint endpoint;
    std::memcpy(endpoint.address.data(), &addr.sin_addr.s_addr, 4);
    endpoint.port = ntohs(addr.sin_port);
    return endpoint;
}

}  // namespace

// The special members are defaulted here, where Impl is complete, so unique_ptr can destroy it.
UdpSocket::UdpSocket(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
UdpSocket::UdpSocket(UdpSocket&&) noexcept = default;
UdpSocket& UdpSocket::operator=(UdpSocket&&) noexcept = default;
UdpSocket::~UdpSocket() = default;

Result<UdpSocket, OsError> UdpSocket::bind_loopback(std::uint16_t port) {
    posix::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) return err(last_os_error("socket"));
    // Port 0 lets the system pick a free port, which local_port reads back.
    const sockaddr_in addr = to_sockaddr({{127, 0, 0, 1}, port});
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        return err(last_os_error("bind"));
    auto impl = std::make_unique<Impl>();
    // The descriptor moves into Impl only after bind succeeded; on any earlier return, fd closes
    // it.
    impl->fd.reset(fd.release());
    return UdpSocket(std::move(impl));
}

Result<void, OsError> UdpSocket::set_non_blocking() {
    // The current flags are read and O_NONBLOCK is added, so no other flag is lost.
    const int flags = ::fcntl(impl_->fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(impl_->fd.get(), F_SETFL, flags | O_NONBLOCK) != 0)
        return err(last_os_error("fcntl"));
    return {};
}

Result<void, OsError> UdpSocket::set_receive_timeout(std::chrono::milliseconds timeout) {
    timeval tv{};
    // Splits milliseconds into seconds and microseconds: 1500 ms becomes 1 s and 500000 µs. Zero
    // clears the time-out.
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    if (::setsockopt(impl_->fd.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0)
        return err(last_os_error("setsockopt"));
    return {};
}

UdpReceived UdpSocket::receive(std::span<std::uint8_t> buffer) {
    sockaddr_in from{};
    socklen_t from_len = sizeof from;
    // MSG_TRUNC makes the call return the datagram's real length, so a cut one is recognised.
    const ssize_t n = ::recvfrom(impl_->fd.get(), buffer.data(), buffer.size(), MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(&from), &from_len);
    if (n < 0) {
        // EAGAIN covers both an empty non-blocking socket and an expired receive time-out; an
        // interrupted call also counts as no data.
        const bool no_data = errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        return {no_data ? UdpReceiveStatus::NoData : UdpReceiveStatus::Failed, 0, {}};
    }
    // A 2000-byte datagram sent into a 1500-byte buffer gives n = 2000 here. The datagram is
    // reported as Oversized with length 0, and its rest is already discarded.
    if (static_cast<std::size_t>(n) > buffer.size()) return {UdpReceiveStatus::Oversized, 0, from_sockaddr(from)};
    return {UdpReceiveStatus::Received, static_cast<std::size_t>(n), from_sockaddr(from)};
}

Result<void, OsError> UdpSocket::send_to(std::span<const std::uint8_t> bytes, const UdpEndpoint& to) {
    const sockaddr_in addr = to_sockaddr(to);
    // MSG_NOSIGNAL keeps a failed send from raising SIGPIPE.
    if (::sendto(impl_->fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&addr),
                 sizeof addr) < 0)
        return err(last_os_error("sendto"));
    return {};
}

std::uint16_t UdpSocket::local_port() const {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    // Returns 0 when the address cannot be read.
    if (::getsockname(impl_->fd.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
    return ntohs(addr.sin_port);
}

}  // namespace tindrale::platform
