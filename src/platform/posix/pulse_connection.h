#pragma once
// A private PulseAudio connection with its own main loop, driven by one thread. Every wait is
// bounded, so a stuck or vanished server costs at most the given time-out, and another thread can
// end the waits early with cancel().

#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>

#include <atomic>
#include <chrono>
#include <functional>

namespace tindrale::platform::posix {

class PulseConnection {
public:
    PulseConnection();
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Connects to the default server (never starting one) and waits until the context is ready.
    // False on failure; error() then tells why.
    bool connect(std::chrono::milliseconds timeout);

    // Runs the loop until `done` holds, the connection fails, or the time-out passes.
    bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    // Waits for an operation's reply; a timed-out operation is cancelled so its callback never
    // sees the caller's reply record again. Takes over the operation's reference.
    bool complete(pa_operation* op, const std::function<bool()>& done, std::chrono::milliseconds timeout);

    // Dispatches whatever the server has sent, without waiting. False when the loop failed.
    bool dispatch_pending();

    // Drops the context and starts a fresh, unconnected one on the same loop.
    void reset();

    // From any thread: the running wait and every later one end at once, failed.
    void cancel();

    bool good() const;
    pa_context* context() const { return context_; }
    pa_mainloop* loop() const { return loop_; }
    // The context's last error code (0 without a context).
    int error() const;

private:
    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    std::atomic<bool> cancelled_{false};
};

}  // namespace tindrale::platform::posix
