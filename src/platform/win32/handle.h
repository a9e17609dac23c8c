#pragma once
// An owned Win32 handle, closed when released.

#include <windows.h>

#include <utility>

namespace tindrale::platform::win32 {

class OwnedHandle {
public:
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE h) : h_(h) {}
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    OwnedHandle(OwnedHandle&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
    OwnedHandle& operator=(OwnedHandle&& o) noexcept {
        if (this != &o) {
            reset();
            h_ = std::exchange(o.h_, nullptr);
        }
        return *this;
    }
    ~OwnedHandle() { reset(); }
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
    // Closes the handle now; false when CloseHandle failed (its error is the thread's last error).
    bool close() {
        const HANDLE h = std::exchange(h_, nullptr);
        return h == nullptr || h == INVALID_HANDLE_VALUE || ::CloseHandle(h) != 0;
    }
    void reset() { (void)close(); }

private:
    HANDLE h_ = nullptr;
};

}  // namespace tindrale::platform::win32
