/*
 * Exercises the bounded channel that make_channel returns as a sender and receiver pair. try_send
 * gives a falsy result on success and a SendError (Full or Closed) otherwise, and the receive
 * calls yield std::optional. Copies of the sender are counted, so the channel closes only after
 * the last copy is dropped, and queued messages are still delivered before receives report the
 * end. select waits on several receivers and returns the index of the first one ready, or nullopt
 * on timeout.
 */
#include "common/channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace tindrale::common {
namespace {

using namespace std::chrono_literals;

TEST(Channel, TrySendDropsWhenFullAndDeliversInOrder) {
    // With capacity 2 the third try_send fails with Full at once instead of blocking, and the
    // value is dropped.
    auto [tx, rx] = make_channel<int>(2);
    EXPECT_FALSE(tx.try_send(1));
    EXPECT_FALSE(tx.try_send(2));
    EXPECT_EQ(tx.try_send(3), SendError::Full);
    EXPECT_EQ(rx.try_recv(), 1);
    EXPECT_EQ(rx.recv(), 2);
    // A live sender and an empty queue: try_recv returns at once, and recv_for returns nullopt
    // after waiting 5ms.
    EXPECT_EQ(rx.try_recv(), std::nullopt);
    EXPECT_EQ(rx.recv_for(5ms), std::nullopt);
}

TEST(Channel, ClosesWhenAllSendersDropButDrainsFirst) {
    auto [tx, rx] = make_channel<int>(4);
    {
        // The copy is a second sender, so dropping it alone leaves the channel open while tx
        // lives.
        auto copy = tx;
        EXPECT_FALSE(copy.try_send(9));
    }
    EXPECT_FALSE(rx.is_closed());
    { auto gone = std::move(tx); }
    EXPECT_FALSE(rx.is_closed());  // one message still queued
    EXPECT_EQ(rx.recv(), 9);
    // The channel reads as closed only once no sender is left and the queue is drained.
    EXPECT_TRUE(rx.is_closed());
    // recv on a closed, empty channel returns nullopt instead of blocking.
    EXPECT_EQ(rx.recv(), std::nullopt);
}

TEST(Channel, SendToDroppedReceiverReportsClosed) {
    auto pair = make_channel<int>(1);
    auto tx = std::move(pair.first);
    { auto rx = std::move(pair.second); }
    EXPECT_TRUE(tx.is_closed());
    EXPECT_EQ(tx.try_send(1), SendError::Closed);
}

TEST(Channel, ManyProducersLoseNothingWithinCapacity) {
    auto [tx, rx] = make_channel<int>(4000);
    std::vector<std::thread> producers;
    for (int p = 0; p < 4; ++p) {
        // Each producer owns a sender copy. The values p * 1000 + i run from 0 to 3999 without
        // repeats, so 4000 distinct values prove nothing was lost, and capacity 4000 means no send
        // can hit Full.
        producers.emplace_back([tx = tx, p]() mutable {
            for (int i = 0; i < 1000; ++i) EXPECT_FALSE(tx.try_send(p * 1000 + i));
        });
    }
    for (auto& t : producers) t.join();
    { auto gone = std::move(tx); }
    // The drain loop ends only when recv returns nullopt, which needs the thread copies gone and
    // tx moved away.
    std::set<int> seen;
    while (auto v = rx.recv()) seen.insert(*v);
    EXPECT_EQ(seen.size(), 4000u);
}

TEST(Channel, SelectReportsTheReadyReceiver) {
    auto [tx_a, rx_a] = make_channel<int>(1);
    auto [tx_b, rx_b] = make_channel<std::string>(1);
    EXPECT_EQ(select(10ms, rx_a, rx_b), std::nullopt);

    std::thread later([&] {
        std::this_thread::sleep_for(20ms);
        EXPECT_FALSE(tx_b.try_send("hello"));
    });
    // The index follows argument order, so 1 is rx_b, and select does not consume the message,
    // which try_recv still gets.
    EXPECT_EQ(select(5s, rx_a, rx_b), 1u);
    later.join();
    EXPECT_EQ(rx_b.try_recv(), "hello");

    EXPECT_FALSE(tx_a.try_send(4));
    // A zero timeout only polls.
    EXPECT_EQ(select(0ms, rx_a, rx_b), 0u);
    EXPECT_EQ(rx_a.try_recv(), 4);

    // A closed channel is ready too, so a waiting thread sees shutdown.
    { auto gone = std::move(tx_b); }
    EXPECT_EQ(select(5s, rx_a, rx_b), 1u);
}

}  // namespace
}  // namespace tindrale::common
