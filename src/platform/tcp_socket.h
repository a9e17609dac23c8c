#pragma once
// TCP on the loopback interface, for the local USB/IP servers: a listener and its connections.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "common/result.h"
#include "platform/os_error.h"

namespace tindrale::platform {

enum class TcpReadStatus : std::uint8_t {
    Complete,  // every byte asked for arrived
    Closed,    // the peer ended the connection first (possibly after some bytes)
    TimedOut,  // the receive time-out passed first
    Failed,    // any other receive error, a shutdown included
};

class TcpStream {
public:
    // Connects to 127.0.0.1:port, waiting at most `timeout` for the connection.
    static Result<TcpStream, OsError> connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout);

    TcpStream(TcpStream&&) noexcept;
    TcpStream& operator=(TcpStream&&) noexcept;
    ~TcpStream();

    // Fills `buffer` whole or says why not. With a receive time-out set, each wait for more
    // bytes lasts at most that long.
    TcpReadStatus read_exact(std::span<std::uint8_t> buffer);
    // Fills `buffer` whole by `deadline` or says why not. Every wait counts against the one
    // deadline, so a peer that sends a byte now and then cannot stretch the read; the receive
    // time-out does not apply.
    TcpReadStatus read_exact_until(std::span<std::uint8_t> buffer, std::chrono::steady_clock::time_point deadline);
    // Sends every byte or fails; with a send time-out set, a peer that stops reading makes it
    // fail after that long instead of blocking.
    Result<void, OsError> write_all(std::span<const std::uint8_t> bytes);

    // Zero clears a time-out.
    Result<void, OsError> set_receive_timeout(std::chrono::milliseconds timeout);
    Result<void, OsError> set_send_timeout(std::chrono::milliseconds timeout);
    Result<void, OsError> set_no_delay();

    // How many received bytes wait to be read, on any handle of the connection.
    Result<std::size_t, OsError> bytes_waiting() const;

    // A second handle on the same connection; shutting either down ends both.
    Result<TcpStream, OsError> duplicate() const;
    // Ends the connection in both directions: a blocked read on any handle of it returns.
    void shutdown_both();

    struct Impl;
    explicit TcpStream(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

class TcpListener {
public:
    // Listens on 127.0.0.1:port (0 picks a free port). A port already taken fails with
    // is_address_in_use.
    static Result<TcpListener, OsError> bind_loopback(std::uint16_t port);

    TcpListener(TcpListener&&) noexcept;
    TcpListener& operator=(TcpListener&&) noexcept;
    ~TcpListener();

    // Blocks until a connection arrives.
    Result<TcpStream, OsError> accept();
    Result<std::uint16_t, OsError> local_port() const;

    struct Impl;

private:
    explicit TcpListener(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Whether a bind failed because the address is taken.
bool is_address_in_use(const OsError& error);

}  // namespace tindrale::platform
