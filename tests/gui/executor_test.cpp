// The main-thread executor: timers on an injected clock, loops, cancellation, background jobs
// and the thread-safe wake-up.

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/channel.h"
#include "fakes/fake_gui_backend.h"
#include "gui/executor.h"

namespace tindrale::gui {
namespace {

using namespace std::chrono_literals;

// Each test gets an executor on a fake clock, so timers fire only when the test advances it.
class ExecutorTest : public testing::Test {
protected:
    std::shared_ptr<fake::FakeClock> clock = std::make_shared<fake::FakeClock>();
    Executor executor{clock};

    // Runs the main-thread work until `done` holds (background jobs finish on other threads).
    template <class F>
    bool pump_until(F done) {
        // The limit uses the real steady clock because background jobs run on real threads that
        // the fake clock does not drive. The method returns false after ten seconds instead of
        // hanging.
        const auto limit = std::chrono::steady_clock::now() + 10s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            executor.run_due_work();
            std::this_thread::yield();
        }
        return true;
    }
};

TEST_F(ExecutorTest, TimersRunInDueOrderWhenTheClockReachesThem) {
    std::vector<int> ran;
    auto t1 = executor.after(300ms, [&] { ran.push_back(300); });
    auto t2 = executor.after(100ms, [&] { ran.push_back(100); });
    auto t3 = executor.after(100ms, [&] { ran.push_back(101); });
    // run_due_work returns the time of the next pending timer, or nullopt when none is left.
    // Nothing is due yet, so it reports now + 100 ms.
    EXPECT_EQ(executor.run_due_work(), clock->now() + 100ms);
    EXPECT_TRUE(ran.empty());
    clock->advance(99ms);
    executor.run_due_work();
    EXPECT_TRUE(ran.empty());
    clock->advance(1ms);
    // At 100 ms both 100 ms timers run, in the order they were armed, and the 300 ms timer is then
    // 200 ms away.
    EXPECT_EQ(executor.run_due_work(), clock->now() + 200ms);
    EXPECT_EQ(ran, (std::vector<int>{100, 101}));
    EXPECT_FALSE(t2.is_pending());
    EXPECT_TRUE(t1.is_pending());
    clock->advance(1s);
    EXPECT_EQ(executor.run_due_work(), std::nullopt);
    EXPECT_EQ(ran, (std::vector<int>{100, 101, 300}));
    EXPECT_TRUE(executor.idle());
}

TEST_F(ExecutorTest, DroppingATaskCancelsIt) {
    int ran = 0;
    {
        // Timers and spawned work alike are dropped unrun when their Task handle is destroyed.
        auto t = executor.after(10ms, [&] { ++ran; });
        auto s = executor.spawn([&] { ++ran; });
    }
    clock->advance(1s);
    executor.run_due_work();
    EXPECT_EQ(ran, 0);

    auto kept = executor.spawn([&] { ++ran; });
    // detach lets the timer run without anyone keeping a handle.
    executor.after(5ms, [&] { ++ran; }).detach();
    clock->advance(5ms);
    executor.run_due_work();
    // One from the kept spawn and one from the detached timer.
    EXPECT_EQ(ran, 2);
}

TEST_F(ExecutorTest, WorkQueuedByWorkWaitsForTheNextTurn) {
    int ran = 0;
    std::function<void()> again;
    Task chained;
    again = [&] {
        ++ran;
        // Each run arms a new zero-delay timer and stores its handle in chained, replacing the
        // handle of the one that just ran.
        chained = executor.after(0ms, again);
    };
    auto first = executor.after(0ms, again);
    executor.run_due_work();
    EXPECT_EQ(ran, 1) << "a timer armed for now by a timer runs at the next turn, not in a loop";
    executor.run_due_work();
    EXPECT_EQ(ran, 2);
    chained.cancel();
}

TEST_F(ExecutorTest, LoopChoosesItsNextDelayAndEndsOrIsCancelled) {
    // The tick loop of the window: 250 ms idle, 30 ms while recording, ends when its view is gone.
    std::vector<Clock::time_point> ticks;
    bool recording = false;
    bool view_gone = false;
    const auto start = clock->now();
    // The first run comes after 250 ms. Each run returns the wait before the next one, or nullopt
    // to end the loop.
    auto task = executor.loop(250ms, [&]() -> std::optional<Clock::duration> {
        if (view_gone) return std::nullopt;
        ticks.push_back(clock->now());
        return recording ? 30ms : 250ms;
    });
    // Sixty steps of 10 ms reach 600 ms, with ticks at 250, 500, 530, 560 and 590 ms: five in all.
    for (int i = 0; i < 60; ++i) {
        clock->advance(10ms);
        executor.run_due_work();
        if (ticks.size() == 1) recording = true;
    }
    // First tick at 250 ms; the next still 250 ms later (that wait was chosen before the
    // recording started), then every 30 ms.
    ASSERT_EQ(ticks.size(), 5u);
    EXPECT_EQ(ticks[0] - start, 250ms);
    EXPECT_EQ(ticks[1] - ticks[0], 250ms);
    EXPECT_EQ(ticks[2] - ticks[1], 30ms);
    EXPECT_EQ(ticks[4] - ticks[3], 30ms);
    EXPECT_TRUE(task.is_pending());

    view_gone = true;
    // The next tick is due at 620 ms. Advancing to 630 ms runs it, and its nullopt ends the loop.
    clock->advance(30ms);
    executor.run_due_work();
    EXPECT_FALSE(task.is_pending());
    const auto count = ticks.size();
    clock->advance(1s);
    executor.run_due_work();
    EXPECT_EQ(ticks.size(), count);

    // Dropping the handle cancels a loop.
    int runs = 0;
    {
        auto t = executor.loop(10ms, [&]() -> std::optional<Clock::duration> {
            ++runs;
            return 10ms;
        });
        clock->advance(10ms);
        // One run at 10 ms, then the handle is destroyed before the clock moves on.
        executor.run_due_work();
    }
    clock->advance(1s);
    executor.run_due_work();
    EXPECT_EQ(runs, 1);
}

TEST_F(ExecutorTest, BackgroundJobsHandTheirResultToTheMainThread) {
    const auto main_id = std::this_thread::get_id();
    std::thread::id job_thread, done_thread;
    int result = 0;
    // The job runs on a worker thread. Its return value goes to the second function, which runs on
    // the calling thread inside run_due_work.
    auto task = executor.background(
        [&] {
            job_thread = std::this_thread::get_id();
            return 42;
        },
        [&](int r) {
            done_thread = std::this_thread::get_id();
            result = r;
        });
    ASSERT_TRUE(pump_until([&] { return result != 0; }));
    EXPECT_EQ(result, 42);
    EXPECT_NE(job_thread, main_id);
    EXPECT_EQ(done_thread, main_id);
    EXPECT_FALSE(task.is_pending());
}

TEST_F(ExecutorTest, ABlockedJobLeavesOthersRunningAndADroppedTaskLosesItsResult) {
    // The tray command loop keeps one worker blocked on a channel receive.
    auto [tx, rx] = common::make_channel<int>(16);
    std::optional<int> command;
    // This worker stays blocked in recv until a value is sent.
    auto waiting = executor.background([rx = std::move(rx)]() mutable { return rx.recv(); },
                                       [&](std::optional<int> c) { command = c; });
    bool other = false;
    auto quick = executor.background([] { return true; }, [&](bool v) { other = v; });
    // The quick job finishes while the first worker is still blocked, so jobs do not queue behind
    // it.
    ASSERT_TRUE(pump_until([&] { return other; }));
    EXPECT_FALSE(command.has_value());
    // try_send must hand nothing back, which the test takes to mean the value was sent.
    ASSERT_FALSE(tx.try_send(7).has_value());
    ASSERT_TRUE(pump_until([&] { return command.has_value(); }));
    EXPECT_EQ(*command, 7);

    bool done_ran = false;
    {
        auto dropped = executor.background([] { return 1; }, [&](int) { done_ran = true; });
        dropped.cancel();
    }
    auto marker_done = false;
    // Waiting for a later job and then pumping once more gives any result from the cancelled job a
    // turn to be delivered, before checking that it never was.
    auto marker = executor.background([] { return 0; }, [&](int) { marker_done = true; });
    ASSERT_TRUE(pump_until([&] { return marker_done; }));
    executor.run_due_work();
    EXPECT_FALSE(done_ran);
}

TEST_F(ExecutorTest, PostFromAnyThreadWakesTheLoop) {
    std::atomic<int> wakes{0};
    // The waker is called when work is posted, here from another thread.
    executor.set_waker([&] { ++wakes; });
    int ran = 0;
    std::thread t([&] { executor.post([&] { ++ran; }); });
    t.join();
    EXPECT_EQ(wakes.load(), 1);
    // The posted function runs on this turn, and no timers are left, so the result is nullopt.
    EXPECT_EQ(executor.run_due_work(), std::nullopt);
    EXPECT_EQ(ran, 1);
}

// Destroying the executor must return within ten seconds even though its worker is blocked in
// recv.
TEST(ExecutorShutdown, AJobBlockedForGoodDoesNotHoldUpTheExecutor) {
    auto channel = common::make_channel<int>(1);
    // The sending end is kept in an optional so it can be released after the executor is gone.
    std::optional<common::Sender<int>> tx(std::move(channel.first));
    auto start = std::chrono::steady_clock::now();
    {
        Executor executor;
        auto task = executor.background([rx = std::move(channel.second)]() mutable { return rx.recv(); },
                                        [](std::optional<int>) {});
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    // Releasing the sending end lets the detached worker finish.
    tx.reset();
}

}  // namespace
}  // namespace tindrale::gui
