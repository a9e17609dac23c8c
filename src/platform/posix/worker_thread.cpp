/*
 * Starts a POSIX thread with a chosen stack size to run a worker body. The caller and the thread
 * share one State, which holds the name, the body and the native handle. The thread gets its own
 * reference through a heap-allocated shared_ptr, so the State lives as long as either side needs
 * it. join_native and detach_native act on the handle that start stores.
 */
#include <pthread.h>

#include <memory>

#include "platform/worker_thread_state.h"

namespace tindrale::platform {

namespace {

void* thread_entry(void* arg) {
    // Owning the heap-allocated shared_ptr here frees it when the thread ends, and it keeps State
    // alive even if the WorkerThread goes first.
    std::unique_ptr<std::shared_ptr<WorkerThread::State>> state(static_cast<std::shared_ptr<WorkerThread::State>*>(arg));
    run_worker_body(*state);
    return nullptr;
}

}  // namespace

Result<WorkerThread, OsError> WorkerThread::start(std::string name, std::size_t stack_bytes, std::function<void()> body) {
    auto state = std::make_shared<State>();
    state->name = std::move(name);
    state->body = std::move(body);

    pthread_attr_t attr;
    if (int rc = ::pthread_attr_init(&attr); rc != 0) return err(OsError{"pthread_attr_init", static_cast<std::uint32_t>(rc)});
    // A failure here skips pthread_create; rc still carries the error to the check below.
    int rc = ::pthread_attr_setstacksize(&attr, stack_bytes);
    pthread_t thread{};
    // The thread's own reference: deleted below when creation fails, otherwise freed by
    // thread_entry.
    auto* arg = new std::shared_ptr<State>(state);
    if (rc == 0) rc = ::pthread_create(&thread, &attr, thread_entry, arg);
    ::pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete arg;
        return err(OsError{"pthread_create", static_cast<std::uint32_t>(rc)});
    }
    // Set only after creation succeeded, which join_native and detach_native rely on.
    state->native = static_cast<std::uintptr_t>(thread);
    return WorkerThread(std::move(state));
}

void join_native(WorkerThread::State& state) { ::pthread_join(static_cast<pthread_t>(state.native), nullptr); }

void detach_native(WorkerThread::State& state) { ::pthread_detach(static_cast<pthread_t>(state.native)); }

}  // namespace tindrale::platform
