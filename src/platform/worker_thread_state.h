#pragma once
// What a WorkerThread's handle and its thread share; used by the two system implementations.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/thread_name.h"
#include "platform/worker_thread.h"

namespace tindrale::platform {

// A handle released without an explicit join waits this long.
inline constexpr std::chrono::milliseconds kDefaultJoinLimit{2000};

struct WorkerThread::State {
    std::string name;
    std::function<void()> body;
    std::mutex mutex;
    std::condition_variable ended_cv;
    bool ended = false;
    std::uintptr_t native = 0;  // pthread_t or the thread HANDLE
};

// The thread's entry: names the thread, runs the body, marks the end.
void run_worker_body(const std::shared_ptr<WorkerThread::State>& state);

void join_native(WorkerThread::State& state);
void detach_native(WorkerThread::State& state);

}  // namespace tindrale::platform
