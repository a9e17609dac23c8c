/*
 * Runs closures on the GUI's main thread and runs background jobs on worker threads. Any thread
 * can post to the shared Inbox under its mutex, which then calls the waker. The main loop calls
 * run_due_work: it drains the inbox, runs the timers that are due, and returns when it next needs
 * to run. submit hands jobs to detached workers that share the pool's state through a shared_ptr,
 * and their completions come back through the inbox. Each spawned, delayed or looping task shares
 * a TaskState with its Task handle, and its cancelled flag is checked before the work runs.
 */
#include "gui/executor.h"

#include <algorithm>
#include <thread>

namespace tindrale::gui {

namespace detail {

void Inbox::post(std::function<void()> fn) {
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex);
        queue.push_back(std::move(fn));
        // The waker is copied under the lock but called after the lock is released, so a waker
        // that posts again does not deadlock on this non-recursive mutex.
        wake = waker;
    }
    if (wake) wake();
}

// Worker threads are created on demand (a job may block for a long time, for example waiting on
// a channel) and are detached: each holds the pool's state, so a worker still blocked when the
// executor goes away stays safe.
struct WorkerPool {
    static constexpr int kMaxThreads = 16;
    std::mutex mutex;
    std::condition_variable cv;
    std::condition_variable exited;
    std::deque<std::function<void()>> jobs;
    int threads = 0;
    int idle = 0;
    bool stopping = false;
};

namespace {

void worker_main(std::shared_ptr<WorkerPool> pool) {
    std::unique_lock lock(pool->mutex);
    for (;;) {
        // The idle count covers only threads that are waiting, so submit can tell whether a queued
        // job will find a free worker.
        ++pool->idle;
        pool->cv.wait(lock, [&] { return pool->stopping || !pool->jobs.empty(); });
        --pool->idle;
        // The wait returns only when stopping or when work is queued, so an empty queue here means
        // the pool is stopping.
        if (pool->jobs.empty()) break;  // stopping
        auto job = std::move(pool->jobs.front());
        pool->jobs.pop_front();
        lock.unlock();
        job();
        // The job's captures are destroyed before the pool mutex is taken again.
        job = nullptr;
        lock.lock();
    }
    --pool->threads;
    // Wakes the destructor, which waits for the thread count to reach zero.
    pool->exited.notify_all();
}

}  // namespace

}  // namespace detail

Executor::Executor(std::shared_ptr<Clock> clock)
    : clock_(clock ? std::move(clock) : std::make_shared<SteadyClock>()),
      inbox_(std::make_shared<detail::Inbox>()),
      pool_(std::make_shared<detail::WorkerPool>()) {}

Executor::~Executor() {
    {
        std::unique_lock lock(pool_->mutex);
        pool_->stopping = true;
        // Queued jobs that have not started are dropped, so their completions are never posted.
        pool_->jobs.clear();
        pool_->cv.notify_all();
        // Give finishing jobs a moment; a job blocked for good stays detached.
        pool_->exited.wait_for(lock, std::chrono::seconds(2), [&] { return pool_->threads == 0; });
    }
    std::lock_guard lock(inbox_->mutex);
    // Workers still running keep the inbox alive through their captures; clearing the waker stops
    // their later posts from calling into the main loop.
    inbox_->waker = nullptr;
}

void Executor::set_waker(std::function<void()> waker) {
    std::lock_guard lock(inbox_->mutex);
    inbox_->waker = std::move(waker);
}

Task Executor::spawn(std::function<void()> fn) {
    auto state = std::make_shared<detail::TaskState>();
    inbox_->post([fn = std::move(fn), state]() {
        if (!state->cancelled) fn();
        state->finished = true;
    });
    return Task(state);
}

Task Executor::after(duration delay, std::function<void()> fn) {
    auto state = std::make_shared<detail::TaskState>();
    add_timer(clock_->now() + delay, std::move(fn), state);
    return Task(state);
}

