/*
 * Win32 side of WorkerThread: the new thread gets its own heap-held reference to the shared State,
 * and joining or detaching waits on or closes the thread handle.
 */
#include <windows.h>

#include <memory>

#include "platform/worker_thread_state.h"

namespace tindrale::platform {

namespace {

DWORD WINAPI thread_entry(LPVOID arg) {
    // Takes over the reference that start allocated and drops it when the body returns, so State
    // lives until both handle and thread are done with it.
    std::unique_ptr<std::shared_ptr<WorkerThread::State>> state(static_cast<std::shared_ptr<WorkerThread::State>*>(arg));
    run_worker_body(*state);
    return 0;
}

}  // namespace

Result<WorkerThread, OsError> WorkerThread::start(std::string name, std::size_t stack_bytes, std::function<void()> body) {
    auto state = std::make_shared<State>();
    state->name = std::move(name);
    state->body = std::move(body);
    auto* arg = new std::shared_ptr<State>(state);
    const HANDLE thread =
        ::CreateThread(nullptr, stack_bytes, thread_entry, arg, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) {
        // Read before delete so nothing can overwrite the thread's last error.
        const OsError e = last_os_error("CreateThread");
        delete arg;
        return err(e);
    }
    state->native = reinterpret_cast<std::uintptr_t>(thread);
    return WorkerThread(std::move(state));
}

void join_native(WorkerThread::State& state) {
    const HANDLE thread = reinterpret_cast<HANDLE>(state.native);
    // The body has returned; only the thread's own exit is left.
    ::WaitForSingleObject(thread, 1000);
    ::CloseHandle(thread);
}

// Closing the handle does not stop the thread; it runs on with its own reference to State.
void detach_native(WorkerThread::State& state) { ::CloseHandle(reinterpret_cast<HANDLE>(state.native)); }

}  // namespace tindrale::platform
