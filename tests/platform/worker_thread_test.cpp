/*
 * Tests WorkerThread and PacingTimer. WorkerThread runs a body on a new named thread with a chosen
 * stack size, and its timed join detaches the thread when time runs out. The bodies share state
 * with the test through shared_ptr copies, so that state outlives the test if the thread does.
 */
#include "platform/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "platform/pacing_timer.h"

#ifndef _WIN32
#include <pthread.h>
#endif

namespace tindrale::platform {
namespace {

using namespace std::chrono_literals;

TEST(WorkerThread, RunsTheBodyOnANamedThreadWithTheRequestedStack) {
    struct Seen {
        std::string name;
        std::size_t stack = 0;
        bool ran = false;
    };
    auto seen = std::make_shared<Seen>();
    auto thread = WorkerThread::start("kv-test-worker", 2 * 1024 * 1024, [seen] {
        seen->ran = true;
#ifndef _WIN32
        // 16 bytes is the Linux thread name limit, including the terminator.
        char name[16] = {};
        ::pthread_getname_np(::pthread_self(), name, sizeof name);
        seen->name = name;
        pthread_attr_t attr;
        ::pthread_getattr_np(::pthread_self(), &attr);
        ::pthread_attr_getstacksize(&attr, &seen->stack);
        ::pthread_attr_destroy(&attr);
#endif
    });
    ASSERT_TRUE(thread) << thread.error().to_string();
    EXPECT_TRUE(thread->join_for(5000ms));
    EXPECT_FALSE(thread->joinable());
    EXPECT_TRUE(seen->ran);
#ifndef _WIN32
    EXPECT_EQ(seen->name, "kv-test-worker");
    // The check is at least, not equal, because the system may round the stack size up.
    EXPECT_GE(seen->stack, 2u * 1024 * 1024);
#endif
}

TEST(WorkerThread, AStuckThreadIsLeftToEndOnItsOwn) {
    auto release = std::make_shared<std::promise<void>>();
    auto ended = std::make_shared<std::promise<void>>();
    std::shared_future<void> go = release->get_future().share();
    std::future<void> done = ended->get_future();
    // The body blocks until release is set, so the 20 ms join is certain to time out.
    auto thread = WorkerThread::start("kv-test-stuck", 256 * 1024, [go, ended] {
        go.wait();
        ended->set_value();
    });
    ASSERT_TRUE(thread);
    EXPECT_FALSE(thread->join_for(20ms));  // detached, not joined
    EXPECT_FALSE(thread->joinable());
    release->set_value();
    // Setting release lets the detached body finish and fulfil ended, which shows it ran to its
    // end.
    EXPECT_EQ(done.wait_for(5s), std::future_status::ready);
}

TEST(PacingTimer, WaitsForItsDueTimeOrItsLimit) {
    auto timer = PacingTimer::create();
    ASSERT_NE(timer, nullptr);
    const auto start = std::chrono::steady_clock::now();
    // wait returns true both for an ordinary due time and for one cut short by its limit.
    EXPECT_TRUE(timer->wait(2ms, 100ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 2ms);
    // A due time past the limit ends at the limit; the next wait starts afresh.
    const auto second = std::chrono::steady_clock::now();
    EXPECT_TRUE(timer->wait(10s, 5ms));
    EXPECT_GE(std::chrono::steady_clock::now() - second, 5ms);
    EXPECT_TRUE(timer->wait(1ms, 100ms));
}

}  // namespace
}  // namespace tindrale::platform
