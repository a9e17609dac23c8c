// PulseAudio: the default source's mute, over a private connection; a stuck or vanished server
// costs at most kCallTimeout per call.

#include "platform/capture_volume.h"

#include <pulse/introspect.h>

#include <chrono>
#include <optional>

#include "platform/posix/pulse_connection.h"

namespace tindrale::platform {

namespace {

constexpr std::chrono::milliseconds kCallTimeout{500};
constexpr const char* kDefaultSource = "@DEFAULT_SOURCE@";

class PulseCaptureVolume final : public CaptureVolume {
public:
    Result<void, CaptureVolumeError> connect() {
        if (pulse_.context() == nullptr) return err(CaptureVolumeError{"pa_context_new", 0});
        if (!pulse_.connect(kCallTimeout)) return err(failure("pa_context_connect"));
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
        if (!pulse_.complete(pa_context_get_source_info_by_name(pulse_.context(), kDefaultSource, on_info, &reply),
                             [&] { return reply.done; }, kCallTimeout) ||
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
        if (!pulse_.complete(
                pa_context_set_source_mute_by_name(pulse_.context(), kDefaultSource, mute ? 1 : 0, on_done, &reply),
                [&] { return reply.success.has_value(); }, kCallTimeout) ||
            !*reply.success)
            return err(failure("pa_context_set_source_mute_by_name"));
        return {};
    }

private:
    CaptureVolumeError failure(const char* call) const {
        return CaptureVolumeError{call, static_cast<std::uint32_t>(pulse_.error())};
    }

    posix::PulseConnection pulse_;
};

}  // namespace

Result<std::unique_ptr<CaptureVolume>, CaptureVolumeError> open_default_capture_volume() {
    auto volume = std::make_unique<PulseCaptureVolume>();
    if (auto connected = volume->connect(); !connected) return err(std::move(connected).error());
    return std::unique_ptr<CaptureVolume>(std::move(volume));
}

}  // namespace tindrale::platform
