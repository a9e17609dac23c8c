#pragma once
// A named thread with a stack of a chosen size, owned by a handle. The handle waits a bounded
// time for the thread to end and otherwise lets it finish on its own, so a thread stuck in a
// system call cannot hang the caller's shutdown.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "common/result.h"
#include "platform/os_error.h"

namespace tindrale::platform {

class WorkerThread {
public:
    // Starts `body` on a new thread named `name` with a stack of `stack_bytes`. Failure:
    // "pthread_create" or "CreateThread" with the system's code.
    static Result<WorkerThread, OsError> start(std::string name, std::size_t stack_bytes, std::function<void()> body);

    WorkerThread(WorkerThread&&) noexcept;
    WorkerThread& operator=(WorkerThread&&) noexcept;
    ~WorkerThread();

    bool joinable() const { return state_ != nullptr; }

    // Waits up to `timeout` for the body to return, then joins the thread; a thread still running
    // after that is detached (its body keeps what it uses alive). True when the thread was joined.
    bool join_for(std::chrono::milliseconds timeout);

    struct State;  // shared by the handle and the thread

private:
    explicit WorkerThread(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace tindrale::platform
