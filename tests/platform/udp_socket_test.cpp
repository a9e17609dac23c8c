/*
 * Exercises UdpSocket on the loopback interface. Sockets bound to port 0 exchange datagrams, and
 * receive reports a status of Received, NoData or Oversized along with the size and the sender.
 */
#include "platform/udp_socket.h"

#include <gtest/gtest.h>

#include <vector>

namespace tindrale::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

UdpSocket bound() {
    auto socket = UdpSocket::bind_loopback(0);
    // EXPECT is used rather than ASSERT because gtest's ASSERT macros only work in functions
    // returning void.
    EXPECT_TRUE(socket.ok()) << socket.error().to_string();
    return std::move(*socket);
}

TEST(UdpSocket, RoundTripOverLoopback) {
    UdpSocket a = bound();
    UdpSocket b = bound();
    ASSERT_NE(a.local_port(), 0);
    // The time-out bounds the wait, so a lost datagram fails the test instead of hanging it.
    ASSERT_TRUE(b.set_receive_timeout(std::chrono::milliseconds(2000)).ok());
    const Bytes message{1, 2, 3, 4, 5};
    ASSERT_TRUE(a.send_to(message, {{127, 0, 0, 1}, b.local_port()}).ok());
    Bytes buffer(16);
    const UdpReceived got = b.receive(buffer);
    ASSERT_EQ(got.status, UdpReceiveStatus::Received);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got.size)), message);
    // The reported sender is a's loopback address together with the port a received from binding
    // to port 0.
    EXPECT_EQ(got.from, (UdpEndpoint{{127, 0, 0, 1}, a.local_port()}));
}

TEST(UdpSocket, NoDataAndOversizedDatagrams) {
    UdpSocket a = bound();
    UdpSocket b = bound();
    Bytes buffer(8);
    ASSERT_TRUE(b.set_receive_timeout(std::chrono::milliseconds(20)).ok());
    // Nothing has been sent yet, so the 20 ms time-out passes and gives NoData.
    EXPECT_EQ(b.receive(buffer).status, UdpReceiveStatus::NoData);

    // A datagram longer than the buffer is lost whole, then the next one arrives intact.
    ASSERT_TRUE(a.send_to(Bytes(9, 7), {{127, 0, 0, 1}, b.local_port()}).ok());
    ASSERT_TRUE(a.send_to(Bytes(8, 1), {{127, 0, 0, 1}, b.local_port()}).ok());
    ASSERT_TRUE(b.set_receive_timeout(std::chrono::milliseconds(2000)).ok());
    EXPECT_EQ(b.receive(buffer).status, UdpReceiveStatus::Oversized);
    const UdpReceived next = b.receive(buffer);
    EXPECT_EQ(next.status, UdpReceiveStatus::Received);
    EXPECT_EQ(next.size, 8u);

    ASSERT_TRUE(b.set_non_blocking().ok());
    // With the queue empty, non-blocking mode also gives NoData.
    EXPECT_EQ(b.receive(buffer).status, UdpReceiveStatus::NoData);
}

TEST(UdpSocket, TakenPortFailsToBind) {
    UdpSocket a = bound();
    // a still holds its port, so binding that port again fails in bind.
    const auto second = UdpSocket::bind_loopback(a.local_port());
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().call, "bind");
    EXPECT_FALSE(second.error().system_message().empty());
}

}  // namespace
}  // namespace tindrale::platform
