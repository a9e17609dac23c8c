/*
 * Owns one PulseAudio main loop and one context on it, and drives both from the calling thread.
 * connect() and complete() both wait through run_until(), which repeats prepare, poll and dispatch
 * steps until a predicate holds, the deadline passes, or cancel() has been called. The cancelled_
 * flag is the only state meant to be set from another thread. Neither reset() nor any other member
 * clears it, so after cancel() every wait fails.
 */
#include "platform/posix/pulse_connection.h"

namespace tindrale::platform::posix {

namespace {

// Disconnects before dropping the reference and then nulls the pointer, so a second call, or a
// call on an already dropped context, does nothing.
void drop(pa_context*& context) {
    if (context == nullptr) return;
    pa_context_disconnect(context);
    pa_context_unref(context);
    context = nullptr;
}

}  // namespace

// If pa_mainloop_new fails, reset() leaves the context null, and connect() then returns false.
PulseConnection::PulseConnection() : loop_(pa_mainloop_new()) { reset(); }

PulseConnection::~PulseConnection() {
    drop(context_);
    if (loop_ != nullptr) pa_mainloop_free(loop_);
}

void PulseConnection::reset() {
    drop(context_);
    if (loop_ != nullptr) context_ = pa_context_new(pa_mainloop_get_api(loop_), "Tindrale");
}

void PulseConnection::cancel() {
    cancelled_.store(true, std::memory_order_release);
    // The loop's own wake-up, made for this: a poll in progress returns at once.
    if (loop_ != nullptr) pa_mainloop_wakeup(loop_);
}

bool PulseConnection::connect(std::chrono::milliseconds timeout) {
    if (context_ == nullptr) return false;
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
    const bool settled = run_until(
        [&] {
            const pa_context_state_t s = pa_context_get_state(context_);
            return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
        },
        timeout);
    // The predicate also stops on failed or terminated states, so settling alone is not success;
    // only READY counts.
    return settled && pa_context_get_state(context_) == PA_CONTEXT_READY;
}

bool PulseConnection::run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (cancelled_.load(std::memory_order_acquire)) return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        // pa_mainloop_prepare takes its time-out in microseconds, so a wait for events never
        // outlasts what remains before the deadline.
        if (pa_mainloop_prepare(loop_, static_cast<int>(left.count())) < 0 || pa_mainloop_poll(loop_) < 0 ||
            pa_mainloop_dispatch(loop_) < 0)
            return false;
    }
    return true;
}

bool PulseConnection::complete(pa_operation* op, const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    if (op == nullptr) return false;
    const bool finished = run_until(
        [&] { return done() || pa_operation_get_state(op) != PA_OPERATION_RUNNING || !good(); }, timeout);
    if (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_operation_cancel(op);
    pa_operation_unref(op);
    // done() is checked again because the loop also ends when the operation stops running, or when
    // the connection fails without a reply.
    return finished && done();
}

bool PulseConnection::dispatch_pending() {
    for (;;) {
        // With blocking off, each iterate dispatches what is ready and returns how many sources
        // ran; 0 means nothing is left.
        const int n = pa_mainloop_iterate(loop_, 0, nullptr);
        if (n < 0) return false;
        if (n == 0) return true;
    }
}

bool PulseConnection::good() const {
    return context_ != nullptr && PA_CONTEXT_IS_GOOD(pa_context_get_state(context_));
}

int PulseConnection::error() const { return context_ != nullptr ? pa_context_errno(context_) : 0; }

}  // namespace tindrale::platform::posix