Task Executor::loop(duration first_delay, std::function<std::optional<duration>()> step) {
    auto state = std::make_shared<detail::TaskState>();
    // Timer entries own the tick strongly. The tick refers to itself only weakly, so it is freed
    // once no timer entry holds it, for example after a cancelled entry is erased.
    auto tick = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> weak_tick = tick;
    // The timer entry owns the next run; the run re-arms itself through a weak reference.
    *tick = [this, step = std::move(step), state, weak_tick]() {
        auto self = weak_tick.lock();
        if (!self || state->cancelled) return;
        if (auto next = step(); next && !state->cancelled) {
            add_timer(clock_->now() + *next, [self]() { (*self)(); }, state);
        } else {
            state->finished = true;
        }
    };
    add_timer(clock_->now() + first_delay, [tick]() { (*tick)(); }, state);
    return Task(state);
}

void Executor::submit(std::function<void()> job) {
    bool spawn_thread = false;
    {
        std::lock_guard lock(pool_->mutex);
        if (pool_->stopping) return;
        pool_->jobs.push_back(std::move(job));
        // A thread is added only when queued jobs outnumber idle workers. For example, with 2 idle
        // workers and 3 jobs, one thread is started, up to kMaxThreads.
        if (pool_->idle < static_cast<int>(pool_->jobs.size()) && pool_->threads < detail::WorkerPool::kMaxThreads) {
            ++pool_->threads;
            spawn_thread = true;
        }
        pool_->cv.notify_one();
    }
    // The thread was already counted under the lock, so it can be started after the lock is
    // released.
    if (spawn_thread) std::thread(detail::worker_main, pool_).detach();
}

void Executor::add_timer(time_point due, std::function<void()> fn, std::shared_ptr<detail::TaskState> state) {
    // seq breaks ties between equal due times in the order the timers were added.
    timers_.push_back({due, next_seq_++, std::move(fn), std::move(state)});
}

std::optional<Executor::time_point> Executor::run_due_work() {
    std::deque<std::function<void()>> posted;
    {
        std::lock_guard lock(inbox_->mutex);
        // The swap takes every posted closure at once, so closures posted while these run wait for
        // the next turn.
        posted.swap(inbox_->queue);
    }
    for (auto& fn : posted) fn();

    const time_point now = clock_->now();
    std::vector<Timer> due;
    std::erase_if(timers_, [](const Timer& t) { return t.state->cancelled.load(); });
    // Due timers are moved out before any of them runs, so a timer re-armed during this pass, even
    // with zero delay, waits for the next turn.
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (it->due <= now) {
            due.push_back(std::move(*it));
            it = timers_.erase(it);
        } else {
            ++it;
        }
    }
    std::sort(due.begin(), due.end(), [](const Timer& a, const Timer& b) {
        return a.due != b.due ? a.due < b.due : a.seq < b.seq;
    });
    for (auto& t : due) {
        if (t.state->cancelled) continue;
        t.fn();
        // A loop re-arms with the same state; it is finished only once it stops doing so.
        if (std::none_of(timers_.begin(), timers_.end(), [&](const Timer& o) { return o.state == t.state; })) {
            t.state->finished = true;
        }
    }

    {
        std::lock_guard lock(inbox_->mutex);
        // Work is still queued, so the caller is told to run again at once.
        if (!inbox_->queue.empty()) return now;
    }
    std::optional<time_point> next;
    for (const auto& t : timers_) {
        if (t.state->cancelled) continue;
        if (!next || t.due < *next) next = t.due;
    }
    return next;
}

bool Executor::idle() {
    {
        std::lock_guard lock(inbox_->mutex);
        if (!inbox_->queue.empty()) return false;
    }
    // Cancelled timers that have not been erased yet do not count as live.
    return std::none_of(timers_.begin(), timers_.end(),
                        [](const Timer& t) { return !t.state->cancelled; });
}

}  // namespace tindrale::gui
