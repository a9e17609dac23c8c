#include "platform/udp_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <optional>
#include <utility>

#include "platform/win32/winsock.h"

namespace tindrale::platform {

struct UdpSocket::Impl {
    SOCKET socket = INVALID_SOCKET;
    // The receive time-out is waited out with select as well: Wine does not apply SO_RCVTIMEO
    // to a blocking recvfrom, and a receive that never returns would keep a server from stopping.
    std::optional<DWORD> receive_timeout_ms;
    ~Impl() {
        if (socket != INVALID_SOCKET) ::closesocket(socket);
    }
};

namespace {

using win32::last_socket_error;
using win32::start_winsock;

sockaddr_in to_sockaddr(const UdpEndpoint& endpoint) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = ::htons(endpoint.port);
    // The four bytes are copied as they stand, so {127, 0, 0, 1} is 127.0.0.1.
    std::memcpy(&addr.sin_addr.s_addr, endpoint.address.data(), 4);
    return addr;
}

UdpEndpoint from_sockaddr(const sockaddr_in& addr) {
    UdpEndpoint endpoint;
    std::memcpy(endpoint.address.data(), &addr.sin_addr.s_addr, 4);
    endpoint.port = ::ntohs(addr.sin_port);
    return endpoint;
}

}  // namespace

UdpSocket::UdpSocket(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
UdpSocket::UdpSocket(UdpSocket&&) noexcept = default;
UdpSocket& UdpSocket::operator=(UdpSocket&&) noexcept = default;
UdpSocket::~UdpSocket() = default;

Result<UdpSocket, OsError> UdpSocket::bind_loopback(std::uint16_t port) {
    TINDRALE_TRY(start_winsock());
    auto impl = std::make_unique<Impl>();
    impl->socket = ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (impl->socket == INVALID_SOCKET) return err(last_socket_error("WSASocketW"));
    const sockaddr_in addr = to_sockaddr({{127, 0, 0, 1}, port});
    if (::bind(impl->socket, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        return err(last_socket_error("bind"));
    return UdpSocket(std::move(impl));
}

Result<void, OsError> UdpSocket::set_non_blocking() {
    u_long on = 1;
    if (::ioctlsocket(impl_->socket, FIONBIO, &on) != 0) return err(last_socket_error("ioctlsocket"));
    impl_->receive_timeout_ms.reset();  // a non-blocking receive never waits
    return {};
}

Result<void, OsError> UdpSocket::set_receive_timeout(std::chrono::milliseconds timeout) {
    const DWORD ms = static_cast<DWORD>(timeout.count());
    if (::setsockopt(impl_->socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms) != 0)
        return err(last_socket_error("setsockopt"));
    // Unlike on the TCP stream, zero is kept here. select then waits 0 ms, so receive polls once
    // and returns NoData when nothing is queued.
    impl_->receive_timeout_ms = ms;
    return {};
}

UdpReceived UdpSocket::receive(std::span<std::uint8_t> buffer) {
    if (impl_->receive_timeout_ms) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(impl_->socket, &readable);
        // For example, 2500 ms becomes 2 s and 500000 microseconds.
        timeval wait{static_cast<long>(*impl_->receive_timeout_ms / 1000),
                     static_cast<long>(*impl_->receive_timeout_ms % 1000 * 1000)};
        const int ready = ::select(0, &readable, nullptr, nullptr, &wait);
        if (ready == 0) return {UdpReceiveStatus::NoData, 0, {}};
        if (ready == SOCKET_ERROR) return {UdpReceiveStatus::Failed, 0, {}};
    }
    sockaddr_in from{};
    int from_len = sizeof from;
    // A datagram longer than the buffer fails with WSAEMSGSIZE, and its excess is dropped.
    const int n = ::recvfrom(impl_->socket, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()), 0,
                             reinterpret_cast<sockaddr*>(&from), &from_len);
    if (n == SOCKET_ERROR) {
        switch (::WSAGetLastError()) {
            case WSAEWOULDBLOCK:
            case WSAETIMEDOUT:
            case WSAEINTR: return {UdpReceiveStatus::NoData, 0, {}};
            // An oversized datagram is reported with a length of 0 but with its sender.
            case WSAEMSGSIZE: return {UdpReceiveStatus::Oversized, 0, from_sockaddr(from)};
            default: return {UdpReceiveStatus::Failed, 0, {}};
        }
    }
    return {UdpReceiveStatus::Received, static_cast<std::size_t>(n), from_sockaddr(from)};
}

Result<void, OsError> UdpSocket::send_to(std::span<const std::uint8_t> bytes, const UdpEndpoint& to) {
    const sockaddr_in addr = to_sockaddr(to);
    // The whole datagram goes out in one call.
    if (::sendto(impl_->socket, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 0,
                 reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == SOCKET_ERROR)
        return err(last_socket_error("sendto"));
    return {};
}

std::uint16_t UdpSocket::local_port() const {
    sockaddr_in addr{};
    int len = sizeof addr;
    // Returns 0 when the address cannot be read, so 0 means the port is unknown.
    if (::getsockname(impl_->socket, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
    return ::ntohs(addr.sin_port);
}

}  // namespace tindrale::platform
