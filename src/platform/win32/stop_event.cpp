/*
 * Wraps a manual-reset Windows event that starts unset and stays set once signalled. The handle is
 * kept as an integer and closed by the destructor. create hands out a shared object, so several
 * owners can signal, poll or wait on the same event.
 */
#include "platform/stop_event.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>

namespace tindrale::platform {

namespace {
HANDLE handle_of(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }
}  // namespace

Result<std::shared_ptr<StopEvent>, OsError> StopEvent::create() {
    const HANDLE h = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (h == nullptr) return err(last_os_error("CreateEventW"));
    return std::shared_ptr<StopEvent>(new StopEvent(reinterpret_cast<std::intptr_t>(h)));
}

StopEvent::~StopEvent() { ::CloseHandle(handle_of(native_)); }

void StopEvent::signal() { ::SetEvent(handle_of(native_)); }

bool StopEvent::is_signalled() const { return wait(std::chrono::milliseconds(0)); }

bool StopEvent::wait(std::chrono::milliseconds timeout) const {
    // A zero or negative time-out only polls. Longer ones are capped one below INFINITE, so a huge
    // value never becomes an endless wait.
    const auto ms = timeout.count() <= 0 ? 0 : static_cast<DWORD>(std::min<std::int64_t>(timeout.count(), INFINITE - 1));
    return ::WaitForSingleObject(handle_of(native_), ms) == WAIT_OBJECT_0;
}

}  // namespace tindrale::platform
