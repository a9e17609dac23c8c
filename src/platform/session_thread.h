#pragma once
// What a controller session thread joins for its lifetime: on Windows the multimedia scheduling
// class "Games" (low latency while games run) and the multithreaded COM apartment (for the
// microphone's mute control). Linux has neither; the scope does nothing there.

namespace tindrale::platform {

class SessionThreadScope {
public:
    SessionThreadScope();
    ~SessionThreadScope();
    SessionThreadScope(const SessionThreadScope&) = delete;
    SessionThreadScope& operator=(const SessionThreadScope&) = delete;

private:
    // Windows only: the scheduling-class handle (null when joining failed), and whether
    // CoInitializeEx succeeded and must be undone.
    [[maybe_unused]] void* mmcss_ = nullptr;
    [[maybe_unused]] bool com_ = false;
};

}  // namespace tindrale::platform
