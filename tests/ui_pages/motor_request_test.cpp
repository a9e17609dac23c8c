// The motor tests' request against a session polling it from another thread: the id counts up by
// one per click and wraps from 65535 to 1, and a reader that sees a new id also sees its levels
// and its 400 ms length. Runs under ThreadSanitizer too.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ui/pages/trigger_parts.h"

namespace tindrale::ui {
namespace {

constexpr MotorTest kCycle[] = {MotorTest::Left, MotorTest::Right, MotorTest::Both};

// The levels of the click that produced request number `n` (1-based, before any wrap).
std::pair<std::uint8_t, std::uint8_t> levels_of(std::uint32_t n) {
    switch (kCycle[(n - 1) % 3]) {
        case MotorTest::Left: return {200, 0};
        case MotorTest::Right: return {0, 200};
        case MotorTest::Both: return {200, 200};
    }
    return {0, 0};
}

TEST(MotorRequest, SessionPollingWhileTheWindowClicksSeesWholeRequestsAcrossTheWrap) {
    engine::RumbleRequest cell;
    constexpr std::uint32_t kClicks = 70000;  // wraps once
    std::atomic<bool> done{false};
    std::vector<std::string> problems;
    std::uint32_t polls = 0;
    std::uint32_t wraps = 0;

    std::thread session([&] {
        std::uint16_t last_id = 0;
        auto check = [&](const engine::RumbleRequest::Value& v) {
            ++polls;
            if (v.request_id == 0) {
                // The length is stored first, so it may already be the first request's; the levels
                // travel with the id.
                if (v.left != 0 || v.right != 0) problems.push_back("levels without an id");
                return;
            }
            if (v.duration_ms != kMotorTestMs) problems.push_back("new id with the previous length");
            // Ids before the wrap are click numbers; after it, click number - 65535.
            const std::uint32_t click = wraps > 0 || v.request_id < last_id ? v.request_id + 65535u : v.request_id;
            const auto [l, r] = levels_of(click);
            if (v.left != l || v.right != r) problems.push_back("levels of another click");
            if (v.request_id < last_id) ++wraps;
            last_id = v.request_id;
        };
        while (!done.load(std::memory_order_acquire)) check(cell.load());
        check(cell.load());
    });
    for (std::uint32_t i = 0; i < kClicks; ++i) request_motor_test(cell, kCycle[i % 3]);
    done.store(true, std::memory_order_release);
    session.join();

    EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
    EXPECT_LE(wraps, 1u);
    EXPECT_GT(polls, 0u);
    // 65535 is followed by 1: click 70000 carries id 70000 - 65535.
    const auto last = cell.load();
    EXPECT_EQ(last.request_id, kClicks - 65535);
    EXPECT_EQ(last.duration_ms, kMotorTestMs);
    EXPECT_EQ(std::make_pair(last.left, last.right), levels_of(kClicks));
}

}  // namespace
}  // namespace tindrale::ui
