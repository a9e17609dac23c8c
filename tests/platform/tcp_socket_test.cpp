#include "platform/tcp_socket.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <vector>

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
// or while that read waits, with or without a deadline; the peer stays silent throughout.
TEST(TcpStream, ShuttingDownASecondHandleEndsAReadOnTheFirst) {
    for (const bool by_deadline : {false, true})
    for (const bool shut_before_reading : {false, true}) {
        SCOPED_TRACE(shut_before_reading ? "shut down before the read" : "shut down during the read");
        SCOPED_TRACE(by_deadline ? "read by a deadline" : "read without a deadline");
        auto pair = connected_pair();
        ASSERT_TRUE(pair);
        auto second = pair->server.duplicate();
        ASSERT_TRUE(second) << second.error().to_string();
        if (shut_before_reading) second->shutdown_both();
        auto read = std::async(std::launch::async, [&] {
            std::array<std::uint8_t, 48> header{};
            if (by_deadline) return pair->server.read_exact_until(header, std::chrono::steady_clock::now() + 60s);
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

// The connection stays open while any handle on it is left, whichever goes first, and closes with
// the last one.
TEST(TcpStream, TheConnectionClosesWithItsLastHandle) {
    for (const bool first_goes_first : {true, false}) {
        SCOPED_TRACE(first_goes_first ? "the first handle goes first" : "the duplicate goes first");
        auto pair = connected_pair();
        ASSERT_TRUE(pair);
        auto duplicate = pair->server.duplicate();
        ASSERT_TRUE(duplicate) << duplicate.error().to_string();
        std::optional<TcpStream> first(std::move(pair->server));
        std::optional<TcpStream> second(std::move(*duplicate));
        std::optional<TcpStream>& gone = first_goes_first ? first : second;
        std::optional<TcpStream>& left = first_goes_first ? second : first;
        gone.reset();

        const std::array<std::uint8_t, 3> ping{1, 2, 3};
        ASSERT_TRUE(pair->client->write_all(ping));
        std::array<std::uint8_t, 3> got{};
        ASSERT_EQ(left->read_exact_until(got, std::chrono::steady_clock::now() + 10s), TcpReadStatus::Complete);
        EXPECT_EQ(got, ping);
        ASSERT_TRUE(left->write_all(ping));
        got = {};
        ASSERT_EQ(pair->client->read_exact_until(got, std::chrono::steady_clock::now() + 10s), TcpReadStatus::Complete);
        EXPECT_EQ(got, ping);

        left.reset();
        std::array<std::uint8_t, 1> after{};
        EXPECT_EQ(pair->client->read_exact_until(after, std::chrono::steady_clock::now() + 10s), TcpReadStatus::Closed);
    }
}

// A read by a deadline ends there although bytes keep coming, each well within the time a single
// wait might take: 48 bytes a byte every 100 ms would take 4.8 s, the deadline is at 2 s. The
// receive time-out set on the stream plays no part.
TEST(TcpStream, ReadByADeadlineEndsThereHoweverSteadilyBytesCome) {
    struct Case {
        const char* peer;
        std::chrono::milliseconds pause;  // between bytes
        std::size_t bytes;                // sent before the peer closes
        TcpReadStatus expected;
    };
    const std::vector<Case> cases = {
        {"sends the whole buffer at once", 0ms, 48, TcpReadStatus::Complete},
        {"sends a byte every 100 ms", 100ms, 48, TcpReadStatus::TimedOut},
        {"closes after 10 bytes", 0ms, 10, TcpReadStatus::Closed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.peer);
        auto pair = connected_pair();
        ASSERT_TRUE(pair);
        ASSERT_TRUE(pair->server.set_receive_timeout(5000ms));
        std::atomic<bool> reading{true};
        std::thread peer([&] {
            const std::array<std::uint8_t, 1> byte{0x5A};
            for (std::size_t i = 0; i < c.bytes && reading; ++i) {
                ASSERT_TRUE(pair->client->write_all(byte));
                std::this_thread::sleep_for(c.pause);
            }
            if (c.bytes < 48) pair->client->shutdown_both();
        });
        std::array<std::uint8_t, 48> buffer{};
        EXPECT_EQ(pair->server.read_exact_until(buffer, std::chrono::steady_clock::now() + 2s), c.expected);
        reading = false;
        peer.join();
        if (c.expected == TcpReadStatus::Complete) {
            EXPECT_EQ(buffer[47], 0x5A);
        }
    }
}

}  // namespace
}  // namespace tindrale::platform
