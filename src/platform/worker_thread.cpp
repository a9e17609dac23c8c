/*
 * Platform-independent part of WorkerThread: the shared State's mutex, flag and condition variable
 * carry the body's end from run_worker_body to join_for, which then joins or detaches.
 */
#include "platform/worker_thread.h"

#include <utility>

#include "platform/worker_thread_state.h"

namespace tindrale::platform {

WorkerThread::WorkerThread(WorkerThread&&) noexcept = default;

WorkerThread& WorkerThread::operator=(WorkerThread&& other) noexcept {
    if (this != &other) {
        // The thread already owned is joined, or detached after the limit, before the other state
        // replaces it.
        if (joinable()) join_for(kDefaultJoinLimit);
        state_ = std::move(other.state_);
    }
    return *this;
}

WorkerThread::~WorkerThread() {
    if (joinable()) join_for(kDefaultJoinLimit);
}

bool WorkerThread::join_for(std::chrono::milliseconds timeout) {
    if (!state_) return true;
    bool ended = false;
    {
        std::unique_lock lock(state_->mutex);
        ended = state_->ended_cv.wait_for(lock, timeout, [&] { return state_->ended; });
    }
    if (ended)
        join_native(*state_);
    else
        detach_native(*state_);
    // With the state dropped the handle is no longer joinable, so later calls return true at once.
    state_.reset();
    return ended;
}

void run_worker_body(const std::shared_ptr<WorkerThread::State>& state) {
    set_current_thread_name(state->name);
    state->body();
    state->body = nullptr;  // release what the body holds before the owner learns of the end
    {
        std::lock_guard lock(state->mutex);
        state->ended = true;
    }
    // Notified after the lock is released.
    state->ended_cv.notify_all();
}

}  // namespace tindrale::platform
