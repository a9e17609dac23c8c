// PulseAudio: the default source's mute, over a private connection with its own main loop. Every
// wait is bounded, so a stuck or vanished server costs at most kCallTimeout per call.

#include "platform/capture_volume.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>

#include <chrono>
#include <optional>

namespace tindrale::platform {

namespace {

constexpr std::chrono::milliseconds kCallTimeout{500};
constexpr const char* kDefaultSource = "@DEFAULT_SOURCE@";

class PulseCaptureVolume final : public CaptureVolume {
public:
    PulseCaptureVolume() : loop_(pa_mainloop_new()) {
        if (loop_ != nullptr) context_ = pa_context_new(pa_mainloop_get_api(loop_), "Tindrale");
    }
    ~PulseCaptureVolume() override {
        if (context_ != nullptr) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        if (loop_ != nullptr) pa_mainloop_free(loop_);
    }
    PulseCaptureVolume(const PulseCaptureVolume&) = delete;
    PulseCaptureVolume& operator=(const PulseCaptureVolume&) = delete;

    Result<void, CaptureVolumeError> connect() {
        if (context_ == nullptr) return err(CaptureVolumeError{"pa_context_new", 0});
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return err(failure("pa_context_connect"));
        const bool ready = run_until([&] {
            const pa_context_state_t s = pa_context_get_state(context_);
            return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
        });
        if (!ready || pa_context_get_state(context_) != PA_CONTEXT_READY) return err(failure("pa_context_connect"));
        return {};
    }

    Result<bool, CaptureVolumeError> muted() override {
        struct Reply {
            std::optional<bool> mute;
            bool done = false;
        } reply;
        const auto on_info = [](pa_context*, const pa_source_info* info, int eol, void* user) {
            auto* r = static_cast<Reply*>(user);
            if (eol != 0) {
                r->done = true;
                return;
            }
            if (info != nullptr) r->mute = info->mute != 0;
        };
        if (!complete(pa_context_get_source_info_by_name(context_, kDefaultSource, on_info, &reply),
                      [&] { return reply.done; }) ||
            !reply.mute)
            return err(failure("pa_context_get_source_info_by_name"));
        return *reply.mute;
    }

    Result<void, CaptureVolumeError> set_muted(bool mute) override {
        struct Reply {
            std::optional<bool> success;
        } reply;
        const auto on_done = [](pa_context*, int success, void* user) {
            static_cast<Reply*>(user)->success = success != 0;
        };
        if (!complete(pa_context_set_source_mute_by_name(context_, kDefaultSource, mute ? 1 : 0, on_done, &reply),
                      [&] { return reply.success.has_value(); }) ||
            !*reply.success)
            return err(failure("pa_context_set_source_mute_by_name"));
        return {};
    }

private:
    CaptureVolumeError failure(const char* call) const {
        return CaptureVolumeError{call, static_cast<std::uint32_t>(context_ != nullptr ? pa_context_errno(context_) : 0)};
    }

    // Runs the loop until `done` holds, the connection fails, or the time-out passes.
    template <class Done>
    bool run_until(Done&& done) {
        const auto deadline = std::chrono::steady_clock::now() + kCallTimeout;
        while (!done()) {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            if (pa_mainloop_prepare(loop_, static_cast<int>(left.count())) < 0 || pa_mainloop_poll(loop_) < 0 ||
                pa_mainloop_dispatch(loop_) < 0)
                return false;
        }
        return true;
    }

    // Waits for an operation's reply; a timed-out operation is cancelled so its callback never
    // sees the caller's reply record again.
    template <class Done>
    bool complete(pa_operation* op, Done&& done) {
        if (op == nullptr) return false;
        const bool finished = run_until([&] {
            return done() || pa_operation_get_state(op) != PA_OPERATION_RUNNING ||
                   !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_));
        });
        if (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_operation_cancel(op);
        pa_operation_unref(op);
        return finished && done();
    }

    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};

}  // namespace

Result<std::unique_ptr<CaptureVolume>, CaptureVolumeError> open_default_capture_volume() {
    auto volume = std::make_unique<PulseCaptureVolume>();
    if (auto connected = volume->connect(); !connected) return err(std::move(connected).error());
    return std::unique_ptr<CaptureVolume>(std::move(volume));
}

}  // namespace tindrale::platform
