#include "platform/tcp_socket.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

namespace tindrale::platform {
namespace {

using namespace std::chrono_literals;

struct ConnectedPair {
    std::optional<TcpStream> client;
    TcpStream server;
};

std::optional<ConnectedPair> connected_pair() {
    auto listener = TcpListener::bind_loopback(0);
    if (!listener) return std::nullopt;
    auto port = listener->local_port();
    if (!port) return std::nullopt;
    auto client = TcpStream::connect_loopback(*port, 2000ms);
    if (!client) return std::nullopt;
    auto server = listener->accept();
    if (!server) return std::nullopt;
    return ConnectedPair{std::move(*client), std::move(*server)};
}

// A server ends a connection whose thread is blocked reading it through a second handle, before
// or while that read waits; the peer stays silent throughout.
TEST(TcpStream, ShuttingDownASecondHandleEndsAReadOnTheFirst) {
    for (const bool shut_before_reading : {false, true}) {
        SCOPED_TRACE(shut_before_reading ? "shut down before the read" : "shut down during the read");
        auto pair = connected_pair();
        ASSERT_TRUE(pair);
        auto second = pair->server.duplicate();
        ASSERT_TRUE(second) << second.error().to_string();
        if (shut_before_reading) second->shutdown_both();
        auto read = std::async(std::launch::async, [&] {
            std::array<std::uint8_t, 48> header{};
            return pair->server.read_exact(header);
        });
        if (!shut_before_reading) {
            std::this_thread::sleep_for(100ms);  // let the read block first
            second->shutdown_both();
        }
        const bool ended = read.wait_for(10s) == std::future_status::ready;
        if (!ended) pair->client.reset();  // the peer's close frees the read, so the test can end
        ASSERT_TRUE(ended) << "the read went on after the shutdown";
        EXPECT_NE(read.get(), TcpReadStatus::Complete);
    }
}

}  // namespace
}  // namespace tindrale::platform
