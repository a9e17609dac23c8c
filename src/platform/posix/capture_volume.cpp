// PulseAudio: the default source's mute, over one private connection that a helper thread keeps.
// The owner only posts requests and collects answers, so a stuck or vanished server never holds
// it up; the helper's own waits are bounded by the call time-out.

#include "platform/capture_volume.h"

#include <pulse/def.h>
#include <pulse/introspect.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/posix/pulse_capture_mute.h"
#include "platform/posix/pulse_connection.h"

namespace tindrale::platform {

namespace posix {

namespace {

constexpr const char* kDefaultSource = "@DEFAULT_SOURCE@";

using Clock = std::chrono::steady_clock;
using Answer = CaptureMuteAnswer;

class PulseCaptureMute final : public CaptureMute {
public:
    explicit PulseCaptureMute(PulseCaptureMuteTimings timings)
        : timings_(timings), retry_pause_(timings.first_retry), thread_([this] { run(); }) {}

    ~PulseCaptureMute() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        pulse_.cancel();
        thread_.join();
    }

    void request_read() override {
        {
            std::lock_guard lock(mutex_);
            read_wanted_ = true;
        }
        wake_.notify_one();
    }

    void request_toggle() override {
        {
            std::lock_guard lock(mutex_);
            toggle_wanted_ = !toggle_wanted_;
        }
        wake_.notify_one();
    }

    std::optional<Answer> next_answer() override {
        std::lock_guard lock(mutex_);
        if (answers_.empty()) return std::nullopt;
        Answer a = std::move(answers_.front());
        answers_.pop_front();
        return a;
    }

private:
    // The helper thread: one request at a time, a toggle before a read so the read shows it.
    void run() {
        for (;;) {
            bool toggle = false;
            bool read = false;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stopping_ || read_wanted_ || toggle_wanted_; });
                if (stopping_) return;
                toggle = std::exchange(toggle_wanted_, false);
                read = std::exchange(read_wanted_, false);
            }
            if (toggle) post({Answer::Kind::Toggle, toggled()});
            if (read) post({Answer::Kind::Read, muted()});
        }
    }

    void post(Answer answer) {
        std::lock_guard lock(mutex_);
        if (!stopping_) answers_.push_back(std::move(answer));
    }

    // Why a wait for the server failed: one that ran out while the connection still looked fine
    // is a time-out.
    CaptureVolumeError unanswered(const char* call) {
        const int code = pulse_.good() ? PA_ERR_TIMEOUT : pulse_.error();
        return CaptureVolumeError{call, static_cast<std::uint32_t>(code)};
    }

    // The connection, made again when it was lost; after a failed attempt the next one waits for
    // a pause that doubles with each failure, and requests until then get that failure.
    Result<void, CaptureVolumeError> connection() {
        if (connected_) {
            if (pulse_.dispatch_pending() && pulse_.good()) return {};
            connected_ = false;
        }
        if (connect_error_ && Clock::now() < retry_at_) return err(*connect_error_);
        pulse_.reset();
        if (pulse_.context() == nullptr) {
            connect_error_ = CaptureVolumeError{"pa_context_new", 0};
        } else if (!pulse_.connect(timings_.call_timeout)) {
            connect_error_ = unanswered("pa_context_connect");
        } else {
            connect_error_.reset();
            retry_pause_ = timings_.first_retry;
            connected_ = true;
            return {};
        }
        retry_at_ = Clock::now() + retry_pause_;
        retry_pause_ = std::min(retry_pause_ * 2, timings_.max_retry);
        return err(*connect_error_);
    }

    Result<bool, CaptureVolumeError> muted() {
        TINDRALE_TRY(connection());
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
        constexpr const char* kCall = "pa_context_get_source_info_by_name";
        if (!pulse_.complete(pa_context_get_source_info_by_name(pulse_.context(), kDefaultSource, on_info, &reply),
                             [&] { return reply.done; }, timings_.call_timeout))
            return err(lost(kCall));
        if (!reply.mute) return err(refused(kCall));
        return *reply.mute;
    }

    Result<void, CaptureVolumeError> set_muted(bool mute) {
        struct Reply {
            std::optional<bool> success;
        } reply;
        const auto on_done = [](pa_context*, int success, void* user) {
            static_cast<Reply*>(user)->success = success != 0;
        };
        constexpr const char* kCall = "pa_context_set_source_mute_by_name";
        if (!pulse_.complete(
                pa_context_set_source_mute_by_name(pulse_.context(), kDefaultSource, mute ? 1 : 0, on_done, &reply),
                [&] { return reply.success.has_value(); }, timings_.call_timeout))
            return err(lost(kCall));
        if (!*reply.success) return err(refused(kCall));
        return {};
    }

    Result<bool, CaptureVolumeError> toggled() {
        auto now_muted = muted();
        if (!now_muted) return now_muted;
        TINDRALE_TRY(set_muted(!*now_muted));
        return !*now_muted;
    }

    // A call without an answer: the connection is made afresh at the next request.
    CaptureVolumeError lost(const char* call) {
        connected_ = false;
        return unanswered(call);
    }

    // A call the server answered with a failure (no default source, say): the connection stays.
    CaptureVolumeError refused(const char* call) const {
        return CaptureVolumeError{call, static_cast<std::uint32_t>(pulse_.error())};
    }

    const PulseCaptureMuteTimings timings_;

    // Helper thread only (cancel() excepted).
    PulseConnection pulse_;
    bool connected_ = false;
    std::optional<CaptureVolumeError> connect_error_;
    Clock::time_point retry_at_{};
    std::chrono::milliseconds retry_pause_;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool read_wanted_ = false;
    bool toggle_wanted_ = false;
    std::deque<Answer> answers_;

    std::thread thread_;  // last: starts once everything above exists
};

}  // namespace

std::unique_ptr<CaptureMute> open_pulse_capture_mute(PulseCaptureMuteTimings timings) {
    try {
        return std::make_unique<PulseCaptureMute>(timings);
    } catch (const std::system_error&) {  // the helper thread could not be started
        return nullptr;
    }
}

}  // namespace posix

std::unique_ptr<CaptureMute> open_capture_mute() { return posix::open_pulse_capture_mute({}); }

}  // namespace tindrale::platform
