#pragma once
// A manual-reset event that tells a worker to stop. It is shared by the thread that waits on it
// and the threads that signal it; once signalled it stays signalled.

#include <chrono>
#include <cstdint>
#include <memory>

#include "common/result.h"
#include "platform/os_error.h"

namespace tindrale::platform {

class StopEvent {
public:
    // A new event, not signalled.
    static Result<std::shared_ptr<StopEvent>, OsError> create();

    StopEvent(const StopEvent&) = delete;
    StopEvent& operator=(const StopEvent&) = delete;
    ~StopEvent();

    void signal();
    bool is_signalled() const;
    // Waits until the event is signalled or `timeout` has passed; true when signalled.
    bool wait(std::chrono::milliseconds timeout) const;

    // The waitable object: an eventfd on Linux, an event HANDLE on Windows.
    std::intptr_t native() const { return native_; }

private:
    explicit StopEvent(std::intptr_t native) : native_(native) {}
    std::intptr_t native_;
};

}  // namespace tindrale::platform
