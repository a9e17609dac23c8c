#pragma once
// The main-thread executor: tasks and timers that run on the UI thread between event batches, and
// background jobs on worker threads whose results come back to the UI thread. Dropping a Task
// handle cancels what it stands for (a background job already running finishes, but its result is
// dropped). post() and the completion of background jobs are thread-safe and wake the main loop.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace tindrale::gui {

class Clock {
public:
    using time_point = std::chrono::steady_clock::time_point;
    using duration = std::chrono::steady_clock::duration;
    virtual ~Clock() = default;
    virtual time_point now() const = 0;
};

class SteadyClock final : public Clock {
public:
    time_point now() const override { return std::chrono::steady_clock::now(); }
};

namespace detail {

struct TaskState {
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};
};

// The queue of work handed to the main thread from any thread.
struct Inbox {
    std::mutex mutex;
    std::deque<std::function<void()>> queue;
    std::function<void()> waker;
    void post(std::function<void()> fn);
};

struct WorkerPool;

}  // namespace detail

class Task {
public:
    Task() = default;
    explicit Task(std::shared_ptr<detail::TaskState> state) : state_(std::move(state)) {}
    Task(Task&&) noexcept = default;
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            cancel();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { cancel(); }

    void cancel() {
        if (state_) state_->cancelled = true;
        state_.reset();
    }
    // Lets the work run on without a handle.
    void detach() { state_.reset(); }
    // The task has neither finished nor been cancelled.
    bool is_pending() const { return state_ && !state_->cancelled && !state_->finished; }

private:
    std::shared_ptr<detail::TaskState> state_;
};

class Executor {
public:
    using duration = Clock::duration;
    using time_point = Clock::time_point;

    explicit Executor(std::shared_ptr<Clock> clock = nullptr);
    ~Executor();
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    // Called (from any thread) when work arrives for the main thread.
    void set_waker(std::function<void()> waker);
    const Clock& clock() const { return *clock_; }

    // Runs `fn` on the main thread at the next turn of the loop.
    Task spawn(std::function<void()> fn);
    // Runs `fn` on the main thread once `delay` has passed.
    Task after(duration delay, std::function<void()> fn);
    // Runs `step` after `first_delay`, then again after each delay it returns, until it returns
    // nothing or the task is dropped.
    Task loop(duration first_delay, std::function<std::optional<duration>()> step);

    // Runs `job` on a worker thread and hands its result (if any) to `done` on the main thread.
    template <class Job, class Done>
    Task background(Job job, Done done) {
        using R = std::invoke_result_t<Job&>;
        auto state = std::make_shared<detail::TaskState>();
        auto inbox = inbox_;
        // Held by pointer so that move-only jobs and completions (owning a channel end) work.
        auto job_ptr = std::make_shared<Job>(std::move(job));
        auto done_ptr = std::make_shared<Done>(std::move(done));
        submit([job_ptr, done_ptr, state, inbox]() {
            if (state->cancelled) return;
            if constexpr (std::is_void_v<R>) {
                (*job_ptr)();
                inbox->post([done_ptr, state]() {
                    if (!state->cancelled) (*done_ptr)();
                    state->finished = true;
                });
            } else {
                auto result = std::make_shared<R>((*job_ptr)());
                inbox->post([done_ptr, state, result]() {
                    if (!state->cancelled) (*done_ptr)(std::move(*result));
                    state->finished = true;
                });
            }
        });
        return Task(state);
    }

    // Thread-safe: runs `fn` on the main thread at the next turn (not cancellable).
    void post(std::function<void()> fn) { inbox_->post(std::move(fn)); }

    // Runs posted work and due timers; returns when the next timer is due, or nothing. Work that
    // is queued by the work run here waits for the next turn.
    std::optional<time_point> run_due_work();

    // Nothing queued and no live timer.
    bool idle();

private:
    struct Timer {
        time_point due;
        std::uint64_t seq;
        std::function<void()> fn;
        std::shared_ptr<detail::TaskState> state;  // never null
    };
    void submit(std::function<void()> job);
    void add_timer(time_point due, std::function<void()> fn, std::shared_ptr<detail::TaskState> state);

    std::shared_ptr<Clock> clock_;
    std::shared_ptr<detail::Inbox> inbox_;
    std::shared_ptr<detail::WorkerPool> pool_;
    std::vector<Timer> timers_;  // main thread only
    std::uint64_t next_seq_ = 0;
};

}  // namespace tindrale::gui
