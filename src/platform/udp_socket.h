#pragma once
// A UDP socket bound to the loopback interface, for the local bridge servers.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "common/result.h"
#include "platform/os_error.h"

namespace tindrale::platform {

// An IPv4 address and port, compared whole.
struct UdpEndpoint {
    std::array<std::uint8_t, 4> address{};  // in network order: 127.0.0.1 is {127, 0, 0, 1}
    std::uint16_t port = 0;

    bool operator==(const UdpEndpoint&) const = default;
};

struct UdpEndpointHash {
    std::size_t operator()(const UdpEndpoint& e) const {
        std::uint64_t key = e.port;
        for (std::uint8_t b : e.address) key = (key << 8) | b;
        return std::hash<std::uint64_t>{}(key);
    }
};

enum class UdpReceiveStatus : std::uint8_t {
    Received,
    NoData,     // nothing queued (non-blocking) or the receive time-out passed
    Oversized,  // the datagram did not fit into the buffer; it is lost
    Failed,     // any other receive error
};

struct UdpReceived {
    UdpReceiveStatus status = UdpReceiveStatus::NoData;
    std::size_t size = 0;
    UdpEndpoint from;
};

class UdpSocket {
public:
    // Binds 127.0.0.1:port (0 picks a free port).
    static Result<UdpSocket, OsError> bind_loopback(std::uint16_t port);

    UdpSocket(UdpSocket&&) noexcept;
    UdpSocket& operator=(UdpSocket&&) noexcept;
    ~UdpSocket();

    // A non-blocking socket's receive never waits; otherwise it waits at most the time-out.
    Result<void, OsError> set_non_blocking();
    Result<void, OsError> set_receive_timeout(std::chrono::milliseconds timeout);

    // One datagram into `buffer`. A datagram longer than the buffer is reported as Oversized on
    // every system (Linux would otherwise hand back its first bytes).
    UdpReceived receive(std::span<std::uint8_t> buffer);
    Result<void, OsError> send_to(std::span<const std::uint8_t> bytes, const UdpEndpoint& to);

    // The port the socket is bound to.
    std::uint16_t local_port() const;

    struct Impl;

private:
    explicit UdpSocket(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace tindrale::platform
