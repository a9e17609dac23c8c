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
    void* mmcss_ = nullptr;  // the scheduling-class handle; null when joining failed
    bool com_ = false;       // CoInitializeEx succeeded and must be undone
};

}  // namespace tindrale::platform
